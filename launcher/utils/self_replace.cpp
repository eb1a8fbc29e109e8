#include "launcher/utils/self_replace.h"

#include <cstdio>
#include <random>

#include "launcher/base/file.h"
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

std::string randomSuffix() {
  std::random_device rd;
  const uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// Writes the staging file beside the target; answers its path.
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

std::string failed(const std::string& what, int result) {
  return what + ": " + detail::failureText(detail::failureCode(result));
}

std::string folderOf(const std::string& path) {
  const size_t cut = path.find_last_of(kSeparators);
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

}  // namespace

std::string asidePrefix(const std::string& target) {
  return besideTarget(target, ".old-");
}

std::string stagingPrefix(const std::string& target) {
  return besideTarget(target, ".new-");
}

Result<void> apply(const file::File& content, const std::string& target, const FileOps& ops) {
  auto st = file::status(target);
  if (!st) return st.error();
  if (st->kind != file::Kind::Regular) return makeError(target + ": not a regular file");
  // Permission bits only: a replaced file never inherits set-user-id or set-group-id.
  auto staging = writeStaging(content, target, st->permissions & 0777);
  if (!staging) return staging.error();

  // Set the old file aside. A hard link keeps the target in place until the new file replaces
  // it in one rename; where links are not supported (or, on Windows, would not help) the old
  // file is moved aside instead.
  std::string aside;
  bool movedAside = false;
  for (int attempt = 0;; ++attempt) {
    aside = asidePrefix(target) + randomSuffix();
    if (ops.link(target.c_str(), aside.c_str()) == 0) break;
    if (file::exists(aside)) {
      if (attempt < 8) continue;  // a name an earlier run left
      (void)file::removeFile(*staging);
      return makeError("set aside " + target + ": no free name beside it");
    }
    const int rc = ops.rename(target.c_str(), aside.c_str());
    if (rc == 0) {
      movedAside = true;
      break;
    }
    std::string message = failed("set aside " + target, rc);
    (void)file::removeFile(*staging);
    return makeError(message);
  }

  if (const int rc = ops.rename(staging->c_str(), target.c_str()); rc != 0) {
    std::string message = failed("replace " + target, rc);
    if (movedAside) {
      if (const int back = ops.rename(aside.c_str(), target.c_str()); back != 0)
        message += "; " + failed("restore failed, old file kept as " + aside, back);
    } else {
      (void)file::removeFile(aside);
    }
    (void)file::removeFile(*staging);
    return makeError(message);
  }
  // The swap has happened either way; a folder that cannot be flushed changes nothing. An old
  // file moved aside stays there while it runs; the next start removes it.
  (void)file::flushFolder(folderOf(target));
  return {};
}

}  // namespace vm::selfreplace
