// The manifest reader on any text: a manifest it accepts names only files below the game
// folder, and reads back the same from its own encoding; the compact scan and the strict
// reader agree (a space after the first brace sends the same text to the strict reader), and
// so does a stream fed the text in pieces.
#include "launcher/manifest/data_folder.h"
#include "launcher/manifest/format.h"
#include "launcher/manifest/read.h"
#include "tests/fuzz/fuzz_check.h"

using vm::fuzz::check;

namespace {

// The text fed to a stream in pieces of `step` bytes.
vm::Result<vm::ManifestListing> readPieces(std::string_view text, size_t step) {
  vm::ManifestStream stream(text.size());
  for (size_t at = 0; at < text.size(); at += step)
    check(stream.feed(text.substr(at, step)).ok(), "a piece was refused");
  return stream.finish();
}

std::string encode(const vm::ManifestListing& m) {
  std::string text;
  (void)vm::writeManifest(
      m.Version, m.PathOffset, m.Paks.size(), [&](size_t i) { return m.Paks[i]; },
      [&](std::string_view piece) -> vm::Result<void> {
        text.append(piece);
        return {};
      });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(vm::fuzz::textOf(data, size));
  auto manifest = readPieces(text, text.size() + 1);
  if (text.starts_with('{')) {
    auto spaced = readPieces("{ " + text.substr(1), text.size() + 2);
    check(spaced.ok() == manifest.ok(), "the compact scan and the strict reader disagree");
    if (manifest)
      check(encode(*spaced) == encode(*manifest),
            "the compact scan reads other entries than the strict reader");
  }
  {
    // Pieces of a size the text's first byte picks, so cuts fall everywhere across runs.
    const size_t step = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 97;
    auto streamed = readPieces(text, step);
    check(streamed.ok() == manifest.ok(), "the stream and the whole text disagree");
    if (manifest && streamed)
      check(encode(*streamed) == encode(*manifest),
            "the stream reads other entries than the whole text");
  }
  if (!manifest) return 0;
  for (const auto& asset : manifest->Paks) {
    check(vm::isSafeEntryName(asset.Name), "an unsafe entry name was accepted");
    const std::string path = vm::DataFolder("/data").gameFile(asset.Name);
    check(path.starts_with("/data/game/") && path.size() > 11, "an entry outside the game folder");
    check(path.find("/../") == std::string::npos && !path.ends_with("/.."),
          "an entry path climbs up");
  }
  const std::string encoded = encode(*manifest);
  auto again = readPieces(encoded, encoded.size() + 1);
  check(again.ok(), "an encoded manifest does not read back");
  check(encode(*again) == encoded, "an encoded manifest reads back differently");
  return 0;
}
