// The socket table: every TCP and UDP socket of the caller's network
// namespace with the processes that hold it. Each platform reads it its own
// way (src/linux/socket_table.cc, src/win/socket_table.cc,
// src/macos/socket_table.cc); the entry, its filter and the texts that
// JavaScript sees are the same everywhere.
#pragma once

// In platform.h's order: the clang-msvc build's C headers take <cstdint>
// before <vector> only after these.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace torv {

enum SocketProtocol : uint8_t {
  kProtocolTcp = 1u << 0,
  kProtocolUdp = 1u << 1,
};

// TCP's states, numbered as Linux numbers them; each platform maps its own.
enum class TcpState : uint8_t {
  kNone = 0,  // UDP
  kEstablished,
  kSynSent,
  kSynReceived,
  kFinWait1,
  kFinWait2,
  kTimeWait,
  kClose,
  kCloseWait,
  kLastAck,
  kListen,
  kClosing,
  kCount,
};

// The state's name as netstat and ss -o state write it; null for kNone.
const char* TcpStateName(TcpState state);

struct SocketEntry {
  SocketProtocol protocol = kProtocolTcp;
  uint8_t family = 4;      // 4 or 6
  uint8_t local[16] = {};  // IPv4: the first 4 bytes, in network order
  uint8_t remote[16] = {};
  uint16_t localPort = 0;
  uint16_t remotePort = 0;
  TcpState state = TcpState::kNone;
  bool hasUid = false;
  bool hasPid = false;
  uint32_t uid = 0;
  uint32_t pid = 0;
  uint64_t inode = 0;  // Linux: what the holders' descriptors name; 0: none
};

// Whether a socket is connected: not when its remote end is the any address
// and port 0 (a listener, an unconnected UDP socket).
bool HasRemote(const SocketEntry& entry);

// Room for the longest address text and a NUL.
constexpr size_t kAddressTextCapacity = 48;

// The address as Node's net module writes it: dotted IPv4, RFC 5952 IPv6
// ("::", "::1", "::ffff:127.0.0.1"), NUL-terminated in `text`; its length.
// (A buffer, not a std::string: the clang-msvc build links no libc++ to
// give std::string's members.)
size_t FormatAddress(uint8_t family, const uint8_t* bytes, char (&text)[kAddressTextCapacity]);

struct SocketQuery {
  uint8_t protocols = kProtocolTcp | kProtocolUdp;
  int32_t port = -1;    // local or remote; -1: any
  int64_t pid = -1;     // the holder; -1: any
  uint32_t states = 0;  // bits 1 << TcpState; 0: any (UDP too)
};

// Whether the socket passes the query's protocol, port and state (the pid
// is the holders' business).
bool SocketMatches(const SocketQuery& query, const SocketEntry& entry);

// The kernel's bits of TCP states (1 << Linux's state) that `query` asks
// for: every one unless it names some.
uint32_t WantedStateBits(const SocketQuery& query);

struct SocketTable {
  std::vector<SocketEntry> entries;  // one per socket and holder
  int32_t error = 0;                 // the system's code where the table could not be read
};

// The sockets that match `query`, each with its holders: one entry per
// holder, or one with hasPid false where none can be seen.
SocketTable CollectSockets(const SocketQuery& query);

}  // namespace torv
