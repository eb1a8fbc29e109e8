// The launcher keeps its own executable current: the published version, the download of its
// executable, the signature check against the running launcher's publisher, and the swap.
#include <filesystem>

#include "launcher/app/app.h"
#include "launcher/app/selfupdate.h"
#include "launcher/base/file.h"
#include "launcher/base/path.h"
#include "launcher/base/text.h"
#include "launcher/net/http_client.h"
#include "launcher/utils/signature.h"

namespace vm {

namespace {

// "latest" holds a short version text; anything longer is not one.
constexpr size_t kMaxLatestBody = 4096;

const AppUpdateResult kUpToDate{true, true, ""};
const AppUpdateResult kApplied{true, false, ""};
const AppUpdateResult kVersionNotObtained{false, false, "Tip_Error1"};
const AppUpdateResult kUpdateFailed{false, false, "Tip_Error8"};

// The file a download goes to, in the temporary folder that other users share: a new name for
// every attempt (two pages may ask at once), created exclusively so that nothing planted there
// is written through, and removed however the attempt ends.
class DownloadFile {
 public:
  DownloadFile(const std::string& folder, int64_t seconds) {
    auto created = file::createUnique(
        path::toUtf8(path::fromUtf8(folder) / ("launcher_" + std::to_string(seconds) + "-")),
        ".tmp");
    if (!created) return;
    unique_ = std::move(*created);
    const auto st = unique_.file.status();
    usable_ = st && st->kind == file::Kind::Regular && st->ownedByUser && st->links == 1;
  }
  ~DownloadFile() {
    if (!unique_.file) return;
    const auto own = unique_.file.status();
    (void)unique_.file.close();
    // Only the file this attempt made goes, never one put at its name since.
    const auto there = file::linkStatus(unique_.path);
    if (own && there && own->sameFileAs(*there)) (void)file::removeFile(unique_.path);
  }
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  // The open file, or null when none could be made.
  file::File* file() { return usable_ ? &unique_.file : nullptr; }

 private:
  file::UniqueFile unique_;
  bool usable_ = false;
};

}  // namespace

bool isPublishableVersion(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::string App::getAppLatestVersion() {
  http::ClientOptions options;
  options.stop = &quitting;  // a quit aborts the transfer
  http::Client client(options);
  http::Request request;
  request.url = config.AppUpdateURL + "latest";
  request.identityEncoding = true;
  auto opened = client.open(request);
  if (!opened) {
    log("getAppLatestVersion failed", opened.error().message);
    return {};
  }
  auto& response = *opened;
  if (response->status() != 200) {
    log("getAppLatestVersion failed with code", response->status());
    return {};
  }
  const http::Body body = http::readBody(*response, {kMaxLatestBody, appUpdateBlockLimit});
  switch (body.end) {
    case http::Body::End::Complete:
      break;
    case http::Body::End::TooLarge:
      log("getAppLatestVersion failed", "version text too long");
      return {};
    case http::Body::End::Timeout:
      log("getAppLatestVersion failed", "read timeout");
      return {};
    case http::Body::End::Error:
      log("getAppLatestVersion failed", body.error);
      return {};
  }
  const std::string version(text::trimUnicodeSpace(body.text));
  if (version.empty()) return {};
  if (!isPublishableVersion(version)) {
    log("getAppLatestVersion failed", "invalid version text");
    return {};
  }
  return version;
}

// The downloaded file must be signed by the publisher of the running launcher, whose own
// signature must hold too: an unsigned launcher accepts no update.
Result<void> App::verifyAppUpdate(const file::File& content) {
  const signature::TrustRoots roots{settings.publisherRoots, true};
  auto exe = services.platform->executablePath();
  if (!exe) return makeError("running launcher: " + exe.error().message);
  auto own = signature::verifyPath(*exe, roots);
  if (!own) return makeError("running launcher: " + own.error().message);
  auto got = signature::verifyFile(content, roots);
  if (!got) return makeError("downloaded file: " + got.error().message);
  if (!(*got == *own))
    return makeError("downloaded file: publisher \"" + got->subject + "\" is not \"" +
                     own->subject + "\"");
  return {};
}

AppUpdateResult App::TryAppUpdate() {
  if (!config.EnableAppUpdate) return kUpToDate;
  if (appUpdateApplied.load()) return kApplied;  // the new executable waits for the restart
  const std::string latest = getAppLatestVersion();
  if (latest.empty()) {
    log("TryAppUpdate", "getAppLatestVersion failed");
    return kVersionNotObtained;
  }
  if (latest == config.AppVersion) return kUpToDate;  // any other text, also a lower one, applies

  const std::string url = config.AppUpdateURL + latest + ".exe";
  DownloadFile download(services.platform->tempFolder(), services.clock->nowMillis() / 1000);
  if (!download.file()) {
    log("downloadApp", url, "create tmp");
    log("TryAppUpdate", "download failed", url);
    return kUpdateFailed;
  }
  file::File& file = *download.file();
  if (!downloadApp(url, file)) {
    log("TryAppUpdate", "download failed", url);
    return kUpdateFailed;
  }
  // The handle that received the bytes is the one verified and applied, so the bytes checked
  // are the bytes put in place.
  if (auto r = verifyAppUpdate(file); !r) {
    log("TryAppUpdate", "selfupdate", r.error().message);
    return kUpdateFailed;
  }
  if (auto r = services.platform->replaceExecutable(file); !r) {
    log("TryAppUpdate", "selfupdate", r.error().message);
    return kUpdateFailed;
  }
  appUpdateApplied.store(true);
  return kApplied;
}

}  // namespace vm
