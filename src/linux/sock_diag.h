// The kernel's socket diagnostics (NETLINK_SOCK_DIAG, inet_diag) and
// /proc/net/{tcp,tcp6,udp,udp6}: the requests and the pure parsing of their
// answers, tested on recorded ones.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "sockets.h"

namespace torv {

// One SOCK_DIAG_BY_FAMILY dump request for `family` (AF_INET, AF_INET6)
// and the query's protocol (IPPROTO_TCP, IPPROTO_UDP), with the kernel's
// filter of the query's port and states: the bytes to send.
std::vector<uint8_t> DiagRequest(uint8_t family, uint8_t protocol, const SocketQuery& query);

enum class DiagStatus {
  kMore,    // the dump goes on in the next datagram
  kDone,    // NLMSG_DONE
  kFailed,  // NLMSG_ERROR: `*error` holds the errno
};

// The messages of one datagram of a dump's answer, appended to `entries`
// (each as a `protocol` socket that matches `query`).
DiagStatus ParseDiagAnswer(const uint8_t* data, size_t size, SocketProtocol protocol,
                           const SocketQuery& query, std::vector<SocketEntry>* entries, int* error);

// One line of /proc/net/{tcp,tcp6,udp,udp6} (the header gives nullopt, as
// does a line that does not parse). The kernel writes each 32-bit word of an
// address in the host's order.
std::optional<SocketEntry> ParseProcNetLine(std::string_view line, SocketProtocol protocol,
                                            uint8_t family);

// The inode of a descriptor's link text "socket:[N]"; 0 for any other.
uint64_t SocketInode(std::string_view link);

}  // namespace torv
