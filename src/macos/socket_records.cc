/*
 * Decodes one raw socket record into a SocketEntry, reading each value at its MacSocketLayout
 * offset. SocketFromRecord first turns away records that are too short or are not TCP or UDP over
 * IPv4 or IPv6, then copies the addresses by family and converts ports and TCP state through the
 * helpers above it.
 */
#include "socket_records.h"

#include <cstring>

namespace torv {
namespace {

// The system's constants (sys/socket.h, netinet/in.h, sys/proc_info.h).
constexpr int32_t kAfInet = 2;
// macOS's own number; Linux has 10 for the same family.
constexpr int32_t kAfInet6 = 30;
constexpr int32_t kTcp = 6;
constexpr int32_t kUdp = 17;
constexpr int32_t kKindIn = 1;      // SOCKINFO_IN
constexpr int32_t kKindTcp = 2;     // SOCKINFO_TCP
constexpr uint8_t kVersion4 = 0x1;  // INI_IPV4
constexpr uint8_t kVersion6 = 0x2;  // INI_IPV6

// Does no bounds check; SocketFromRecord's size test has to come before any call.
template <class T>
T At(const uint8_t* record, size_t offset) {
  T value;
  memcpy(&value, record + offset, sizeof value);
  return value;
}

// insi_lport and insi_fport: an int whose low 16 bits are the port in
// network order (both Mac architectures are little-endian).
uint16_t Port(const uint8_t* record, size_t offset) {
  // Port 443 is stored as bytes 01 BB and read as 0xBB01; swapping the two bytes gives 0x01BB,
  // which is 443. The cast drops the upper half of the int first.
  const uint16_t raw = static_cast<uint16_t>(At<int32_t>(record, offset));
  return static_cast<uint16_t>((raw & 0xff) << 8 | raw >> 8);
}

// TSI_S_*.
TcpState StateOf(int32_t state) {
  // Indexed by the system's state number, so the order is the mapping: 1 gives kListen, 4 gives
  // kEstablished. A number outside the table becomes kClose.
  static constexpr TcpState kStates[] = {
      TcpState::kClose,       TcpState::kListen,    TcpState::kSynSent,  TcpState::kSynReceived,
      TcpState::kEstablished, TcpState::kCloseWait, TcpState::kFinWait1, TcpState::kClosing,
      TcpState::kLastAck,     TcpState::kFinWait2,  TcpState::kTimeWait,
  };
  return state >= 0 && static_cast<size_t>(state) < sizeof kStates / sizeof kStates[0]
             ? kStates[state]
             : TcpState::kClose;
}

}  // namespace

// `*handle` is written only when an entry is returned; on nullopt it keeps its old value. The
// protocol and the record's kind must agree, because the TCP state read further down belongs to
// the TCP kind.
std::optional<SocketEntry> SocketFromRecord(const uint8_t* record, size_t size, uint64_t* handle) {
  using L = MacSocketLayout;
  if (size < L::kSize) return std::nullopt;
  const int32_t family = At<int32_t>(record, L::kFamily);
  const int32_t protocol = At<int32_t>(record, L::kProtocol);
  const int32_t kind = At<int32_t>(record, L::kKind);
  if ((family != kAfInet && family != kAfInet6) ||
      !((protocol == kTcp && kind == kKindTcp) || (protocol == kUdp && kind == kKindIn)))
    return std::nullopt;
  SocketEntry entry;
  entry.protocol = protocol == kTcp ? kProtocolTcp : kProtocolUdp;
  const uint8_t version = At<uint8_t>(record, L::kVersionFlag);
  entry.family = family == kAfInet ? 4 : 6;
  if (entry.family == 4) {
    // in4in6_addr: the IPv4 address after 12 bytes of padding.
    memcpy(entry.local, record + L::kLocalAddress + 12, 4);
    memcpy(entry.remote, record + L::kRemoteAddress + 12, 4);
  } else if ((version & kVersion6) == 0 && (version & kVersion4) != 0) {
    // An IPv6 socket that carries IPv4: its addresses are IPv4-mapped, as
    // Node writes them (::ffff:a.b.c.d).
    for (uint8_t* address : {entry.local, entry.remote}) address[10] = address[11] = 0xff;
    memcpy(entry.local + 12, record + L::kLocalAddress + 12, 4);
    memcpy(entry.remote + 12, record + L::kRemoteAddress + 12, 4);
  } else {
    memcpy(entry.local, record + L::kLocalAddress, 16);
    memcpy(entry.remote, record + L::kRemoteAddress, 16);
  }
  entry.localPort = Port(record, L::kLocalPort);
  entry.remotePort = Port(record, L::kRemotePort);
  entry.state =
      entry.protocol == kProtocolTcp ? StateOf(At<int32_t>(record, L::kTcpState)) : TcpState::kNone;
  entry.hasUid = true;
  entry.uid = At<uint32_t>(record, L::kUid);
  *handle = At<uint64_t>(record, L::kHandle);
  return entry;
}

}  // namespace torv
