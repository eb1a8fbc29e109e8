#include "launcher/app/block_rebuild.h"

#include <algorithm>
#include <memory>

#include "launcher/base/crc32.h"
#include "launcher/net/http_client.h"

namespace vm {

namespace {

constexpr size_t kBufferSize = 1 << 20;
// Of an answer's body: small, because the copying between two parts happens inside the block
// that reads them, so one block's time limit covers a few parts' copying at most.
constexpr size_t kBlockSize = 16384;
// Ranges per request: a Range header of a few KiB that every server and CDN takes.
constexpr size_t kRangesPerRequest = 64;
// Bytes copied from the old copy between two parts of one answer, inside the block that reads
// them: a block of 16 KiB holds at most four parts of 4 KiB, whose 32 MiB of copying even a
// slow disk does well within one block's time limit.
constexpr uint64_t kCopyBetweenParts = 8 << 20;
// Beyond the ranges' bytes, what an answer's part headers and delimiters may take.
constexpr uint64_t kPartOverhead = 16 << 10;

}  // namespace

BlockRebuild::BlockRebuild(http::Client& client, std::string url, const delta::RebuildPlan& plan,
                           const file::File& old, Hooks hooks)
    : client_(client), url_(std::move(url)), plan_(plan), old_(old), hooks_(std::move(hooks)) {}

BlockRebuild::End BlockRebuild::copyEnd() const {
  return hooks_.stopping() ? End::TransferFailed : End::WholeFile;
}

BlockRebuild::End BlockRebuild::fail(End end, std::string reason) {
  reason_ = std::move(reason);
  return end;
}

bool BlockRebuild::flushBuffer() {
  if (buffered_ == 0) return true;
  auto w = out_->writeAll(buffer_.data(), buffered_);
  buffered_ = 0;
  if (!w) {
    reason_ = "write " + w.error().message;
    return false;
  }
  return true;
}

bool BlockRebuild::put(const char* data, size_t size, bool reused) {
  crc_ = crc32Update(crc_, data, size);
  while (size > 0) {
    const size_t take = std::min(size, buffer_.size() - buffered_);
    std::copy(data, data + take, buffer_.data() + buffered_);
    buffered_ += take;
    data += take;
    size -= take;
    if (buffered_ == buffer_.size() && !flushBuffer()) return false;
    hooks_.written(take, reused);
  }
  return true;
}

bool BlockRebuild::copyUntil(size_t run) {
  std::vector<char> piece(kBufferSize);
  for (; next_ < run; ++next_) {
    const delta::Run& r = plan_.runs[next_];
    if (r.fetched()) {
      reason_ = "a fetched run was skipped";
      return false;
    }
    for (uint64_t done = 0; done < r.length;) {
      // Outside an answer's blocks a pause holds the copying too; inside one it cannot wait.
      if (!inAnswer_ && !hooks_.waitWhilePaused()) {
        reason_ = "stopped: the launcher quits";
        return false;
      }
      const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), r.length - done));
      auto n = old_.readAt(piece.data(), want, static_cast<uint64_t>(r.source) + done);
      if (!n || *n != want) {
        reason_ = n ? "the old copy is shorter than it was" : "read " + n.error().message;
        return false;
      }
      if (!put(piece.data(), want, true)) return false;
      done += want;
    }
  }
  return true;
}

BlockRebuild::End BlockRebuild::write(file::File& out) {
  out_ = &out;
  buffer_.resize(kBufferSize);
  bool singleOnly = false;
  std::vector<std::vector<size_t>> requests =
      delta::groupRequests(plan_, kRangesPerRequest, kCopyBetweenParts);
  for (size_t i = 0; i < requests.size(); ++i) {
    // Copied before the request, so the answer's parts follow one another closely.
    if (!hooks_.waitWhilePaused()) return fail(End::TransferFailed, "stopped: the launcher quits");
    if (!copyUntil(requests[i].front())) return fail(copyEnd(), reason_);
    std::vector<size_t> runs = requests[i];
    while (!runs.empty()) {
      const End end = request(singleOnly ? std::vector<size_t>{runs.front()} : runs, singleOnly);
      if (end != End::Written) return end;
      // An answer of the first range alone: the others follow one a request.
      const auto doneUpTo =
          std::find_if(runs.begin(), runs.end(), [&](size_t run) { return run >= next_; });
      runs.erase(runs.begin(), doneUpTo);
    }
  }
  if (!copyUntil(plan_.runs.size())) return fail(copyEnd(), reason_);
  if (!flushBuffer()) return fail(End::WholeFile, reason_);
  return End::Written;
}

namespace {

// Hands a multipart answer's parts to the rebuild, each checked against the run it must be.
struct PartSink : delta::MultipartReader::Handler {
  std::function<Result<void>(const delta::ContentRange&)> onPart;
  std::function<Result<void>(const char*, size_t)> onData;
  Result<void> part(const delta::ContentRange& range) override { return onPart(range); }
  Result<void> data(const char* bytes, size_t size) override { return onData(bytes, size); }
};

}  // namespace

BlockRebuild::End BlockRebuild::request(const std::vector<size_t>& runs, bool& singleOnly) {
  http::Request req;
  req.url = url_;
  req.identityEncoding = true;
  req.headers.emplace_back("Range", delta::rangeHeader(plan_, runs));
  auto opened = client_.open(req);
  if (!opened) return fail(End::TransferFailed, opened.error().message);
  std::unique_ptr<http::Response> response = std::move(*opened);
  const int status = response->status();
  if (status == 200 || status == 416)
    return fail(End::WholeFile, "answered " + std::to_string(status) + " to a Range request");
  if (status != 206) return fail(End::TransferFailed, "Bad HTTP CODE " + std::to_string(status));

  // What the answer must carry: these runs' bytes, in this order.
  size_t part = 0;        // of `runs`, the one being received
  uint64_t partLeft = 0;  // its bytes still to come
  uint64_t expected = 0;
  for (size_t run : runs) expected += plan_.runs[run].length;
  const uint64_t cap = expected + kPartOverhead * (runs.size() + 1);
  uint64_t taken = 0;
  sinkEnd_.reset();
  auto refuse = [&](End end, std::string why) -> Result<void> {
    sinkEnd_ = end;
    reason_ = why;
    return makeError(why);
  };
  auto beginPart = [&](const delta::ContentRange& range) -> Result<void> {
    if (part >= runs.size()) return refuse(End::WholeFile, "more parts than ranges asked for");
    const delta::Run& run = plan_.runs[runs[part]];
    if (range.first != run.offset || range.length != run.length)
      return refuse(End::WholeFile, "a part of other bytes than asked for");
    if (!copyUntil(runs[part])) return refuse(End::WholeFile, reason_);
    partLeft = run.length;
    return {};
  };
  auto partData = [&](const char* data, size_t size) -> Result<void> {
    if (size > partLeft) return refuse(End::WholeFile, "a part longer than asked for");
    if (!put(data, size, false)) return refuse(End::WholeFile, reason_);
    partLeft -= size;
    if (partLeft == 0) {
      ++next_;
      ++part;
    }
    return {};
  };

  std::optional<delta::MultipartReader> multipart;
  PartSink parts;
  parts.onPart = beginPart;
  parts.onData = partData;
  const std::optional<std::string> type = response->header("Content-Type");
  if (auto boundary = type ? delta::byterangesBoundary(*type) : std::nullopt) {
    multipart.emplace(*boundary);
  } else {
    const auto range = delta::parseContentRange(response->header("Content-Range").value_or(""));
    if (!range) return fail(End::WholeFile, "a 206 answer without Content-Range");
    // A server that answers several ranges with the first one alone is asked one at a time.
    if (runs.size() > 1) singleOnly = true;
    if (auto begun = beginPart(*range); !begun) return fail(*sinkEnd_, reason_);
  }
  const http::Sink sink = [&](const char* data, size_t size) -> Result<void> {
    if (hooks_.stopping()) return refuse(End::TransferFailed, "stopped: the launcher quits");
    taken += size;
    if (taken > cap) return refuse(End::WholeFile, "an answer longer than the ranges asked for");
    if (multipart) return multipart->feed(data, size, parts);
    return partData(data, size);
  };

  for (;;) {
    if (!hooks_.waitWhilePaused()) return fail(End::TransferFailed, "stopped: the launcher quits");
    inAnswer_ = true;
    const http::Block block = response->readBlock(kBlockSize, hooks_.blockTimeout, sink);
    inAnswer_ = false;
    if (block.n > 0) hooks_.received(static_cast<uint64_t>(block.n));
    switch (block.end) {
      case http::Block::End::Full:
        continue;
      case http::Block::End::Timeout:
        return fail(End::TransferFailed, "timeout");
      case http::Block::End::Error:
        if (sinkEnd_) return fail(*sinkEnd_, reason_);
        // The multipart reader's own refusals are the server's answer, not the transfer.
        if (multipart && !block.error.empty() && block.error.starts_with("multipart"))
          return fail(End::WholeFile, block.error);
        return fail(End::TransferFailed, block.error);
      case http::Block::End::EndOfStream:
        break;
    }
    break;
  }
  const size_t wanted = singleOnly && !multipart ? 1 : runs.size();
  if (part < wanted || (multipart && !multipart->complete()))
    return fail(End::WholeFile, "the answer ended before its ranges");
  return End::Written;
}

}  // namespace vm
