// macOS's socket records (proc_pidfdinfo's PROC_PIDFDSOCKETINFO: struct
// socket_fdinfo) as socket entries: pure, on the records' bytes, so that
// Linux's tests read recorded ones. The offsets are those of the system's
// struct for x86_64 and arm64 alike; socket_table.cc checks them against
// the system's headers where it is built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "sockets.h"

namespace torv {

struct MacSocketLayout {
  static constexpr size_t kSize = 792;           // sizeof(struct socket_fdinfo)
  static constexpr size_t kHandle = 160;         // psi.soi_so
  static constexpr size_t kUid = 40;             // psi.soi_stat.vst_uid
  static constexpr size_t kFamily = 184;         // psi.soi_family
  static constexpr size_t kProtocol = 180;       // psi.soi_protocol
  static constexpr size_t kKind = 256;           // psi.soi_kind
  static constexpr size_t kRemotePort = 264;     // psi.soi_proto.pri_in.insi_fport
  static constexpr size_t kLocalPort = 268;      // .insi_lport
  static constexpr size_t kVersionFlag = 288;    // .insi_vflag
  static constexpr size_t kRemoteAddress = 296;  // .insi_faddr
  static constexpr size_t kLocalAddress = 312;   // .insi_laddr
  static constexpr size_t kTcpState = 344;       // psi.soi_proto.pri_tcp.tcpsi_state
};

// The entry of one record (its pid and holder left to the caller); nullopt
// for a socket that is not TCP or UDP over IPv4 or IPv6. `handle` receives
// the kernel's opaque handle of the socket (the same in every process that
// holds it).
std::optional<SocketEntry> SocketFromRecord(const uint8_t* record, size_t size, uint64_t* handle);

}  // namespace torv
