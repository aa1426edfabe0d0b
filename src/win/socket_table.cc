// The socket table from the system's TCP and UDP tables, which name each
// socket's process.
#include <windows.h>

#include <iphlpapi.h>

#include <cstdint>
#include <vector>

#include "socket_rows.h"
#include "sockets.h"

namespace torv {
namespace {

// Winsock's address families, without Winsock's headers.
constexpr ULONG kAfInet = 2;
constexpr ULONG kAfInet6 = 23;

// One table's bytes, grown until it fits (sockets may open between the
// calls); false with the error code.
template <class Call>
bool ReadTable(Call&& call, std::vector<uint64_t>* buffer, DWORD* error) {
  // The first call may already fit, since the buffer comes in with its size. If the table outgrows
  // it eight times in a row, the caller gets false with ERROR_INSUFFICIENT_BUFFER.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer->size() * sizeof(uint64_t));
    *error = call(buffer->empty() ? nullptr : buffer->data(), &size);
    if (*error == NO_ERROR) return true;
    if (*error != ERROR_INSUFFICIENT_BUFFER) return false;
    // The call has put the needed byte count in size. The 64 extra words cover the division's
    // rounding and leave room for new sockets: 20000 bytes needed gives 2564 words, 20512 bytes.
    buffer->resize(size / sizeof(uint64_t) + 64);
  }
  return false;
}

}  // namespace

// Reads up to four tables in a fixed order, TCP before UDP and IPv4 before IPv6, and appends the
// matching rows of each to one list.
SocketTable CollectSockets(const SocketQuery& query) {
  SocketTable table;
  struct Source {
    SocketProtocol protocol;
    ULONG family;
    WindowsSocketTable rows;
  };
  const Source sources[] = {
      {kProtocolTcp, kAfInet, WindowsSocketTable::kTcp4},
      {kProtocolTcp, kAfInet6, WindowsSocketTable::kTcp6},
      {kProtocolUdp, kAfInet, WindowsSocketTable::kUdp4},
      {kProtocolUdp, kAfInet6, WindowsSocketTable::kUdp6},
  };
  // Shared by all the reads, so growth for one table serves the next. 2048 words are 16384 bytes,
  // room for 682 kTcp4 rows.
  std::vector<uint64_t> buffer(2048);
  for (const Source& source : sources) {
    if ((query.protocols & source.protocol) == 0) continue;
    // UDP rows carry no state, so a query for states leaves them out.
    if (source.protocol == kProtocolUdp && query.states != 0) continue;
    DWORD error = NO_ERROR;
    const bool read = source.protocol == kProtocolTcp
                          ? ReadTable(
                                [&](void* data, DWORD* size) {
                                  return GetExtendedTcpTable(data, size, FALSE, source.family,
                                                             TCP_TABLE_OWNER_PID_ALL, 0);
                                },
                                &buffer, &error)
                          : ReadTable(
                                [&](void* data, DWORD* size) {
                                  return GetExtendedUdpTable(data, size, FALSE, source.family,
                                                             UDP_TABLE_OWNER_PID, 0);
                                },
                                &buffer, &error);
    if (!read) {
      // No IPv6 on this machine: no such sockets.
      if (error == ERROR_NOT_SUPPORTED && source.family == kAfInet6) continue;
      table.error = static_cast<int32_t>(error);
      // All or nothing: rows of tables already read are dropped, so an error never comes with a
      // partial list.
      table.entries.clear();
      return table;
    }
    // The whole buffer is passed, not just the part written; the count at its head keeps leftovers
    // of an earlier table from being read as rows.
    ReadWindowsRows(reinterpret_cast<const uint8_t*>(buffer.data()),
                    buffer.size() * sizeof(uint64_t), source.rows, query, &table.entries);
  }
  return table;
}

}  // namespace torv
