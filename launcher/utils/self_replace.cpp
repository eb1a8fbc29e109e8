#include "launcher/utils/self_replace.h"

#include <cstdio>
#include <random>

#include "launcher/utils/self_replace_parts.h"

namespace vm::selfreplace {

namespace {

#ifdef _WIN32
constexpr const char* kSeparators = "\\/";
#else
constexpr const char* kSeparators = "/";
#endif

// The hidden name beside `target`: its folder, a dot, its name, then `tag`.
std::string besideTarget(const std::string& target, const char* tag) {
  const size_t cut = target.find_last_of(kSeparators);
  const size_t nameStart = cut == std::string::npos ? 0 : cut + 1;
  return target.substr(0, nameStart) + "." + target.substr(nameStart) + tag;
}

Result<void> copyAll(const file::File& from, file::File& to) {
  std::string buf(256 * 1024, '\0');
  uint64_t offset = 0;
  for (;;) {
    auto n = from.readAt(buf.data(), buf.size(), offset);
    if (!n) return makeError("read new content: " + n.error().message);
    if (*n == 0) return {};
    offset += *n;
    if (auto r = to.writeAll(buf.data(), *n); !r)
      return makeError("write new content: " + r.error().message);
  }
}

}  // namespace

std::string asidePrefix(const std::string& target) {
  return besideTarget(target, ".old-");
}

std::string stagingPrefix(const std::string& target) {
  return besideTarget(target, ".new-");
}

namespace detail {

std::string randomSuffix() {
  std::random_device rd;
  const uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

Result<std::string> writeStaging(const file::File& content, const std::string& target,
                                 uint32_t permissions) {
  auto created = file::createUnique(stagingPrefix(target));
  if (!created) return created.error();
  file::File& out = created->file;
  const std::string& path = created->path;
  auto fail = [&](const std::string& what, const Error& e) -> Result<std::string> {
    (void)file::removeFile(path);
    return makeError(what.empty() ? e.message : what + ": " + e.message);
  };
  if (auto r = copyAll(content, out); !r) return fail("", r.error());
  if (auto r = out.setPermissions(permissions); !r) return fail("chmod", r.error());
  if (auto r = out.flush(); !r) return fail("flush new content", r.error());
  if (auto r = out.close(); !r) return fail("close new content", r.error());
  return path;
}

}  // namespace detail

}  // namespace vm::selfreplace
