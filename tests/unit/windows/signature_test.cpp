// Authenticode on the fixtures of tests/fixtures/windows (rebuilt by make-signed-fixtures).
#include "launcher/utils/signature.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "launcher/base/file.h"
#include "launcher/utils/windows/authenticode.h"
#include "wine.h"

#ifndef LAUNCHER_SOURCE_DIR
#define LAUNCHER_SOURCE_DIR "."
#endif

namespace vm::test {
namespace {

std::string fixture(const char* name) {
  return std::string(LAUNCHER_SOURCE_DIR) + "/tests/fixtures/windows/" + name;
}

file::File openFixture(const char* name) {
  auto opened = file::openRead(fixture(name));
  EXPECT_TRUE(opened) << fixture(name) << ": " << opened.error().message;
  return opened ? std::move(*opened) : file::File();
}

std::string testPublisherRoot() {
  auto text = file::readWhole(fixture("test-publisher.pem"), 1 << 16);
  EXPECT_TRUE(text);
  return text ? *text : std::string();
}

// The subject of the certificate in a PEM file, as the DER a publisher is compared by.
std::string subjectDerOf(const std::string& pemPath) {
  auto text = file::readWhole(pemPath, 1 << 16);
  if (!text) return {};
  DWORD size = 0;
  if (!::CryptStringToBinaryA(text->data(), static_cast<DWORD>(text->size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
    return {};
  std::string der(size, '\0');
  ::CryptStringToBinaryA(text->data(), static_cast<DWORD>(text->size()), CRYPT_STRING_BASE64HEADER,
                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  PCCERT_CONTEXT cert = ::CertCreateCertificateContext(
      X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
  if (!cert) return {};
  const CERT_NAME_BLOB& subject = cert->pCertInfo->Subject;
  std::string out(reinterpret_cast<const char*>(subject.pbData), subject.cbData);
  ::CertFreeCertificateContext(cert);
  return out;
}

std::string signingFixture(const char* name) {
  return std::string(LAUNCHER_SOURCE_DIR) + "/tests/fixtures/signing/" + name;
}

// Wine's trust provider does not decide as Windows does (it accepts or refuses chains that
// Windows would not), so trust decisions are tested on Windows alone.
#define SKIP_UNDER_WINE()                                        \
  if (underWine())                                               \
  GTEST_SKIP() << "wine's WinVerifyTrust does not decide trust " \
                  "as Windows does; this runs on Windows only"

TEST(Authenticode, ReadsTheSignersSubjectAndRefusesUnsignedFiles) {
  file::File signedFile = openFixture("signed.exe");
  auto signer = windows::readSigner(signedFile);
  ASSERT_TRUE(signer) << signer.error().message;
  const signature::Publisher publisher = (*signer)->publisher();
  EXPECT_NE(publisher.subject.find("CN=Vellmarch Test Publisher"), std::string::npos)
      << publisher.subject;
  EXPECT_NE(publisher.subject.find("O=Vellmarch Test"), std::string::npos) << publisher.subject;
  EXPECT_FALSE(publisher.subjectDer.empty());

  file::File unsignedFile = openFixture("unsigned.exe");
  auto none = windows::readSigner(unsignedFile);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message, "no signature");
  auto refused = signature::verifyFile(unsignedFile, {});
  EXPECT_FALSE(refused);

  // Not an executable at all.
  auto pem = file::openRead(fixture("test-publisher.pem"));
  ASSERT_TRUE(pem);
  EXPECT_FALSE(windows::readSigner(*pem));
}

TEST(Authenticode, TrustsAPublisherRootOnlyWhenGiven) {
  SKIP_UNDER_WINE();
  file::File signedFile = openFixture("signed.exe");
  // A self-made publisher is no root the system trusts.
  EXPECT_FALSE(signature::verifyFile(signedFile, {}));
  auto trusted = signature::verifyFile(signedFile, {{testPublisherRoot()}, false});
  ASSERT_TRUE(trusted) << trusted.error().message;
  EXPECT_NE(trusted->subject.find("Vellmarch Test Publisher"), std::string::npos);
}

TEST(Authenticode, RefusesAFileChangedAfterSigning) {
  SKIP_UNDER_WINE();
  file::File tampered = openFixture("tampered.exe");
  EXPECT_FALSE(signature::verifyFile(tampered, {{testPublisherRoot()}, false}));
}

// tool-signed.exe is signed by the release tool (tools/sign) with the test publisher whose
// subject the Linux build's tests see in the trailer: the launcher here reads the same one.
TEST(Authenticode, ReadsThePublisherTheReleaseToolSignedWith) {
  file::File toolSigned = openFixture("tool-signed.exe");
  auto signer = windows::readSigner(toolSigned);
  ASSERT_TRUE(signer) << signer.error().message;
  const std::string expected = subjectDerOf(signingFixture("publisher.pem"));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ((*signer)->publisher().subjectDer, expected);
  EXPECT_NE((*signer)->publisher().subject.find("CN=Vellmarch Launcher Test Signing"),
            std::string::npos)
      << (*signer)->publisher().subject;
}

TEST(Authenticode, TrustsTheReleaseToolsSignatureUnderTheTestRoot) {
  SKIP_UNDER_WINE();
  file::File toolSigned = openFixture("tool-signed.exe");
  auto root = file::readWhole(signingFixture("root.pem"), 1 << 16);
  ASSERT_TRUE(root);
  auto trusted = signature::verifyFile(toolSigned, {{*root}, false});
  ASSERT_TRUE(trusted) << trusted.error().message;
  EXPECT_EQ(trusted->subjectDer, subjectDerOf(signingFixture("publisher.pem")));
  EXPECT_FALSE(signature::verifyFile(toolSigned, {{testPublisherRoot()}, false})) << "another root";
}

}  // namespace
}  // namespace vm::test
