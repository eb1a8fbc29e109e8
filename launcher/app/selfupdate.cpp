// The launcher keeps its own executable current: the published version, the download of its
// executable, the signature check against the running launcher's publisher, and the swap.
#include <filesystem>

#include "launcher/app/app.h"
#include "launcher/app/selfupdate.h"
#include "launcher/base/file.h"
#include "launcher/base/http.h"
#include "launcher/base/text.h"
#include "launcher/utils/signature.h"

namespace vm {

namespace {

// "latest" holds a short version text; anything longer is not one.
constexpr size_t kMaxLatestBody = 4096;

const AppUpdateResult kUpToDate{true, true, ""};
const AppUpdateResult kApplied{true, false, ""};
const AppUpdateResult kVersionNotObtained{false, false, "Tip_Error1"};
const AppUpdateResult kUpdateFailed{false, false, "Tip_Error8"};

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
  const std::string latest = getAppLatestVersion();
  if (latest.empty()) {
    log("TryAppUpdate", "getAppLatestVersion failed");
    return kVersionNotObtained;
  }
  if (latest == config.AppVersion) return kUpToDate;  // any other text, also a lower one, applies

  const std::string tmp =
      (std::filesystem::path(services.platform->tempFolder()) /
       ("launcher_" + std::to_string(services.clock->nowMillis() / 1000) + ".tmp"))
          .string();
  const std::string url = config.AppUpdateURL + latest + ".exe";
  if (!downloadApp(url, tmp)) {
    log("TryAppUpdate", "download failed", url);
    return kUpdateFailed;
  }

  // From here on the same handle is verified and applied, so the bytes checked are the bytes
  // put in place.
  auto file = file::openReadNoLink(tmp);
  if (!file) {
    log("TryAppUpdate", "open file failed", tmp, file.error().message);
    return kUpdateFailed;
  }
  auto st = file->status();
  if (!st || st->kind != file::Kind::Regular || !st->ownedByUser) {
    log("TryAppUpdate", "open file failed", tmp, "not a file of this user");
    return kUpdateFailed;
  }
  if (auto r = verifyAppUpdate(*file); !r) {
    log("TryAppUpdate", "selfupdate", r.error().message);
    return kUpdateFailed;
  }
  if (auto r = services.platform->replaceExecutable(*file); !r) {
    log("TryAppUpdate", "selfupdate", r.error().message);
    return kUpdateFailed;
  }
  return kApplied;
}

}  // namespace vm
