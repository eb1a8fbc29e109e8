/*
 * Exercises file signing and verification end to end, first through the library calls and then
 * through the command-line tool. Signed bytes are laid out as content, then a DER signature, then
 * a 16-byte footer, and the tests either let the library write that layout or assemble it by hand
 * to reach one specific refusal. Each helper works in its own temporary directory, so cases share
 * no files. Refusals are checked by a fragment of the error message, which shows that the intended
 * check fired and not an earlier one.
 */
#include "launcher/utils/posix/signature_trailer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/cms.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "launcher/utils/platform.h"
#include "test_signing.h"

namespace vm::test {
namespace {

namespace fs = std::filesystem;

// Builds the end of a trailer by hand: the signature length as eight bytes, lowest first, then the
// magic. For 1000 (0x3E8) the bytes are E8 03 and six zeros. The length is not checked against
// anything, so callers can state a wrong one.
std::string footer(uint64_t size) {
  std::string f;
  for (int i = 0; i < 8; ++i) f += static_cast<char>((size >> (8 * i)) & 0xff);
  return f + std::string(signature::kMagic);
}

// Returns the content with its trailer appended, so everything from content.size() onwards is
// trailer. The tests below rely on that to cut and swap the parts.
std::string sign(std::string_view content, const signature::SignerFiles& signer = testPublisher()) {
  TempDir dir;
  writeSigned(dir / "f", content, signer);
  return readFile(dir / "f");
}

Result<signature::Publisher> verifyBytes(const std::string& bytes,
                                         const signature::TrustRoots& roots = testRoots()) {
  TempDir dir;
  writeFile(dir / "f", bytes);
  return signature::verifyPath((dir / "f").string(), roots);
}

TEST(Signature, SignedFileVerifiesAndNamesItsPublisher) {
  TempDir dir;
  const std::string content(200000, 'x');
  writeSigned(dir / "app", content);
  auto publisher = signature::verifyPath((dir / "app").string(), testRoots());
  ASSERT_TRUE(publisher) << publisher.error().message;
  EXPECT_EQ(publisher->subject,
            "CN=Vellmarch Launcher Test Signing,O=Vellmarch Test Publisher (TEST ONLY),C=XX");

  // Signing again replaces the trailer instead of signing the old one.
  const auto once = fs::file_size(dir / "app");
  ASSERT_TRUE(signature::signPath((dir / "app").string(), testPublisher()));
  // The two signatures may differ in length by a few bytes, hence the tolerance. A trailer left in
  // place under the new one would add its whole signature and another 16-byte footer, which is
  // more than 16.
  EXPECT_NEAR(static_cast<double>(fs::file_size(dir / "app")), static_cast<double>(once), 16);
  EXPECT_EQ(readFile(dir / "app").substr(0, content.size()), content);
  EXPECT_TRUE(signature::verifyPath((dir / "app").string(), testRoots()));

  // The system store alone does not trust the test root.
  auto systemOnly = signature::verifyPath((dir / "app").string(), {{}, true});
  ASSERT_FALSE(systemOnly);
  EXPECT_NE(systemOnly.error().message.find("signature refused"), std::string::npos);
}

TEST(Signature, RefusesEveryBrokenOrUnfitSignature) {
  const std::string text = "line one\nline two\n";
  const std::string good = sign(text);
  // The bare DER signature: what is left after dropping the content in front and the 16 footer
  // bytes (length and magic) behind.
  const std::string der = good.substr(text.size(), good.size() - text.size() - 16);
  std::string crlf = good;
  // Only the content is replaced. The trailer stays whole at the end of the file, so it is still
  // found and the refusal has to come from the signature check.
  crlf.replace(0, text.size(), "line one\r\nline two\r\n");
  // Signed with CRLF line ends, then given LF ones: only a byte-exact check refuses this.
  const std::string crlfText = "line one\r\nline two\r\n";
  const std::string lf = "line one\nline two\n" + sign(crlfText).substr(crlfText.size());
  std::string tampered = good;
  // Flips the lowest bit of the fourth byte, turning "line" into "lind" without changing the
  // file's length.
  tampered[3] ^= 1;
  // Carries the test publisher's common name, so a matching name without a chain to the root must
  // not be enough.
  const auto selfSigned = makeCert({"Vellmarch Launcher Test Signing"});
  // This certificate and the next two chain to the test root and each miss one requirement, so the
  // refusal can be pinned to that requirement.
  const auto noEku = makeCertUnderTestRoot({"No EKU", false, "critical,digitalSignature", ""});
  const auto wrongEku =
      makeCertUnderTestRoot({"Server", false, "critical,digitalSignature", "serverAuth"});
  const auto noDigitalSignature =
      makeCertUnderTestRoot({"Encipher only", false, "critical,keyEncipherment", "codeSigning"});

  // The hand-made trailers each fail at a different stage. A cut of five bytes damages the magic,
  // so the file counts as unsigned. A length of 1000 exceeds the 19 bytes before the footer.
  // "garbage" really is 7 bytes long and the halved DER states its halved size, so both pass the
  // length check and fail only when the signature is parsed.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"unsigned", text, "no signature"},
      {"empty", "", "no signature"},
      {"tampered by one byte", tampered, "signature refused"},
      {"line ends changed to CRLF", crlf, "signature refused"},
      {"line ends changed to LF", lf, "signature refused"},
      {"trailer cut", good.substr(0, good.size() - 5), "no signature"},
      {"footer length too large", text + "x" + footer(1000), "malformed signature trailer"},
      {"footer length zero", text + footer(0), "malformed signature trailer"},
      {"garbage signature", text + "garbage" + footer(7), "malformed signature"},
      {"signature cut inside", text + der.substr(0, der.size() / 2) + footer(der.size() / 2),
       "malformed signature"},
      {"self-signed", sign(text, selfSigned), "signature refused"},
      {"no code-signing usage", sign(text, noEku), "not for code signing"},
      {"server usage only", sign(text, wrongEku), "not for code signing"},
      {"no digital signatures", sign(text, noDigitalSignature), "digital signatures"},
  };
  for (const auto& c : cases) {
    auto r = verifyBytes(c.bytes);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().message.find(c.reason), std::string::npos)
        << c.name << ": " << r.error().message;
  }
}

TEST(Signature, RefusesMoreThanOneSigner) {
  const std::string text = "content";
  const auto pub = testPublisher();
  const auto other = makeCertUnderTestRoot({"Other"});
  // Returns void* so that one lambda can read both kinds of PEM. The caller casts to the matching
  // type and must free the object with that type's function.
  auto load = [](const std::string& pem, bool key) {
    BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    void* p = key ? static_cast<void*>(PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr))
                  : static_cast<void*>(PEM_read_bio_X509(b, nullptr, nullptr, nullptr));
    BIO_free(b);
    return p;
  };
  // CMS_PARTIAL leaves the structure open so that signers can be added before CMS_final digests
  // the content. CMS_DETACHED keeps the content out of the signature, and CMS_BINARY stops line
  // ends from being translated.
  const int flags = CMS_BINARY | CMS_DETACHED | CMS_PARTIAL;
  CMS_ContentInfo* cms = CMS_sign(nullptr, nullptr, nullptr, nullptr, flags);
  auto* c1 = static_cast<X509*>(load(pub.certPem, false));
  auto* k1 = static_cast<EVP_PKEY*>(load(pub.keyPem, true));
  auto* c2 = static_cast<X509*>(load(other.certPem, false));
  auto* k2 = static_cast<EVP_PKEY*>(load(other.keyPem, true));
  // The add1 call takes its own references, so the certificates and keys are still freed
  // separately below.
  ASSERT_TRUE(CMS_add1_signer(cms, c1, k1, EVP_sha256(), flags));
  ASSERT_TRUE(CMS_add1_signer(cms, c2, k2, EVP_sha256(), flags));
  BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  ASSERT_TRUE(CMS_final(cms, in, nullptr, flags));
  unsigned char* der = nullptr;
  // With a null output pointer the encoder allocates the buffer itself, which is why OPENSSL_free
  // releases it.
  const int len = i2d_CMS_ContentInfo(cms, &der);
  const std::string bytes =
      text + std::string(reinterpret_cast<char*>(der), static_cast<size_t>(len)) + footer(len);
  OPENSSL_free(der);
  BIO_free(in);
  CMS_ContentInfo_free(cms);
  X509_free(c1);
  X509_free(c2);
  EVP_PKEY_free(k1);
  EVP_PKEY_free(k2);

  auto r = verifyBytes(bytes);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("exactly one signer, found 2"), std::string::npos)
      << r.error().message;
}

// The second signer has the same common name and also chains to the test root, but makeCert gives
// it another organisation, so both verify and yet must compare unequal.
TEST(Signature, PublishersDifferByWholeSubject) {
  const auto sameRoot = makeCertUnderTestRoot({"Vellmarch Launcher Test Signing"});
  auto ours = verifyBytes(sign("a"));
  auto theirs = verifyBytes(sign("a", sameRoot));
  ASSERT_TRUE(ours);
  ASSERT_TRUE(theirs) << theirs.error().message;
  EXPECT_FALSE(*ours == *theirs);  // same common name, other organisation
  EXPECT_TRUE(*ours == *verifyBytes(sign("b")));
}

// Runs the signing tool in a child process and returns its exit code, 127 if it could not be
// executed, or -1 if it did not exit normally.
int runTool(const std::vector<std::string>& args, const fs::path& out) {
  // The tool's standard output goes to a file for the test to read.
  std::string cmd;
  std::vector<std::string> argv{std::string(LAUNCHER_BINARY_DIR) + "/tools/sign/sign"};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid == 0) {
    // Truncates, so a file reused between runs holds only the latest output.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 1);
    std::vector<char*> a;
    for (auto& s : argv) a.push_back(s.data());
    // execv needs a null pointer to end the argument list. The pointers refer to the strings in
    // argv, which must stay alive and unchanged until the call.
    a.push_back(nullptr);
    ::execv(a[0], a.data());
    // _exit skips the exit handlers and buffered output that the child copied from the test
    // process.
    _exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SignTool, SignsAndVerifiesFromTheCommandLine) {
  TempDir dir;
  const std::string fixtures = std::string(LAUNCHER_SOURCE_DIR) + "/tests/fixtures/signing/";
  writeFile(dir / "app", "launcher bytes");
  // An unusual mode, so the check after signing shows that the tool kept the file's permissions.
  fs::permissions(dir / "app", fs::perms(0750));
  EXPECT_EQ(runTool({"--key", fixtures + "publisher-key.pem", "--cert", fixtures + "publisher.pem",
                     "--chain", fixtures + "intermediate.pem", (dir / "app").string()},
                    dir / "out"),
            0);
  EXPECT_EQ(fs::status(dir / "app").permissions(), fs::perms(0750));
  EXPECT_EQ(
      runTool({"verify", "--root", fixtures + "root.pem", (dir / "app").string()}, dir / "out"), 0);
  EXPECT_EQ(readFile(dir / "out"),
            "CN=Vellmarch Launcher Test Signing,O=Vellmarch Test Publisher (TEST ONLY),C=XX\n");

  writeFile(dir / "plain", "unsigned");
  EXPECT_EQ(
      runTool({"verify", "--root", fixtures + "root.pem", (dir / "plain").string()}, dir / "out"),
      1);
  // Without a root the exit code is 2, distinct from the 1 given above for the same unsigned file.
  EXPECT_EQ(runTool({"verify", (dir / "plain").string()}, dir / "out"), 2);
}

}  // namespace
}  // namespace vm::test
