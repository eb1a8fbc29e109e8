// The signature trailer reader and the CMS check on any file content: the layout it reads
// always adds up to the file, and nothing but a well formed trailer gets as far as a publisher.
// The file lives in memory; the test publisher root is trusted so that signed seeds reach the
// end of the check.
#include <sys/mman.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "launcher/base/file.h"
#include "launcher/utils/posix/signature_trailer.h"
#include "tests/fuzz/fuzz_check.h"

using vm::fuzz::check;
namespace signature = vm::signature;

namespace {

int file = -1;
vm::file::File handle;  // owns `file`, as the signature code takes it
signature::TrustRoots roots;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  file = ::memfd_create("signed-file", MFD_CLOEXEC);
  check(file >= 0, "memfd_create failed");
  handle = vm::file::File(file);
  std::ifstream in(FUZZ_SIGNING_ROOT, std::ios::binary);
  check(bool(in), "cannot read the test publisher root");
  std::ostringstream text;
  text << in.rdbuf();
  roots.pem = {text.str()};
  roots.systemStore = false;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check(::ftruncate(file, 0) == 0, "ftruncate failed");
  check(::pwrite(file, data, size, 0) == static_cast<ssize_t>(size), "pwrite failed");
  auto layout = signature::readLayout(handle);
  if (layout) {
    const uint64_t trailer =
        layout->hasTrailer ? layout->signatureSize + signature::kFooterSize : 0;
    check(layout->contentSize + trailer == size, "the layout does not add up to the file");
    check(!layout->hasTrailer ||
              (layout->signatureSize > 0 && layout->signatureSize <= signature::kMaxSignatureSize),
          "a trailer of impossible length");
  }
  auto publisher = signature::verifyFile(handle, roots);
  if (publisher) {
    check(layout && layout->hasTrailer, "a publisher for a file without a trailer");
    check(!publisher->subjectDer.empty(), "a publisher without a subject");
  }
  return 0;
}
