#include "launcher/utils/file_copy.h"

#include <algorithm>
#include <memory>

#include "launcher/base/file.h"

namespace vm {

namespace {

Result<file::File> openTarget(const std::string& to) {
  auto out = file::openWrite(to, file::Create::TruncateNoLink);
  if (out) return out;
  // A link at the target would redirect the write elsewhere; put a plain file in its place.
  auto st = file::linkStatus(to);
  if (!st || st->kind != file::Kind::Link || !file::removeFile(to)) return out;
  return file::openWrite(to, file::Create::TruncateNoLink);
}

Result<void> copyWithTime(const std::string& from, const std::string& to, bool keepTime) {
  auto in = file::openRead(from);
  if (!in) return in.error();
  auto src = in->status();
  if (!src) return makeError("stat " + from + ": " + src.error().message);
  if (src->kind == file::Kind::Folder) return makeError("open " + from + ": is a folder");

  if (auto dst = file::status(to); dst && dst->sameFileAs(*src))
    return makeError("copy " + from + " to " + to + ": source and target are the same file");

  auto out = openTarget(to);
  if (!out) return out.error();

  // Sized to the file (within bounds) and left uninitialised: a tree copy of many small files
  // should not pay for clearing a large buffer each time.
  const size_t size = static_cast<size_t>(std::clamp<uint64_t>(src->size, 4096, 1 << 20));
  std::unique_ptr<char[]> buf(new char[size]);
  for (;;) {
    auto n = in->read(buf.get(), size);
    if (!n) return makeError("read " + from + ": " + n.error().message);
    if (*n == 0) break;
    if (auto r = out->writeAll(buf.get(), *n); !r)
      return makeError("write " + to + ": " + r.error().message);
  }
  if (keepTime) {
    if (auto r = out->setModified(src->modified); !r)
      return makeError("set time of " + to + ": " + r.error().message);
  }
  // Closed here so that a late write error (a network volume, a full disk) is seen.
  if (auto r = out->close(); !r) return makeError("close " + to + ": " + r.error().message);
  return {};
}

}  // namespace

Result<void> copyFile(const std::string& from, const std::string& to) {
  return copyWithTime(from, to, false);
}

Result<void> copyFileKeepingTime(const std::string& from, const std::string& to) {
  return copyWithTime(from, to, true);
}

}  // namespace vm
