/*
 * Turns the raw bytes of one Windows socket table into socket entries, without calling the system.
 * ReadWindowsRows bounds the row count by the bytes at hand, decodes each row at the offsets its
 * table kind prescribes, then appends the rows that pass the query. The helpers read unaligned
 * numbers, network-order ports and state codes. Nothing is kept between calls.
 */
#include "socket_rows.h"

#include <algorithm>
#include <cstring>

namespace torv {
namespace {

uint32_t Dword(const uint8_t* at) {
  uint32_t value;
  memcpy(&value, at, sizeof value);
  return value;
}

// A port DWORD: the port in network order in its first two bytes.
uint16_t Port(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

// MIB_TCP_STATE.
TcpState StateOf(uint32_t state) {
  // Indexed by the state number, which starts at 1, so slot 0 only fills the gap: 2 gives kListen,
  // 5 kEstablished. Numbers past the end, such as 12 (a deleted control block), count as kClose.
  static constexpr TcpState kStates[] = {
      TcpState::kClose,       TcpState::kClose,       TcpState::kListen,   TcpState::kSynSent,
      TcpState::kSynReceived, TcpState::kEstablished, TcpState::kFinWait1, TcpState::kFinWait2,
      TcpState::kCloseWait,   TcpState::kClosing,     TcpState::kLastAck,  TcpState::kTimeWait,
  };
  return state < sizeof kStates / sizeof kStates[0] ? kStates[state] : TcpState::kClose;
}

}  // namespace

size_t WindowsRowSize(WindowsSocketTable table) {
  switch (table) {
    case WindowsSocketTable::kTcp4:
      return 24;
    case WindowsSocketTable::kTcp6:
      return 56;
    case WindowsSocketTable::kUdp4:
      return 12;
    case WindowsSocketTable::kUdp6:
      return 28;
  }
  // ReadWindowsRows divides by this size, so a new table kind needs its own case above.
  return 0;
}

void ReadWindowsRows(const uint8_t* data, size_t size, WindowsSocketTable table,
                     const SocketQuery& query, std::vector<SocketEntry>* entries) {
  if (size < 4) return;
  const size_t rowSize = WindowsRowSize(table);
  // The stored count is not relied on alone: 100 bytes of kTcp4 hold (100 - 4) / 24 = 4 rows, even
  // if the count says 1000. A row cut short is dropped.
  const size_t count = std::min<size_t>(Dword(data), (size - 4) / rowSize);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* row = data + 4 + i * rowSize;
    // Fresh for each row: the kTcp4 case sets neither protocol nor family and keeps the defaults.
    SocketEntry entry;
    uint32_t pid = 0;
    switch (table) {
      case WindowsSocketTable::kTcp4:
        // dwState, dwLocalAddr, dwLocalPort, dwRemoteAddr, dwRemotePort, dwOwningPid
        entry.state = StateOf(Dword(row));
        memcpy(entry.local, row + 4, 4);
        entry.localPort = Port(row + 8);
        memcpy(entry.remote, row + 12, 4);
        entry.remotePort = Port(row + 16);
        pid = Dword(row + 20);
        break;
      case WindowsSocketTable::kTcp6:
        // ucLocalAddr[16], dwLocalScopeId, dwLocalPort, ucRemoteAddr[16],
        // dwRemoteScopeId, dwRemotePort, dwState, dwOwningPid
        entry.family = 6;
        memcpy(entry.local, row, 16);
        entry.localPort = Port(row + 20);
        memcpy(entry.remote, row + 24, 16);
        entry.remotePort = Port(row + 44);
        entry.state = StateOf(Dword(row + 48));
        pid = Dword(row + 52);
        break;
      case WindowsSocketTable::kUdp4:
        // dwLocalAddr, dwLocalPort, dwOwningPid
        entry.protocol = kProtocolUdp;
        memcpy(entry.local, row, 4);
        entry.localPort = Port(row + 4);
        pid = Dword(row + 8);
        break;
      case WindowsSocketTable::kUdp6:
        // ucLocalAddr[16], dwLocalScopeId, dwLocalPort, dwOwningPid
        entry.protocol = kProtocolUdp;
        entry.family = 6;
        memcpy(entry.local, row, 16);
        entry.localPort = Port(row + 20);
        pid = Dword(row + 24);
        break;
    }
    entry.hasPid = pid != 0;
    entry.pid = pid;
    if (!SocketMatches(query, entry)) continue;
    // A negative pid in the query means no pid filter. With one, ownerless rows never match, not
    // even for pid 0.
    if (query.pid >= 0 && (!entry.hasPid || entry.pid != query.pid)) continue;
    entries->push_back(entry);
  }
}

}  // namespace torv
