/*
 * Pairs each plain struct with a json::Schema that lists its JSON keys, which is how json::write
 * and the readers convert it. The information document is decoded into DynamicInformationMap and
 * then sent to the page in the same form. Keys are strings apart from the member names: renaming a
 * member leaves the JSON as it was, while changing a key changes what the page receives.
 */
#pragma once
// Records that cross to the page as call results and event payloads.
#include <cstdint>
#include <map>
#include <string>

#include "launcher/base/json.h"

namespace vm {

struct CheckGameUpdateResult {
  // Stands until a version is filled in, so the page gets "--" and not an empty string.
  std::string CurrentVersion = "--";
  std::string Error;
  bool IsFirstFetch = false;
  int64_t TotalUpdateSize = 0;
};

struct UpdateGameResult {
  // Starts true, so a result returned before anything sets it reports a failure.
  bool IsFailed = true;
  std::string Data;
};

// Two flags, so a success that changed nothing can be told from one that did; both start false.
struct ChangeDataDirResult {
  bool IsSuccess = false;
  bool IsChanged = false;
  std::string NewPath;
};

// selfupdate.cpp fills this by position, as in kApplied{true, false, ""}, so the member order
// matters. Swapping the two flags would still compile, but an applied update would then read as
// failed and up to date.
struct AppUpdateResult {
  bool Success = false;
  bool UptoDate = false;
  // Empty on success, otherwise a code such as "Tip_Error1" and not a sentence.
  std::string Error;
};

struct ChangeLogDisplayInfo {
  std::string Ver;
  std::string Date;
  std::string Content;
};

struct UpdateProgress {
  int64_t Total = 0;
  int64_t Downloaded = 0;
  int64_t Speed = 0;
};

struct CheckGameProgress {
  int64_t Total = 0;
  int64_t Verified = 0;
};

struct Banner {
  std::string Img;
  std::string Link;
};

// Shared by three lists of DynamicInformations, so a changed field or key affects announcements,
// activities and news alike.
struct Notice {
  std::string Title;
  std::string Link;
  std::string Time;
};

struct DynamicInformations {
  json::List<Banner> Banners;
  json::List<Notice> Announcements;
  json::List<Notice> Activities;
  json::List<Notice> News;
};

// The online information document: language id (or "default") to its record; a JSON null
// document is absent.
using DynamicInformationMap = std::optional<std::map<std::string, DynamicInformations>>;

}  // namespace vm

namespace vm::json {

// A specialization must be declared before the first use that would instantiate it, so code that
// reads or writes these records has to include this header.
template <>
struct Schema<CheckGameUpdateResult> {
  static constexpr auto fields =
      std::make_tuple(field("currentVersion", &CheckGameUpdateResult::CurrentVersion),
                      field("error", &CheckGameUpdateResult::Error),
                      field("isFirstFetch", &CheckGameUpdateResult::IsFirstFetch),
                      field("totalUpdateSize", &CheckGameUpdateResult::TotalUpdateSize));
};
template <>
struct Schema<UpdateGameResult> {
  static constexpr auto fields = std::make_tuple(field("isFailed", &UpdateGameResult::IsFailed),
                                                 field("data", &UpdateGameResult::Data));
};
template <>
struct Schema<ChangeDataDirResult> {
  static constexpr auto fields =
      std::make_tuple(field("isSuccess", &ChangeDataDirResult::IsSuccess),
                      field("isChanged", &ChangeDataDirResult::IsChanged),
                      field("newPath", &ChangeDataDirResult::NewPath));
};
template <>
struct Schema<AppUpdateResult> {
  // The key is "uptodate", all lower case, unlike "isSuccess" or "newPath" above.
  static constexpr auto fields = std::make_tuple(field("success", &AppUpdateResult::Success),
                                                 field("uptodate", &AppUpdateResult::UptoDate),
                                                 field("error", &AppUpdateResult::Error));
};
template <>
struct Schema<ChangeLogDisplayInfo> {
  static constexpr auto fields = std::make_tuple(field("ver", &ChangeLogDisplayInfo::Ver),
                                                 field("date", &ChangeLogDisplayInfo::Date),
                                                 field("content", &ChangeLogDisplayInfo::Content));
};
template <>
struct Schema<UpdateProgress> {
  static constexpr auto fields = std::make_tuple(field("total", &UpdateProgress::Total),
                                                 field("downloaded", &UpdateProgress::Downloaded),
                                                 field("speed", &UpdateProgress::Speed));
};
template <>
struct Schema<CheckGameProgress> {
  static constexpr auto fields = std::make_tuple(field("total", &CheckGameProgress::Total),
                                                 field("verified", &CheckGameProgress::Verified));
};
template <>
struct Schema<Banner> {
  static constexpr auto fields =
      std::make_tuple(field("img", &Banner::Img), field("link", &Banner::Link));
};
template <>
struct Schema<Notice> {
  static constexpr auto fields = std::make_tuple(
      field("title", &Notice::Title), field("link", &Notice::Link), field("time", &Notice::Time));
};
template <>
struct Schema<DynamicInformations> {
  // The first two keys are singular, "banner" and "announcement", though their members are plural
  // lists; they must match the document's own spelling to be read.
  static constexpr auto fields =
      std::make_tuple(field("banner", &DynamicInformations::Banners),
                      field("announcement", &DynamicInformations::Announcements),
                      field("activities", &DynamicInformations::Activities),
                      field("news", &DynamicInformations::News));
};

}  // namespace vm::json
