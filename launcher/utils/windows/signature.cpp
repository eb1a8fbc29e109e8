// Authenticode: the system checks that the signature matches the file and chains to a root it
// trusts; the publisher is the signer certificate's subject. Publisher roots of the build (a
// test or an in-house root) are trusted besides the system's, through a chain of their own.
#include "launcher/utils/signature.h"

#include <windows.h>
// After windows.h, which they need.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include "launcher/base/windows/system_error.h"
#include "launcher/base/windows/utf16.h"
#include "launcher/utils/windows/authenticode.h"

namespace vm::signature {

namespace {

std::string pathOf(const file::File& in) {
  std::wstring buffer(32768, L'\0');
  const DWORD n =
      ::GetFinalPathNameByHandleW(reinterpret_cast<HANDLE>(in.native()), buffer.data(),
                                  static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  return n == 0 || n >= buffer.size() ? std::string()
                                      : fromUTF16(std::wstring_view(buffer.data(), n));
}

// What the system's trust provider says of the open file: 0 when the signature is intact and
// trusted, else its reason.
LONG systemVerdict(const file::File& in, const std::wstring& path) {
  WINTRUST_FILE_INFO fileInfo{};
  fileInfo.cbStruct = sizeof fileInfo;
  fileInfo.pcwszFilePath = path.c_str();
  fileInfo.hFile = reinterpret_cast<HANDLE>(in.native());  // the very bytes that get installed
  WINTRUST_DATA data{};
  data.cbStruct = sizeof data;
  data.dwUIChoice = WTD_UI_NONE;
  // Every certificate of the chain is checked for revocation, the root excepted.
  data.fdwRevocationChecks = WTD_REVOKE_WHOLECHAIN;
  data.dwProvFlags = WTD_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG verdict = ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  ::WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  return verdict;
}

// Whether the signer chains to one of the publisher roots, trusting no other root, for code
// signing.
Result<void> chainsToPublisherRoots(const windows::Signer& signer,
                                    const std::vector<std::string>& pem) {
  HCERTSTORE roots = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
  if (!roots) return makeError(lastErrorText("publisher roots"));
  for (const std::string& text : pem) {
    // Each text may hold several certificates.
    for (size_t begin = text.find("-----BEGIN CERTIFICATE-----"); begin != std::string::npos;
         begin = text.find("-----BEGIN CERTIFICATE-----", begin + 1)) {
      const size_t end = text.find("-----END CERTIFICATE-----", begin);
      if (end == std::string::npos) break;
      const std::string one = text.substr(begin, end + 25 - begin);
      DWORD size = 0;
      if (!::CryptStringToBinaryA(one.data(), static_cast<DWORD>(one.size()),
                                  CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr))
        continue;
      std::string der(size, '\0');
      if (!::CryptStringToBinaryA(one.data(), static_cast<DWORD>(one.size()),
                                  CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                  &size, nullptr, nullptr))
        continue;
      ::CertAddEncodedCertificateToStore(roots, X509_ASN_ENCODING,
                                         reinterpret_cast<const BYTE*>(der.data()), size,
                                         CERT_STORE_ADD_ALWAYS, nullptr);
    }
  }
  CERT_CHAIN_ENGINE_CONFIG config{};
  config.cbSize = sizeof config;
  config.hExclusiveRoot = roots;
  HCERTCHAINENGINE engine = nullptr;
  if (!::CertCreateCertificateChainEngine(&config, &engine)) {
    ::CertCloseStore(roots, 0);
    return makeError(lastErrorText("publisher roots"));
  }
  LPSTR codeSigning[] = {const_cast<LPSTR>(szOID_PKIX_KP_CODE_SIGNING)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = codeSigning;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  Result<void> outcome = makeError("the signer does not chain to a publisher root");
  if (::CertGetCertificateChain(engine, signer.certificate(), nullptr, signer.store(), &para, 0,
                                nullptr, &chain)) {
    // A publisher root names no revocation service of its own.
    const DWORD ignored = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    if ((chain->TrustStatus.dwErrorStatus & ~ignored) == 0) outcome = {};
    ::CertFreeCertificateChain(chain);
  }
  ::CertFreeCertificateChainEngine(engine);
  ::CertCloseStore(roots, 0);
  return outcome;
}

Result<void> allowsDigitalSignatures(const windows::Signer& signer) {
  BYTE usage[2] = {};
  // Without the extension every use is allowed.
  if (!::CertGetIntendedKeyUsage(X509_ASN_ENCODING, signer.certificate()->pCertInfo, usage,
                                 sizeof usage))
    return {};
  if (!(usage[0] & CERT_DIGITAL_SIGNATURE_KEY_USAGE))
    return makeError("the signer's certificate does not allow digital signatures");
  return {};
}

}  // namespace

Result<Publisher> verifyFile(const file::File& in, const TrustRoots& roots) {
  // The signer first: an unsigned or malformed file is refused before the system looks at it.
  auto signer = windows::readSigner(in);
  if (!signer) return signer.error();
  if (auto r = allowsDigitalSignatures(**signer); !r) return r.error();

  std::wstring path = toUTF16Ptr(pathOf(in));
  if (path.empty()) path = L"launcher.exe";
  const LONG verdict = systemVerdict(in, path);
  // A revocation service out of reach does not block an update; a revoked certificate does.
  const bool systemTrusts =
      verdict == ERROR_SUCCESS || verdict == static_cast<LONG>(CERT_E_REVOCATION_FAILURE);
  // A root the system does not know still leaves the signature intact and may be a publisher
  // root; any other verdict (a changed file, an unfit or revoked certificate) refuses.
  const bool intact = systemTrusts || verdict == static_cast<LONG>(CERT_E_UNTRUSTEDROOT) ||
                      verdict == static_cast<LONG>(CERT_E_CHAINING);
  if (!intact)
    return makeError("signature refused: " + windowsErrorText(static_cast<unsigned long>(verdict)));
  if (!(roots.systemStore && systemTrusts)) {
    if (roots.pem.empty())
      return makeError("signature refused: " +
                       windowsErrorText(static_cast<unsigned long>(CERT_E_UNTRUSTEDROOT)));
    if (auto r = chainsToPublisherRoots(**signer, roots.pem); !r) return r.error();
  }
  return (*signer)->publisher();
}

Result<Publisher> verifyPath(const std::string& path, const TrustRoots& roots) {
  auto in = file::openRead(path);
  if (!in) return in.error();
  return verifyFile(*in, roots);
}

}  // namespace vm::signature
