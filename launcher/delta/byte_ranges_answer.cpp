#include "launcher/delta/byte_ranges_answer.h"

#include <charconv>

#include "launcher/base/text.h"

namespace vm::delta {

namespace {

// Part headers and delimiters above this are not a server's answer to ranges.
constexpr size_t kMaxPartHeader = 16 << 10;

bool readNumber(std::string_view& s, uint64_t& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || end == s.data()) return false;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  return true;
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<ContentRange> parseContentRange(std::string_view value) {
  value = trimBlanks(value);
  if (value.size() < 6 || !text::equalFoldASCII(value.substr(0, 6), "bytes ")) return {};
  value.remove_prefix(6);
  value = trimBlanks(value);
  uint64_t first = 0, last = 0, size = 0;
  if (!readNumber(value, first) || value.empty() || value.front() != '-') return {};
  value.remove_prefix(1);
  if (!readNumber(value, last) || value.empty() || value.front() != '/') return {};
  value.remove_prefix(1);
  // The complete length is not checked against the range: the caller knows the file's size,
  // and some servers write 0 there in the parts of a multipart answer.
  if (value != "*" && (!readNumber(value, size) || !value.empty())) return {};
  if (last < first || last == UINT64_MAX) return {};
  return ContentRange{first, last - first + 1};
}

std::optional<std::string> byterangesBoundary(std::string_view type) {
  const size_t semi = type.find(';');
  if (semi == std::string_view::npos ||
      !text::equalFoldASCII(trimBlanks(type.substr(0, semi)), "multipart/byteranges"))
    return {};
  std::string_view rest = type.substr(semi + 1);
  while (!rest.empty()) {
    const size_t next = rest.find(';');
    std::string_view param = trimBlanks(rest.substr(0, next));
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
    const size_t eq = param.find('=');
    if (eq == std::string_view::npos ||
        !text::equalFoldASCII(trimBlanks(param.substr(0, eq)), "boundary"))
      continue;
    std::string_view value = trimBlanks(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // RFC 2046: 1 to 70 characters.
    if (value.empty() || value.size() > 70) return {};
    return std::string(value);
  }
  return {};
}

Result<void> MultipartReader::feed(const char* bytes, size_t size, Handler& handler) {
  while (size > 0) {
    if (state_ == State::Done) return {};  // the epilogue means nothing
    if (state_ == State::Data) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(remaining_, size));
      if (auto r = handler.data(bytes, take); !r) return r;
      bytes += take;
      size -= take;
      remaining_ -= take;
      if (remaining_ == 0) state_ = State::Delimiter;
      continue;
    }
    // Text states take the bytes a few at a time at most up to the header's end, so no data
    // byte is ever held here.
    text_.append(bytes, 1);
    ++bytes;
    --size;
    if (text_.size() > kMaxPartHeader) return makeError("multipart: part header too long");
    auto moved = step(handler);
    if (!moved) return moved.error();
  }
  return {};
}

Result<bool> MultipartReader::step(Handler& handler) {
  if (state_ == State::Delimiter) {
    // "\r\n--boundary" after a part; the first may come without the line break.
    const std::string expected = (first_ ? "" : "\r\n") + delimiter_;
    std::string_view t = text_;
    if (first_ && t == "\r") return false;
    if (first_ && t.starts_with("\r\n")) t.remove_prefix(2);
    const size_t have = std::min(t.size(), expected.size());
    if (t.substr(0, have) != std::string_view(expected).substr(0, have))
      return makeError("multipart: expected the boundary");
    if (t.size() < expected.size() + 2) return false;
    std::string_view after = t.substr(expected.size());
    if (after.starts_with("--")) {
      if (first_) return makeError("multipart: no part");
      state_ = State::Done;
      text_.clear();
      return true;
    }
    // Blanks may follow the boundary before its line ends.
    while (!after.empty() && (after.front() == ' ' || after.front() == '\t'))
      after.remove_prefix(1);
    if (after.empty() || after == "\r") return false;
    if (!after.starts_with("\r\n")) return makeError("multipart: bad boundary line");
    first_ = false;
    state_ = State::Headers;
    text_.clear();
    return true;
  }
  // Headers: up to the empty line.
  if (!text_.ends_with("\r\n\r\n")) {
    if (text_ == "\r\n") return makeError("multipart: part without Content-Range");
    return false;
  }
  std::optional<ContentRange> range;
  std::string_view lines = text_;
  while (!lines.empty()) {
    const size_t end = lines.find("\r\n");
    const std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end + 2);
    if (line.empty()) break;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return makeError("multipart: bad part header");
    if (text::equalFoldASCII(trimBlanks(line.substr(0, colon)), "Content-Range")) {
      range = parseContentRange(line.substr(colon + 1));
      if (!range) return makeError("multipart: bad Content-Range");
    }
  }
  if (!range) return makeError("multipart: part without Content-Range");
  if (auto r = handler.part(*range); !r) return r.error();
  text_.clear();
  remaining_ = range->length;
  state_ = State::Data;
  return true;
}

}  // namespace vm::delta
