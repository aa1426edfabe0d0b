// libFuzzer target: the socket table's parsers on arbitrary bytes: a
// sock_diag datagram (TCP and UDP), /proc/net lines, each of Windows's
// tables, a macOS socket record and a descriptor's link text. Every entry
// they give has a family of 4 or 6 and an address text that fits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "sock_diag.h"
#include "socket_records.h"
#include "socket_rows.h"
#include "sockets.h"

namespace {

void CheckEntry(const torv::SocketEntry& entry) {
  if (entry.family != 4 && entry.family != 6) abort();
  char text[torv::kAddressTextCapacity];
  for (const uint8_t* address : {entry.local, entry.remote}) {
    const size_t length = torv::FormatAddress(entry.family, address, text);
    if (length >= sizeof text || strlen(text) != length) abort();
  }
  if (torv::TcpStateName(entry.state) == nullptr && entry.state != torv::TcpState::kNone) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<torv::SocketEntry> entries;
  torv::SocketQuery any;
  int error = 0;
  for (torv::SocketProtocol protocol : {torv::kProtocolTcp, torv::kProtocolUdp})
    torv::ParseDiagAnswer(data, size, protocol, any, &entries, &error);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    for (uint8_t family : {4, 6})
      if (auto entry =
              torv::ParseProcNetLine(text.substr(at, end - at), torv::kProtocolTcp, family))
        entries.push_back(*entry);
    at = end + 1;
  }
  using T = torv::WindowsSocketTable;
  for (T table : {T::kTcp4, T::kTcp6, T::kUdp4, T::kUdp6})
    torv::ReadWindowsRows(data, size, table, any, &entries);
  uint64_t handle = 0;
  if (auto entry = torv::SocketFromRecord(data, size, &handle)) entries.push_back(*entry);
  torv::SocketInode(text);
  for (const torv::SocketEntry& entry : entries) CheckEntry(entry);
  return 0;
}
