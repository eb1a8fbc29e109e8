#include "launcher/app/folder_paths.h"

#include <filesystem>
#include <system_error>

#include "launcher/base/file.h"
#include "launcher/base/path.h"

namespace vm::folders {

namespace fs = std::filesystem;

namespace {

fs::path lexical(const fs::path& p) {
  std::error_code ec;
  fs::path out = p.is_absolute() ? p : fs::absolute(p, ec);
  if (ec) out = p;
  out = out.lexically_normal();
  if (!out.has_filename() && out != out.root_path()) out = out.parent_path();
  return out;
}

fs::path resolved(const fs::path& p) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(p, ec);
  return lexical(ec ? p : out);
}

}  // namespace

bool sameFolder(const std::string& a, const std::string& b) {
  if (lexical(path::fromUtf8(a)) == lexical(path::fromUtf8(b))) return true;
  auto sa = file::status(a), sb = file::status(b);
  return sa && sb && sa->sameFileAs(*sb);
}

bool isWithin(const std::string& inner, const std::string& outer) {
  const fs::path in = resolved(path::fromUtf8(inner)), out = resolved(path::fromUtf8(outer));
  auto i = in.begin();
  for (auto o = out.begin(); o != out.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator's empty part
    if (i == in.end() || *i != *o) return false;
  }
  return true;
}

std::string nearestExisting(const std::string& folder) {
  if (folder.empty()) return {};
  for (fs::path p = lexical(path::fromUtf8(folder)); !p.empty(); p = p.parent_path()) {
    std::error_code ec;
    if (fs::is_directory(p, ec)) return path::toUtf8(p);
    if (p.parent_path() == p) break;
  }
  return {};
}

}  // namespace vm::folders
