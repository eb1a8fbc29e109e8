#pragma once
// Which addresses count as the launcher's own page: its one origin (the asset server's, the
// web view's virtual host) and nothing else.
#include <string>
#include <string_view>

namespace vm::shell {

// "scheme://host:port" of an absolute http(s) address, scheme and host in lower case; "" when
// the address has another scheme, no host, or user information (which could disguise a host).
std::string originOf(std::string_view uri);

// True when uri belongs to origin (as AssetServer::origin() gives it).
bool isOwnAddress(std::string_view uri, std::string_view origin);

}  // namespace vm::shell
