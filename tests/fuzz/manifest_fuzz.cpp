// The manifest reader on any text: a manifest it accepts names only files below the game
// folder, and reads back the same from its own encoding; the compact scan and the strict
// reader agree (a space after the first brace sends the same text to the strict reader), and
// so does a stream fed the text in pieces.
#include "launcher/app/manifest.h"
#include "launcher/app/manifest_stream.h"
#include "tests/fuzz/fuzz_check.h"

using vm::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(vm::fuzz::textOf(data, size));
  auto manifest = vm::readManifest(text);
  if (text.starts_with('{')) {
    auto spaced = vm::readManifest("{ " + text.substr(1));
    check(spaced.ok() == manifest.ok(), "the compact scan and the strict reader disagree");
    if (manifest)
      check(vm::encodeManifest(*spaced) == vm::encodeManifest(*manifest),
            "the compact scan reads other entries than the strict reader");
  }
  {
    // Pieces of a size the text's first byte picks, so cuts fall everywhere across runs.
    const size_t step = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 97;
    vm::ManifestStream stream(text.size());
    for (size_t at = 0; at < text.size(); at += step)
      check(stream.feed(std::string_view(text).substr(at, step)).ok(), "a piece was refused");
    auto streamed = stream.finish();
    check(streamed.ok() == manifest.ok(), "the stream and the whole text disagree");
    if (manifest && streamed)
      check(vm::encodeManifest(streamed->toManifest()) == vm::encodeManifest(*manifest),
            "the stream reads other entries than the whole text");
  }
  if (!manifest) return 0;
  for (const auto& asset : manifest->Paks) {
    check(vm::isSafeEntryName(asset.Name), "an unsafe entry name was accepted");
    const std::string path = vm::gameFilePath("/data", asset.Name);
    check(path.starts_with("/data/game/") && path.size() > 11, "an entry outside the game folder");
    check(path.find("/../") == std::string::npos && !path.ends_with("/.."),
          "an entry path climbs up");
  }
  const std::string encoded = vm::encodeManifest(*manifest);
  auto again = vm::readManifest(encoded);
  check(again.ok(), "an encoded manifest does not read back");
  check(vm::encodeManifest(*again) == encoded, "an encoded manifest reads back differently");
  return 0;
}
