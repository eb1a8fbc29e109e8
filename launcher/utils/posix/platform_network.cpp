// The device id: the hardware address of the first network adapter that has one.
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "launcher/utils/hardware_address.h"
#include "launcher/utils/platform.h"

namespace vm {

namespace {

struct Adapter {
  std::string name;
  size_t addressLength = 0;
};

// The adapter's current hardware address, asked again by its name; none when the adapter has
// gone or cannot be asked.
std::optional<std::string> lookUpByName(const Adapter& adapter) {
  if (adapter.name.empty() || adapter.name.size() >= IFNAMSIZ) return std::nullopt;
  const int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return std::nullopt;
  struct ifreq req {};
  std::memcpy(req.ifr_name, adapter.name.data(), adapter.name.size());
  const int rc = ::ioctl(sock, SIOCGIFHWADDR, &req);
  ::close(sock);
  if (rc != 0) return std::nullopt;
  const size_t length = std::min(adapter.addressLength, sizeof req.ifr_hwaddr.sa_data);
  return formatHardwareAddress(reinterpret_cast<const uint8_t*>(req.ifr_hwaddr.sa_data), length);
}

}  // namespace

std::string Platform::macAddress() {
  struct ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return std::string("getifaddrs: ") + std::strerror(errno);
  // Link-layer entries, one per adapter, in the order the system lists them.
  std::vector<Adapter> adapters;
  for (auto* it = list; it; it = it->ifa_next) {
    if (!it->ifa_addr || it->ifa_addr->sa_family != AF_PACKET || !it->ifa_name) continue;
    const auto* link = reinterpret_cast<const sockaddr_ll*>(it->ifa_addr);
    adapters.push_back({it->ifa_name, link->sll_halen});
  }
  ::freeifaddrs(list);
  for (const auto& adapter : adapters) {
    auto address = lookUpByName(adapter);
    if (address && !address->empty()) return *address;
  }
  return {};
}

}  // namespace vm
