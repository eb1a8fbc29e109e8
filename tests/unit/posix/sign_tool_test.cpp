// The signing tool on Windows executables (Authenticode through osslsigncode) and on the Linux
// build's (the signature trailer), run as the release steps run it.
#include <gtest/gtest.h>

#include <atomic>
#include <set>

#include "launcher/utils/compat_runner.h"
#include "launcher/utils/posix/signature_trailer.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_run.h"

namespace vm::test {
namespace {

// Each test copies an executable into its own TempDir, runs the built signing tool on the copy
// through signTool, and judges the result by exit code, output text and the file's bytes. Windows
// executables are also checked with osslsigncode itself, so the tool's verify command is not the
// only witness to its signatures. TimeStampServer answers time-stamp requests on loopback, which
// lets the stamping path run without an outside network. Refusals are checked to leave the
// executable byte for byte as it was and, where signing fails midway, no extra file beside it.
const std::string kSigning = std::string(LAUNCHER_SOURCE_DIR) + "/tests/fixtures/signing/";
const std::string kWindows = std::string(LAUNCHER_SOURCE_DIR) + "/tests/fixtures/windows/";
const std::string kSubject =
    "CN=Vellmarch Launcher Test Signing,O=Vellmarch Test Publisher (TEST ONLY),C=XX\n";

// Takes the arguments by value so the program's path can go in front of the caller's list. The run
// uses the test's own folder, which is why entries() has to pass over names starting with "tool-".
ToolRun signTool(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), std::string(LAUNCHER_BINARY_DIR) + "/tools/sign/sign");
  return runTool(args, dir.path());
}

// The file comes last, after the options. With --no-timestamp the signing needs no server, and the
// same list serves Windows and Linux executables alike.
std::vector<std::string> publisherArgs(const std::string& file) {
  return {"--key",   kSigning + "publisher-key.pem", "--cert",         kSigning + "publisher.pem",
          "--chain", kSigning + "intermediate.pem",  "--no-timestamp", file};
}

// The folder's entries besides the tool's own output files.
std::set<std::string> entries(const TempDir& dir) {
  // A set, since directory order is unspecified and the tests compare against a fixed list. The
  // walk is not recursive: a leftover folder shows up by its own name only.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path()))
    if (!e.path().filename().string().starts_with("tool-")) names.insert(e.path().filename());
  return names;
}

TEST(SignTool, SignsAWindowsExecutableWithAuthenticodeAndReplacesAnEarlierSignature) {
  TempDir dir;
  const std::string exe = (dir / "Game.exe").string();
  fs::copy_file(kWindows + "unsigned.exe", exe);
  // A mode set on purpose, so that the check after signing notices if the signed file comes back
  // with other permissions.
  fs::permissions(exe, fs::perms(0750));

  ToolRun signed1 = signTool(dir, publisherArgs(exe));
  ASSERT_EQ(signed1.code, 0) << signed1.err;
  EXPECT_EQ(fs::status(exe).permissions(), fs::perms(0750));
  EXPECT_TRUE(compat::isWindowsProgram(exe));
  EXPECT_FALSE(readFile(exe).ends_with(signature::kMagic)) << "no trailer on a Windows program";
  EXPECT_EQ(entries(dir), std::set<std::string>{"Game.exe"}) << "no temporary left";

  // osslsigncode itself agrees, with the test root as its only root.
  ToolRun independent = runTool(
      {"/usr/bin/env", "osslsigncode", "verify", "-CAfile", kSigning + "root.pem", "-in", exe},
      dir.path());
  EXPECT_EQ(independent.code, 0) << independent.out << independent.err;
  // Exit code 0 does not tell which digest was used, so the report's text is searched too; the two
  // spaces before the colon are part of osslsigncode's wording.
  EXPECT_NE(independent.out.find("Message digest algorithm  : SHA256"), std::string::npos)
      << independent.out;

  ToolRun verified = signTool(dir, {"verify", "--root", kSigning + "root.pem", exe});
  EXPECT_EQ(verified.code, 0) << verified.err;
  EXPECT_EQ(verified.out, kSubject) << "the form the trailer's verification prints";

  // Signing again replaces the signature: a nested second one would make the file larger.
  const auto size = fs::file_size(exe);
  ToolRun signed2 = signTool(dir, publisherArgs(exe));
  ASSERT_EQ(signed2.code, 0) << signed2.err;
  EXPECT_EQ(fs::file_size(exe), size);
  EXPECT_EQ(signTool(dir, {"verify", "--root", kSigning + "root.pem", exe}).out, kSubject);
}

// An RFC 3161 time-stamp server on loopback: openssl's own time-stamp authority answers each
// request with the test root's time-stamping certificate.
class TimeStampServer {
 public:
  // The configuration and serial file must exist before the server starts, because openssl reads
  // both for each reply. Paths inside the configuration are absolute, so they hold whatever folder
  // openssl runs in.
  TimeStampServer() {
    writeFile(dir_ / "serial", "01\n");
    writeFile(dir_ / "tsa.cnf",
              "[ tsa ]\ndefault_tsa = tsa1\n[ tsa1 ]\nserial = " + (dir_ / "serial").string() +
                  "\nsigner_cert = " + kSigning + "tsa.pem\nsigner_key = " + kSigning +
                  "tsa-key.pem\nsigner_digest = sha256\n"
                  "default_policy = 1.2.3.4.1\ndigests = sha256, sha384, sha512\n"
                  "ess_cert_id_alg = sha256\n");
    server_.server().Post("/", [this](const httplib::Request& req, httplib::Response& res) {
      // Counted before openssl runs, so a request that ends in a 500 counts as well.
      ++requests_;
      // Query and reply have fixed names, so requests must come one at a time; two at once would
      // overwrite each other's files.
      writeFile(dir_ / "query.tsq", req.body);
      ToolRun reply = runTool(
          {"/usr/bin/env", "openssl", "ts", "-reply", "-config", (dir_ / "tsa.cnf").string(),
           "-queryfile", (dir_ / "query.tsq").string(), "-out", (dir_ / "reply.tsr").string()},
          dir_.path());
      // Stops here because reply.tsr may still hold the answer to an earlier request, which must
      // not be sent for this one.
      if (reply.code != 0) {
        res.status = 500;
        return;
      }
      res.set_content(readFile(dir_ / "reply.tsr"), "application/timestamp-reply");
    });
    server_.start();
  }
  std::string url() const { return server_.url("/"); }
  int requests() const { return requests_; }

 private:
  // Declared before the server, so it is destroyed after it: the handler writes its files here.
  TempDir dir_;
  LoopbackServer server_;
  // Atomic because the handler runs on the server's thread while the test reads the count.
  std::atomic<int> requests_{0};
};

TEST(SignTool, AWindowsExecutableIsTimeStampedUnlessTheCommandSaysOtherwise) {
  TempDir dir;
  const std::string exe = (dir / "Game.exe").string();
  fs::copy_file(kWindows + "unsigned.exe", exe);
  const std::vector<std::string> publisher{"--key",   kSigning + "publisher-key.pem",
                                           "--cert",  kSigning + "publisher.pem",
                                           "--chain", kSigning + "intermediate.pem"};
  // Puts the extra options between the shared ones and the file: with({"--no-timestamp"}) gives
  // the six publisher arguments, the option, then the path, eight in all.
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = publisher;
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(exe);
    return args;
  };

  // Neither a server nor a word against one: refused, the file as it was.
  ToolRun bare = signTool(dir, with({}));
  // Code 2 marks a command refused for its options; a signing or verification that was tried and
  // failed gives 1, as the later tests expect.
  EXPECT_EQ(bare.code, 2);
  EXPECT_NE(bare.err.find("--timestamp URL"), std::string::npos) << bare.err;
  EXPECT_NE(bare.err.find("stops trusting when the signing certificate expires"), std::string::npos)
      << bare.err;
  EXPECT_EQ(readFile(exe), readFile(kWindows + "unsigned.exe"));
  // The two options contradict each other. Code 2 rather than 1 shows the command was refused as
  // such, not that the server could not be reached.
  EXPECT_EQ(signTool(dir, with({"--timestamp", "http://127.0.0.1:1/", "--no-timestamp"})).code, 2);

  TimeStampServer tsa;
  ToolRun stamped = signTool(dir, with({"--timestamp", tsa.url()}));
  ASSERT_EQ(stamped.code, 0) << stamped.err;
  EXPECT_EQ(tsa.requests(), 1);
  // osslsigncode checks the time stamp's own signature against the authority's root.
  ToolRun independent =
      runTool({"/usr/bin/env", "osslsigncode", "verify", "-CAfile", kSigning + "root.pem",
               "-TSA-CAfile", kSigning + "root.pem", "-in", exe},
              dir.path());
  EXPECT_EQ(independent.code, 0) << independent.out << independent.err;
  // The exit code alone would not prove a stamp is there: the unstamped file below verifies with 0
  // too.
  EXPECT_NE(independent.out.find("Timestamp Server Signature verification: ok"), std::string::npos)
      << independent.out;
  EXPECT_EQ(signTool(dir, {"verify", "--root", kSigning + "root.pem", exe}).out, kSubject);

  // Without one when asked: no time stamp in the signature.
  ASSERT_EQ(signTool(dir, with({"--no-timestamp"})).code, 0);
  // The file still carried the stamped signature and the server was still up, so an unchanged
  // count shows that signing again asked for nothing.
  EXPECT_EQ(tsa.requests(), 1);
  ToolRun unstamped = runTool(
      {"/usr/bin/env", "osslsigncode", "verify", "-CAfile", kSigning + "root.pem", "-in", exe},
      dir.path());
  EXPECT_EQ(unstamped.code, 0) << unstamped.out << unstamped.err;
  EXPECT_NE(unstamped.out.find("Timestamp is not available"), std::string::npos) << unstamped.out;
}

TEST(SignTool, RefusesChangedUnsignedAndUnfitWindowsExecutables) {
  struct Case {
    std::string label;
    std::vector<std::string> signWith;  // key and certificate; empty: left unsigned
    // The offset must lie within the file and in the part Authenticode hashes; a change in the
    // header checksum or the signature block would not give a digest mismatch.
    long changeAt;                      // a byte changed after signing there; -1: none
    std::string root;
    std::string message;  // part of the error text
  };
  const std::vector<Case> cases = {
      {"a changed byte",
       {"--key", kSigning + "publisher-key.pem", "--cert", kSigning + "publisher.pem", "--chain",
        kSigning + "intermediate.pem", "--no-timestamp"},
       1100,
       kSigning + "root.pem",
       "MISMATCH"},
      {"another root",
       {"--key", kSigning + "publisher-key.pem", "--cert", kSigning + "publisher.pem", "--chain",
        kSigning + "intermediate.pem", "--no-timestamp"},
       -1,
       kWindows + "test-publisher.pem",
       "unable to get local issuer certificate"},
      {"no signature", {}, -1, kSigning + "root.pem", "No signature found"},
      // osslsigncode accepts this one: the chain is sound, but a CA certificate signs no code.
      {"a signer unfit for code",
       {"--key", kSigning + "intermediate-key.pem", "--cert", kSigning + "intermediate.pem",
        "--no-timestamp"},
       -1,
       kSigning + "root.pem",
       "does not allow digital signatures"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string exe = (dir / "Game.exe").string();
    fs::copy_file(kWindows + "unsigned.exe", exe);
    if (!c.signWith.empty()) {
      std::vector<std::string> args = c.signWith;
      args.push_back(exe);
      // Signing has to succeed in each signed case, also with the CA certificate: the refusal
      // under test is the verification's.
      ASSERT_EQ(signTool(dir, args).code, 0);
    }
    if (c.changeAt >= 0) {
      std::string bytes = readFile(exe);
      // Flipping the lowest bit is sure to change the byte, whatever its value, and keeps the
      // file's length.
      bytes[static_cast<size_t>(c.changeAt)] ^= 1;
      writeFile(exe, bytes);
    }
    ToolRun run = signTool(dir, {"verify", "--root", c.root, exe});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "") << "no publisher printed";
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

TEST(SignTool, PassesOsslsigncodesFailureOnAndLeavesTheFileAsItWas) {
  const std::string keyBody = readLines(kSigning + "root-key.pem").at(1);
  struct Case {
    std::string label;
    std::vector<std::string> extra;  // after the key and certificate
    std::string key;
    std::string message;
  };
  // Built once, before the cases, because the same URL is both the option passed and the text the
  // error must contain.
  const std::string tsa = "http://127.0.0.1:" + std::to_string(freePort()) + "/";
  const std::vector<Case> cases = {
      {"a key of another certificate",
       {"--no-timestamp"},
       kSigning + "root-key.pem",
       "private key"},
      {"an unreachable time-stamp server",
       {"--timestamp", tsa},
       kSigning + "publisher-key.pem",
       tsa},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const std::string exe = (dir / "Game.exe").string();
    fs::copy_file(kWindows + "unsigned.exe", exe);
    std::vector<std::string> args{"--key", c.key, "--cert", kSigning + "publisher.pem"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    args.push_back(exe);
    ToolRun run = signTool(dir, args);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("osslsigncode sign failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(keyBody), std::string::npos) << "no key material in the output";
    EXPECT_EQ(readFile(exe), readFile(kWindows + "unsigned.exe"));
    EXPECT_EQ(entries(dir), std::set<std::string>{"Game.exe"}) << "no temporary left";
  }
}

TEST(SignTool, AnyOtherExecutableStillGetsTheTrailer) {
  TempDir dir;
  const std::string elf = (dir / "vellmarch-launcher").string();
  fs::copy_file(std::string(LAUNCHER_BINARY_DIR) + "/publish", elf);
  // The literal is split because a hex escape takes in every hex digit that follows: written as
  // one, the E would join \x7f.
  ASSERT_TRUE(
      readFile(elf).starts_with("\x7f"
                                "ELF"));
  const std::string original = readFile(elf);

  // The address is never meant to be contacted: code 2 means the option itself was refused for
  // this kind of file, and the next check that nothing was written.
  ASSERT_EQ(
      signTool(dir, {"--timestamp", "http://127.0.0.1:1/", "--key", kSigning + "publisher-key.pem",
                     "--cert", kSigning + "publisher.pem", elf})
          .code,
      2)
      << "a time stamp is for Authenticode only";
  EXPECT_EQ(readFile(elf), original);

  ToolRun run = signTool(dir, publisherArgs(elf));
  ASSERT_EQ(run.code, 0) << run.err;
  const std::string bytes = readFile(elf);
  // The trailer is only appended: the original program must remain as an unchanged prefix, with
  // the magic as the last bytes of the file.
  EXPECT_TRUE(bytes.starts_with(original));
  EXPECT_TRUE(bytes.ends_with(signature::kMagic));
  // Same command and same output as for a Windows executable, so a caller need not know which kind
  // of signature the file has.
  EXPECT_EQ(signTool(dir, {"verify", "--root", kSigning + "root.pem", elf}).out, kSubject);
}

}  // namespace
}  // namespace vm::test
