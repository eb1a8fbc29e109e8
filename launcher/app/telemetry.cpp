// Usage events posted to the analytics service of the edition: one call, one request.
#include <cstdio>
#include <ctime>
#include <utility>

#include "launcher/app/app.h"
#include "launcher/net/http_client.h"

namespace vm {

namespace {

constexpr const char* kMainlandAppId = "493068420";
constexpr const char* kInternationalAppId = "832825404";

std::string getOSVersion(Platform& platform) {
  return platform.osVersion();
}

std::string getMacAddress(Platform& platform) {
  return platform.macAddress();
}

// Local time as "YYYY-MM-DD HH:MM:SS.mmm".
std::string localTimestamp(int64_t millis) {
  // Whole seconds go to the calendar conversion; the remainder is printed as milliseconds, so
  // 1700000000123 ends in ".123".
  const time_t seconds = static_cast<time_t>(millis / 1000);
  struct tm local {};
  // Fills the caller's own struct, so concurrent calls do not overwrite each other's result.
  localtime_r(&seconds, &local);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(millis % 1000));
  return buf;
}

// The separator goes only between items: "a" and "b" give "a,b", one item stands alone, and an
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, char separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += separator;
    out += items[i];
  }
  return out;
}

// Removes every slash at the end, so "host//" becomes "host" and the path appended to it starts
// with exactly one.
std::string withoutTrailingSlash(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

}  // namespace

// Blocks until the response headers arrive or the request fails. The HTTP status is returned as it
// is, error statuses included; 500 also stands for a request that got no response.
int64_t App::PostHeronEvent(std::string eventId, std::string eventDesc, std::string eventVal,
                            std::vector<std::string> extras) {
  const bool mainland = config.IsMainland;
  const std::string appId = mainland ? kMainlandAppId : kInternationalAppId;
  const std::string url =
      withoutTrailingSlash(mainland ? settings.heronMainlandURL : settings.heronInternationalURL) +
      "/bisdk/batchpush?df=form&appId=" + appId;

  const std::pair<const char*, std::string> fixed[] = {
      {"datasource", "client"},
      {"msgVersion", "2.0"},
      {"os", services.platform->osName()},
      {"osVersion", getOSVersion(*services.platform)},
      {"appId", appId},
      {"channel", "pc_" + config.SDKChannel},
      {"deviceId", getMacAddress(*services.platform)},
      {"timestamp", localTimestamp(services.clock->nowMillis())},
      {"msgType", "custom.event"},
      {"eventId", std::move(eventId)},
      {"eventDesc", std::move(eventDesc)},
      {"eventVal", std::move(eventVal)},
      {"platform", "pc"},
      {"launcherversion", config.AppVersion},
      {"appVersion", contentVersion()},
      {"launchArgs", joined(extendArgs, ',')},
  };
  std::vector<std::string> fields;
  // The inner brackets make a std::string first, since two character pointers cannot be added.
  // Escaping keeps a value from splitting the body: "a b&c" is sent as "a+b%26c".
  for (const auto& [name, value] : fixed) fields.push_back(name + ("=" + http::queryEscape(value)));
  // The caller's extras are complete fields, encoded already.
  for (auto& extra : extras) fields.push_back(std::move(extra));
  const std::string body = joined(fields, '&');

  log("PostHeronEvent", url, body);
  http::ClientOptions options;
  options.connectTimeout = remoteLimits.connect;
  options.headerTimeout = remoteLimits.headers;
  // Declared before the response, so it is destroyed after it: the response's destructor still
  // works on this client's transfer.
  http::Client client(options);
  http::Request request;
  request.method = "POST";
  request.url = url;
  // The service expects this content type although the body is form-style text.
  request.headers = {{"User-Agent", http::kUserAgent}, {"Content-Type", "application/json"}};
  request.body = body;
  auto response = client.open(request);
  if (!response) {
    log("PostHeronEvent request faild", response.error().message);
    return 500;
  }
  // The response body is not read; destroying the response ends the transfer.
  return (*response)->status();
}

}  // namespace vm
