// The device id: the hardware address of the first network adapter that has one.
#include <winsock2.h>
// After winsock2.h, which it needs.
#include <iphlpapi.h>

#include <memory>

#include "launcher/base/windows/system_error.h"
#include "launcher/utils/hardware_address.h"
#include "launcher/utils/platform.h"

namespace vm {

namespace {

// The system's adapter list, whatever the adapters' state.
struct AdapterList {
  std::unique_ptr<char[]> storage;
  const IP_ADAPTER_ADDRESSES* first = nullptr;
};

Result<AdapterList> listAdapters() {
  const ULONG flags = GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                      GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_INCLUDE_ALL_INTERFACES;
  ULONG size = 16 * 1024;
  // The list may grow between the call that sizes it and the one that fills it.
  for (int attempt = 0; attempt < 4; ++attempt) {
    AdapterList list;
    list.storage.reset(new char[size]);
    auto* head = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(list.storage.get());
    const ULONG rc = ::GetAdaptersAddresses(AF_UNSPEC, flags, nullptr, head, &size);
    if (rc == ERROR_SUCCESS) {
      list.first = head;
      return list;
    }
    if (rc == ERROR_NO_DATA) return list;
    if (rc != ERROR_BUFFER_OVERFLOW)
      return makeError("GetAdaptersAddresses: " + windowsErrorText(rc));
  }
  return makeError("GetAdaptersAddresses: the list keeps growing");
}

}  // namespace

std::string Platform::macAddress() {
  auto order = listAdapters();
  if (!order) return order.error().message;
  // Each adapter is looked up again by its name in a second reading of the list, so one that
  // went away in between is skipped.
  auto current = listAdapters();
  if (!current) return current.error().message;
  for (auto* a = order->first; a; a = a->Next) {
    if (!a->AdapterName) continue;
    for (auto* b = current->first; b; b = b->Next) {
      if (!b->AdapterName || std::string_view(a->AdapterName) != b->AdapterName) continue;
      const std::string address =
          formatHardwareAddress(b->PhysicalAddress, b->PhysicalAddressLength);
      if (!address.empty()) return address;
      break;
    }
  }
  return {};
}

}  // namespace vm
