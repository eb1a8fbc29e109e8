/*
 * Answers a page request in a fixed order: the method is checked, the file looked up, the range
 * resolved, and only then a body chosen. Each failing step returns early with its own status. File
 * bodies are views into the data that `files` handed out, so that data must outlive the response.
 */
#include "launcher/shell/page_response.h"

#include "launcher/net/byte_range.h"

namespace vm::shell {

std::string contentTypeOf(std::string_view path) {
  // The first suffix that matches wins. The dot belongs to the suffix, so "a.mjs" does not match
  // ".js". The comparison is case-sensitive: "a.PNG" gets the fallback type.
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".mp4", "video/mp4"},
      {".webm", "video/webm"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"}};
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return std::string(type);
  return "application/octet-stream";
}

PageResponse answerPageRequest(const PageFiles& files, std::string_view method,
                               std::string_view path, const std::string* range) {
  PageResponse res;
  if (method != "GET" && method != "HEAD") {
    res.status = 405;
    res.headers.emplace_back("Allow", "GET, HEAD");
    return res;
  }
  // The content type is later taken from `name`, not `path`, so "/" is served as HTML.
  const std::string_view name = path == "/" ? std::string_view("/index.html") : path;
  const PageFile* file = files(name);
  if (!file) {
    res.status = 404;
    res.contentType = "text/plain";
    res.body = "not found";
    return res;
  }
  const std::string_view data = file->data;
  const size_t size = data.size();
  // Set before the range is looked at, so 200, 206 and 416 all carry these headers. The assignment
  // replaces the whole list; Content-Range has to be appended after it.
  res.headers = {{"Accept-Ranges", "bytes"},
                 {"Cache-Control", "no-cache"},
                 {"X-Content-Type-Options", "nosniff"}};

  // One byte range is answered with 206, an unsatisfiable one (or a Range that cannot be read)
  // with 416; several ranges get the whole file, which a client must accept.
  const ByteRange part = range ? resolveRangeHeader(*range, size) : ByteRange{};
  if (part.status == 416) {
    res.status = 416;
    res.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return res;
  }
  res.contentType = contentTypeOf(name);
  if (part.status == 206) {
    res.status = 206;
    // The last position is inclusive, hence the -1: begin 100 and length 50 of a 1000-byte file
    // give "bytes 100-149/1000".
    res.headers.emplace_back("Content-Range", "bytes " + std::to_string(part.begin) + "-" +
                                                  std::to_string(part.begin + part.length - 1) +
                                                  "/" + std::to_string(size));
    res.body = data.substr(part.begin, part.length);
    return res;
  }
  res.body = data;
  return res;
}

}  // namespace vm::shell
