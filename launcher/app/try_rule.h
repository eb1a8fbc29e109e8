#pragma once
// What the update does after one try of one file: the next file, the same file on the next
// server, or the end of the update with the code of the last try's kind.
#include <cstddef>

namespace vm {

// How one try of one file ended.
enum class TryOutcome {
  Verified,        // transferred and its CRC-32 matched the entry's
  TransferFailed,  // the request, the open, a block or the quit ended it
  BadData,         // transferred, but its CRC-32 is missing or differs
};

struct NextTry {
  enum class Kind { NextFile, Retry, GiveUp };
  Kind kind = Kind::NextFile;
  size_t server = 0;           // of the next try
  int tries = 0;               // of the file the next try fetches, before it
  const char* code = nullptr;  // the update's answer with GiveUp
};

inline constexpr int kTriesPerFile = 4;

// `tries` counts the tries of this file including the one that ended; `servers` is at least 1.
// A verified file keeps its server for the next; every failed try moves to the next one.
constexpr NextTry nextTry(TryOutcome outcome, int tries, size_t server, size_t servers) {
  if (outcome == TryOutcome::Verified) return {NextTry::Kind::NextFile, server, 0, nullptr};
  if (tries >= kTriesPerFile)
    return {NextTry::Kind::GiveUp, server, tries,
            outcome == TryOutcome::BadData ? "Tip_BadData" : "Tip_Error3"};
  return {NextTry::Kind::Retry, (server + 1) % servers, tries, nullptr};
}

}  // namespace vm
