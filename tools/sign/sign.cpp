// sign --key KEY --cert CERT [--chain CHAIN] [--timestamp URL | --no-timestamp] FILE
//     signs FILE, replacing an earlier signature: a Windows executable (read from its content)
//     with Authenticode through osslsigncode and a time stamp from URL (--no-timestamp signs
//     without one, which Windows stops trusting when the certificate expires), any other file
//     with the signature trailer
// sign verify --root ROOT [--root ROOT...] [--no-system] FILE
//     verifies and prints the publisher subject
// Exit codes: 0 done, 1 refused or failed, 2 usage.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/utils/compat_runner.h"
#include "launcher/utils/posix/signature_trailer.h"
#include "tools/sign/authenticode_signing.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: sign --key KEY.pem --cert CERT.pem [--chain CHAIN.pem]\n"
               "            [--timestamp URL | --no-timestamp] FILE\n"
               "       sign verify --root ROOT.pem [--root ROOT.pem ...] [--no-system] FILE\n"
               "A Windows executable is signed with Authenticode (osslsigncode) and a time stamp\n"
               "from the RFC 3161 server at URL, and verified against the given roots alone; any\n"
               "other file carries the signature trailer.\n");
  return 2;
}

// Prints its own error, so callers only return 1. An empty file counts as read and gives an empty
// string.
bool readText(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sign: cannot read %s\n", path.c_str());
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

int verify(int argc, char** argv) {
  vm::signature::TrustRoots roots;
  std::vector<std::string> rootPaths;
  std::string file;
  // argv[1] is the word "verify", so options start at 2.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // A last --root with no value fails this test, and the "--" keeps it from being taken as the
    // file, so it ends in usage().
    if (a == "--root" && i + 1 < argc) {
      std::string pem;
      if (!readText(argv[++i], pem)) return 1;
      // Both forms are kept because the two checks below differ: the trailer check takes the PEM
      // text, osslsigncode takes paths. The ++i above has already moved argv[i] to the path.
      roots.pem.push_back(pem);
      rootPaths.push_back(argv[i]);
    } else if (a == "--no-system") {
      // Reaches only the trailer check; the Windows branch is given just the root paths.
      roots.systemStore = false;
    } else if (file.empty() && !a.starts_with("--")) {
      file = a;
    } else {
      return usage();
    }
  }
  if (file.empty() || roots.pem.empty()) return usage();
  // Both branches answer a publisher, so the reporting below serves either kind of file.
  auto r = vm::compat::isWindowsProgram(file) ? vm::sign::verifyExecutable(file, rootPaths)
                                              : vm::signature::verifyPath(file, roots);
  if (!r) {
    std::fprintf(stderr, "sign: %s: %s\n", file.c_str(), r.error().message.c_str());
    return 1;
  }
  std::printf("%s\n", r->subject.c_str());
  return 0;
}

int sign(int argc, char** argv) {
  std::string key, cert, chain, timestamp, file;
  bool noTimestamp = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-timestamp") {
      noTimestamp = true;
    } else if ((a == "--key" || a == "--cert" || a == "--chain" || a == "--timestamp") &&
               i + 1 < argc) {
      std::string& slot = a == "--key"     ? key
                          : a == "--cert"  ? cert
                          : a == "--chain" ? chain
                                           : timestamp;
      slot = argv[++i];
    } else if (file.empty() && !a.starts_with("--")) {
      file = a;
    } else {
      return usage();
    }
  }
  if (key.empty() || cert.empty() || file.empty() || (noTimestamp && !timestamp.empty()))
    return usage();
  if (vm::compat::isWindowsProgram(file)) {
    // Windows trusts a signature without a time stamp only while its certificate is valid:
    // after that, installed launchers refuse every update signed so. Leaving it out is a
    // choice made on the command line, never the default.
    if (timestamp.empty() && !noTimestamp) {
      std::fprintf(stderr,
                   "sign: %s: a Windows executable is signed with a time stamp: give "
                   "--timestamp URL (an RFC 3161 time-stamp server), or --no-timestamp for a "
                   "signature that Windows stops trusting when the signing certificate "
                   "expires\n",
                   file.c_str());
      return 2;
    }
    // osslsigncode reads the key and certificates itself; only their paths pass.
    if (auto r = vm::sign::signExecutable(file, {key, cert, chain, timestamp}); !r) {
      std::fprintf(stderr, "sign: %s\n", r.error().message.c_str());
      return 1;
    }
    return 0;
  }
  if (!timestamp.empty()) {
    std::fprintf(stderr, "sign: %s: a time stamp is for Windows executables only\n", file.c_str());
    return 2;
  }
  vm::signature::SignerFiles signer;
  if (!readText(key, signer.keyPem) || !readText(cert, signer.certPem)) return 1;
  if (!chain.empty() && !readText(chain, signer.chainPem)) return 1;
  if (auto r = vm::signature::signPath(file, signer); !r) {
    std::fprintf(stderr, "sign: %s\n", r.error().message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first word selects verification. With no arguments at all, sign() finds its required
  // values empty and prints the usage.
  if (argc >= 2 && std::strcmp(argv[1], "verify") == 0) return verify(argc, argv);
  return sign(argc, argv);
}
