#include "launcher/net/http_message.h"

#include <algorithm>
#include <cctype>

#include "launcher/base/text.h"
#include "launcher/net/url_escape.h"

namespace vm::shell {

namespace {

constexpr size_t kMaxChunkLine = 1024;
constexpr size_t kMaxTrailer = 8 << 10;

bool isTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Takes one line off the front of `rest`, without its line end; false when none is left.
bool nextLine(std::string_view& rest, std::string_view& line) {
  const size_t nl = rest.find('\n');
  if (nl == std::string_view::npos) return false;
  line = rest.substr(0, nl);
  if (line.ends_with('\r')) line.remove_suffix(1);
  rest.remove_prefix(nl + 1);
  return true;
}

// Whether a comma-separated header value holds `token`, in any letter case.
bool listHas(const std::string* value, std::string_view token) {
  if (!value) return false;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const size_t comma = rest.find(',');
    if (text::equalFoldASCII(trimBlanks(rest.substr(0, comma)), token)) return true;
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return false;
}

void readQuery(std::string_view query, HeaderList& out) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    out.emplace_back(http::percentDecode(pair.substr(0, eq), true),
                     eq == std::string_view::npos ? std::string()
                                                  : http::percentDecode(pair.substr(eq + 1), true));
  }
}

// The request's body framing from its headers; a refusal status when they cannot be trusted.
int readFraming(HttpRequest& req) {
  const std::string* encoding = req.header("Transfer-Encoding");
  const size_t lengths = req.headerCount("Content-Length");
  if (encoding) {
    // Any other coding, or a length beside the chunks, is a body this server cannot frame.
    if (req.headerCount("Transfer-Encoding") > 1 || !text::equalFoldASCII(*encoding, "chunked"))
      return 501;
    if (lengths > 0 || req.http10) return 400;
    req.chunked = true;
    return 0;
  }
  if (lengths == 0) return 0;
  const std::string& length = *req.header("Content-Length");
  if (lengths > 1 || length.empty() || length.size() > 18 ||
      !std::all_of(length.begin(), length.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 400;
  req.bodyLength = std::stoull(length);
  return 0;
}

}  // namespace

const std::string* HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (text::equalFoldASCII(k, name)) return &v;
  return nullptr;
}

size_t HttpRequest::headerCount(std::string_view name) const {
  return static_cast<size_t>(std::count_if(headers.begin(), headers.end(), [&](const auto& h) {
    return text::equalFoldASCII(h.first, name);
  }));
}

const std::string* HttpRequest::param(std::string_view name) const {
  for (const auto& [k, v] : query)
    if (k == name) return &v;
  return nullptr;
}

bool HttpRequest::wantsClose() const {
  const std::string* connection = header("Connection");
  return listHas(connection, "close") || (http10 && !listHas(connection, "keep-alive"));
}

size_t headEnd(std::string_view bytes) {
  for (size_t nl = bytes.find('\n'); nl != std::string_view::npos; nl = bytes.find('\n', nl + 1)) {
    if (nl + 1 < bytes.size() && bytes[nl + 1] == '\n') return nl + 2;
    if (nl + 2 < bytes.size() && bytes[nl + 1] == '\r' && bytes[nl + 2] == '\n') return nl + 3;
  }
  return std::string_view::npos;
}

ParsedHead parseHead(std::string_view head) {
  ParsedHead out;
  HttpRequest& req = out.request;
  std::string_view rest = head, line;
  if (!nextLine(rest, line)) return {400, {}};

  const size_t sp1 = line.find(' ');
  const size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
    return {400, {}};
  const std::string_view method = line.substr(0, sp1);
  const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  const std::string_view version = line.substr(sp2 + 1);
  if (!isToken(method) || !target.starts_with('/') ||
      std::any_of(target.begin(), target.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; }))
    return {400, {}};
  if (version != "HTTP/1.1" && version != "HTTP/1.0")
    return {version.starts_with("HTTP/") ? 505 : 400, {}};
  req.method = method;
  req.target = target;
  req.http10 = version == "HTTP/1.0";
  const size_t q = target.find('?');
  req.path = http::percentDecode(target.substr(0, q), false);
  if (q != std::string_view::npos) readQuery(target.substr(q + 1), req.query);

  while (nextLine(rest, line) && !line.empty()) {
    const size_t colon = line.find(':');
    // A folded line, a name with blanks or a control byte in a value: not a head to guess at.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return {400, {}};
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    if (std::any_of(value.begin(), value.end(), [](char c) {
          return (static_cast<unsigned char>(c) < ' ' && c != '\t') || c == 0x7f;
        }))
      return {400, {}};
    req.headers.emplace_back(line.substr(0, colon), value);
  }
  out.refusal = readFraming(req);
  return out;
}

BodyReader::BodyReader(const HttpRequest& head, size_t limit)
    : chunked_(head.chunked), remaining_(head.chunked ? 0 : head.bodyLength), limit_(limit) {}

BodyReader::State BodyReader::take(std::string& in, std::string& body) {
  if (chunked_) return takeChunked(in, body);
  if (remaining_ > limit_ - std::min(limit_, body.size())) return State::TooLarge;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, in.size()));
  body.append(in, 0, n);
  in.erase(0, n);
  remaining_ -= n;
  return remaining_ == 0 ? State::Done : State::More;
}

BodyReader::State BodyReader::takeChunked(std::string& in, std::string& body) {
  for (;;) {
    switch (part_) {
      case Part::Size: {
        // The line's length counts whether or not its end has come yet.
        const size_t nl = in.find('\n');
        if (std::min(nl, in.size()) > kMaxChunkLine) return State::Bad;
        if (nl == std::string::npos) return State::More;
        std::string_view size = std::string_view(in).substr(0, nl);
        if (size.ends_with('\r')) size.remove_suffix(1);
        size = trimBlanks(size.substr(0, size.find(';')));  // extensions are ignored
        if (size.empty() || size.size() > 15 || !std::all_of(size.begin(), size.end(), [](char c) {
              return std::isxdigit(static_cast<unsigned char>(c)) != 0;
            }))
          return State::Bad;
        remaining_ = std::stoull(std::string(size), nullptr, 16);
        in.erase(0, nl + 1);
        if (remaining_ == 0) {
          part_ = Part::Trailer;
          break;
        }
        // Refused on the chunk's announced size, before its bytes are taken.
        if (remaining_ > limit_ - body.size()) return State::TooLarge;
        part_ = Part::Data;
        break;
      }
      case Part::Data: {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(remaining_, in.size()));
        body.append(in, 0, n);
        in.erase(0, n);
        remaining_ -= n;
        if (remaining_ > 0) return State::More;
        part_ = Part::DataEnd;
        break;
      }
      case Part::DataEnd: {
        const size_t eol = in.starts_with("\r\n") ? 2 : in.starts_with('\n') ? 1 : 0;
        if (eol == 0) return (in.empty() || in == "\r") ? State::More : State::Bad;
        in.erase(0, eol);
        part_ = Part::Size;
        break;
      }
      case Part::Trailer: {
        const size_t nl = in.find('\n');
        if (nl == std::string::npos)
          return trailerBytes_ + in.size() > kMaxTrailer ? State::Bad : State::More;
        const bool last = nl == 0 || (nl == 1 && in[0] == '\r');
        trailerBytes_ += nl + 1;
        in.erase(0, nl + 1);
        if (trailerBytes_ > kMaxTrailer) return State::Bad;
        if (last) part_ = Part::Done;
        break;
      }
      case Part::Done:
        return State::Done;
    }
  }
}

void HttpResponse::setHeader(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
}

void HttpResponse::setContent(std::string content, std::string type) {
  body = std::move(content);
  setHeader("Content-Type", std::move(type));
}

void HttpResponse::setSharedContent(std::string_view content, std::string type) {
  sharedBody = content;
  setHeader("Content-Type", std::move(type));
}

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 421:
      return "Misdirected Request";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Status";
  }
}

std::string encodeHead(const HttpResponse& response, bool close) {
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " ";
  out += reasonPhrase(response.status);
  out += "\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  if (response.stream)
    out += "Transfer-Encoding: chunked\r\n";
  else
    out += "Content-Length: " + std::to_string(response.content().size()) + "\r\n";
  if (close) out += "Connection: close\r\n";
  out += "\r\n";
  return out;
}

std::string encodeRefusal(int status) {
  HttpResponse response;
  response.status = status;
  response.setContent(std::string(reasonPhrase(status)) + "\n", "text/plain; charset=utf-8");
  return encodeHead(response, true) + response.body;
}

}  // namespace vm::shell
