// The online information decoder on any body: it answers a document or an error, and a document
// it answers is written (as the page receives it) so that it decodes back the same.
#include "launcher/app/notice_document.h"
#include "tests/fuzz/fuzz_check.h"

using vm::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto document = vm::decodeNoticeDocument(vm::fuzz::textOf(data, size));
  if (!document) return 0;
  const std::string written = vm::json::write(*document);
  auto back = vm::decodeNoticeDocument(written);
  check(back.ok(), "the written document does not decode");
  check(vm::json::write(*back) == written, "the written document decodes differently");
  return 0;
}
