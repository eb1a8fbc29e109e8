// What the raw connections build on the system's calls: reading answers, ending a
// connection, the range of ephemeral ports.
#include <sstream>
#include <string>

#include "raw_sockets.h"
#include "test_support.h"

namespace vm::test {

bool RawConnection::waitReadable(std::chrono::milliseconds limit) const {
  std::vector<net::Watch> watched{{fd_}};
  return net::waitReady(watched, limit) && watched[0].ready;
}

int RawConnection::readStatusLine() const {
  // The limit of 64 characters ends the loop on a peer that never sends a line end.
  std::string line;
  char c;
  while (line.size() < 64 && !line.ends_with("\r\n") && receive(&c, 1) == 1) line += c;
  // Twelve characters are the 9 of the prefix and three digits: "HTTP/1.1 204 No Content" gives
  // 204.
  if (!line.starts_with("HTTP/1.1 ") || line.size() < 12) return 0;
  return std::stoi(line.substr(9, 3));
}

std::string RawConnection::readAnswer() const {
  std::string answer;
  char c;
  while (!answer.ends_with("\r\n\r\n") && answer.size() < 65536 && receive(&c, 1) == 1) answer += c;
  if (!answer.ends_with("\r\n\r\n")) return {};
  size_t length = 0;
  if (const size_t at = answer.find("Content-Length: "); at != std::string::npos)
    length = std::stoul(answer.substr(at + 16));
  std::string body(length, '\0');
  size_t got = 0;
  while (got < length) {
    net::acknowledgeNow(fd_);  // a server with a full send buffer waits for it
    const long n = receive(body.data() + got, length - got);
    if (n <= 0) return {};
    got += static_cast<size_t>(n);
  }
  return answer + body;
}

int lowestEphemeralPort() {
  std::istringstream range(readFile(ephemeralRangeFile()));
  int low = 49152;  // where Windows' range starts unless changed
  // "32768 60999" gives 32768; an empty text leaves the default in place.
  range >> low;
  return low;
}

void RawConnection::shutDown() const {
  // The descriptor stays open until `close`, so its number cannot be reused under a thread still
  // reading.
  if (ok()) net::shutDown(fd_, true);
}

}  // namespace vm::test
