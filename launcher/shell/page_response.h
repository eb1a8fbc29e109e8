#pragma once
// The answer to one request for a page file, whichever way the request came (the asset
// server's HTTP, a web view's resource request): status, headers and the bytes to send.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "launcher/shell/shell.h"

namespace vm::shell {

struct PageResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type not among them
  std::string contentType;                                   // "" when the answer has no body
  std::string_view body;  // the file's own bytes (or a static text), never a copy
};

// GET or HEAD of `path` ("/" is "/index.html"): 200 with the file, 206 or 416 for a Range
// header (`range`, null when the request has none), 404 for a path without a file, 405 for
// another method. A HEAD's body is the GET's; the caller sends none.
PageResponse answerPageRequest(const PageFiles& files, std::string_view method,
                               std::string_view path, const std::string* range);

// Content type by file name.
std::string contentTypeOf(std::string_view path);

}  // namespace vm::shell
