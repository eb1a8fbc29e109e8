// The parts of the file layer that are the same on every system: built on its own operations.
#include "launcher/base/file.h"

namespace vm::file {

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();
    native_ = other.release();
  }
  return *this;
}

Result<std::string> readWhole(const std::string& path, size_t maxBytes) {
  auto opened = openRead(path);
  if (!opened) return opened.error();
  std::string out;
  // One buffer of the file's size with a little room after it, so that a large file is never
  // held twice while the buffer grows, and a parser that reads past the end of its input can
  // use it as it is.
  if (auto st = opened->status(); st && st->size <= maxBytes)
    out.reserve(static_cast<size_t>(st->size) + kReadWholeSlack);
  char buf[65536];
  for (;;) {
    auto n = opened->read(buf, sizeof buf);
    if (!n) return makeError("read " + path + ": " + n.error().message);
    if (*n == 0) break;
    if (out.size() + *n > maxBytes) return makeError("read " + path + ": file too large");
    out.append(buf, *n);
  }
  return out;
}

Result<void> replaceAtomically(const std::string& path, std::string_view content) {
  return replaceAtomically(path, [&](File& f) { return f.writeAll(content); });
}

Result<void> replaceAtomically(const std::string& path,
                               const std::function<Result<void>(File&)>& write) {
  const std::string tmp = temporaryNameFor(path);
  // A leftover of an earlier process with the same number is ours to replace; anything else
  // at that name (a planted link) is removed, never written through.
  (void)removeFile(tmp);
  auto opened = openWrite(tmp, Create::Exclusive);
  if (!opened) return opened.error();
  auto fail = [&](const std::string& what, const Error& e) -> Result<void> {
    (void)opened->close();
    (void)removeFile(tmp);
    return wrapError(what + " " + tmp, e);
  };
  if (auto r = write(*opened); !r) return fail("write", r.error());
  if (auto r = opened->flush(); !r) return fail("flush", r.error());
  if (auto r = opened->close(); !r) return fail("close", r.error());
  if (auto r = rename(tmp, path); !r) return fail("rename", r.error());
  // Flush the folder so the rename itself survives a power cut.
  (void)flushFolder(parentFolder(path));
  return {};
}

}  // namespace vm::file
