/*
 * Feeds part of an open file to OpenSSL through a custom BIO and offers the exact reads and error
 * text that go with it. RangeBio hands its Source to the callbacks as BIO data; rangeRead advances
 * the offset there until it meets the end, and the file is read by position throughout.
 */
#include "launcher/utils/posix/signature_io.h"

#include <openssl/err.h>

#include <algorithm>

namespace vm::signature::detail {

namespace {

int rangeRead(BIO* bio, char* out, int len) {
  auto* s = static_cast<RangeBio::Source*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  if (len <= 0 || s->offset >= s->end) return 0;
  const size_t want =
      static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(len), s->end - s->offset));
  auto n = s->in->readAt(out, want, s->offset);
  if (!n || *n == 0) return -1;  // an error, or the file ended before the range did
  s->offset += *n;
  return static_cast<int>(*n);
}

long rangeCtrl(BIO* bio, int cmd, long, void*) {
  auto* s = static_cast<RangeBio::Source*>(BIO_get_data(bio));
  switch (cmd) {
    case BIO_CTRL_EOF:
      // Tells OpenSSL whether the range is used up, by the same test that makes rangeRead answer
      // 0.
      return s->offset >= s->end ? 1 : 0;
    case BIO_CTRL_FLUSH:
      return 1;
    default:
      return 0;
  }
}

int rangeCreate(BIO* bio) {
  // OpenSSL refuses to read from a BIO that is not marked initialised.
  BIO_set_init(bio, 1);
  return 1;
}

}  // namespace

RangeBio::RangeBio(const file::File& in, uint64_t offset, uint64_t end)
    : source_{&in, offset, end} {
  method_ = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "file range");
  if (!method_) return;
  BIO_meth_set_read(method_, rangeRead);
  BIO_meth_set_ctrl(method_, rangeCtrl);
  BIO_meth_set_create(method_, rangeCreate);
  bio_ = BIO_new(method_);
  // The BIO keeps a pointer into this object, so the object must stay at its address while the BIO
  // is in use; copying is deleted for that reason.
  if (bio_) BIO_set_data(bio_, &source_);
}

RangeBio::~RangeBio() {
  // The BIO goes first, since freeing it still consults its method table.
  if (bio_) BIO_free(bio_);
  if (method_) BIO_meth_free(method_);
}

Result<std::string> preadExact(const file::File& in, uint64_t offset, uint64_t size) {
  std::string out(static_cast<size_t>(size), '\0');
  auto n = in.readAt(out.data(), out.size(), offset);
  if (!n) return n.error();
  if (*n < out.size()) return makeError("read: file ended early");
  return out;
}

std::string opensslErrors(const std::string& fallback) {
  std::string text;
  const char* data = nullptr;
  int flags = 0;
  while (unsigned long e = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
    const char* reason = ERR_reason_error_string(e);
    if (!text.empty()) text += "; ";
    text += reason ? reason : "error " + std::to_string(ERR_GET_REASON(e));
    // The extra data is readable text only when the flag says so.
    if (data && (flags & ERR_TXT_STRING) && *data) text += std::string(" (") + data + ")";
  }
  return text.empty() ? fallback : text;
}

}  // namespace vm::signature::detail
