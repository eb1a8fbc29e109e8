// The start of one try of one file: the whole file from its first byte, or the rest of it after
// the bytes a try or run before this one left, when the server still has that version.
#include "launcher/app/game_update.h"
#include "launcher/app/partial_download.h"
#include "launcher/net/http_client.h"

namespace vm {

namespace {

// Opens the file to go on after `partial` and reads its bytes once for their CRC-32; anything
// past them (a try that wrote on after the record) is cut off.
Result<void> continueFile(const std::string& path, const PartialFile& partial,
                          TransferStart& transfer) {
  auto opened = file::openWrite(path, file::Create::ReadWriteNoLink);
  if (!opened) return opened.error();
  auto crc = crcOfFront(*opened, partial.have);
  if (!crc) return crc.error();
  if (auto cut = opened->truncate(partial.have); !cut) return cut.error();
  transfer.target = std::move(*opened);
  transfer.offset = partial.have;
  transfer.crc = *crc;
  return {};
}

}  // namespace

bool GameUpdate::openTransfer(http::Client& client, PartialRecord& partials, const std::string& url,
                              const std::string& path, const ManifestEntry& entry,
                              TransferStart& transfer) {
  std::optional<PartialFile> partial = partials.offer(entry, path);
  for (;;) {
    http::Request request;
    request.url = url;
    if (partial) askForRest(request, *partial);
    auto opened = client.open(request);
    if (!opened) {
      log("download", url, opened.error().message);
      return false;
    }
    std::unique_ptr<http::Response> response = std::move(*opened);
    const int status = response->status();
    if (partial) {
      std::string whole;  // why the whole file is fetched after all
      if (continuesPartial(*response, *partial, entry.SizeInBytes)) {
        auto kept = continueFile(path, *partial, transfer);
        if (kept) {
          log("download", path, "resume at", partial->have);
          transfer.response = std::move(response);
          return true;
        }
        whole = kept.error().message;
      } else if (status == 200 || status == 206 || status == 416) {
        whole = "answer " + std::to_string(status) + " to the range";
      }
      if (!whole.empty()) log("download", path, "whole file:", whole);
      partial.reset();
      // The whole body of a 200 serves; any other answer to the range is asked again without.
      if (status != 200 && !whole.empty()) continue;
    }
    if (status != 200) {
      log("download", url, "Bad HTTP CODE", status);
      return false;
    }
    auto created = file::openWrite(path, file::Create::Truncate);
    if (!created) {
      log("download", url, "open", created.error().message);
      return false;
    }
    partials.begin(entry, validatorOf(*response));
    transfer.response = std::move(response);
    transfer.target = std::move(*created);
    transfer.offset = 0;
    transfer.crc = 0;
    return true;
  }
}

}  // namespace vm
