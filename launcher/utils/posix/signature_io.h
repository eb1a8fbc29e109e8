#pragma once
// What the signature reader and writer share: a BIO that reads one byte range of an open file
// by position, exact positioned reads, and the text of OpenSSL's error queue.
#include <openssl/bio.h>

#include <cstdint>
#include <memory>
#include <string>

#include "launcher/base/file.h"
#include "launcher/base/result.h"

namespace vm::signature::detail {

// A read-only BIO over [offset, end) of the open file. A read error or a file that ends early makes
// the BIO fail its read, so a digest over it can never cover fewer bytes than asked.
class RangeBio {
 public:
  RangeBio(const file::File& in, uint64_t offset, uint64_t end);
  ~RangeBio();
  RangeBio(const RangeBio&) = delete;
  RangeBio& operator=(const RangeBio&) = delete;
  BIO* get() const { return bio_; }
  bool ok() const { return bio_ != nullptr; }

  struct Source {
    const file::File* in;
    uint64_t offset;
    uint64_t end;
  };

 private:
  BIO_METHOD* method_ = nullptr;
  BIO* bio_ = nullptr;
  Source source_;
};

// Reads exactly `size` bytes at `offset`.
Result<std::string> preadExact(const file::File& in, uint64_t offset, uint64_t size);

// The pending OpenSSL errors as one line (and clears them); `fallback` when there are none.
std::string opensslErrors(const std::string& fallback);

}  // namespace vm::signature::detail
