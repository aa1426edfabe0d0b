// The kernel's netlink and inet_diag interface (linux/netlink.h,
// linux/sock_diag.h, linux/inet_diag.h), as their stable layout is: musl
// systems (Alpine) build without the kernel's headers installed. The tests
// build their datagrams with the kernel's own headers.
#pragma once

#include <sys/socket.h>

#include <cstdint>

namespace torv {
namespace abi {

constexpr int kNetlinkSockDiag = 4;  // NETLINK_SOCK_DIAG
constexpr uint16_t kSockDiagByFamily = 20;
constexpr uint16_t kNlmsgError = 2;  // NLMSG_ERROR
constexpr uint16_t kNlmsgDone = 3;   // NLMSG_DONE
constexpr uint16_t kNlmRequest = 0x1;
constexpr uint16_t kNlmDump = 0x100 | 0x200;  // NLM_F_ROOT | NLM_F_MATCH
constexpr uint16_t kReqBytecode = 1;          // INET_DIAG_REQ_BYTECODE

// inet_diag_bc_op codes.
constexpr uint8_t kBcJmp = 1;
constexpr uint8_t kBcSourcePortEq = 11;  // INET_DIAG_BC_S_EQ
constexpr uint8_t kBcDestPortEq = 12;    // INET_DIAG_BC_D_EQ

struct nlmsghdr {
  uint32_t nlmsg_len;
  uint16_t nlmsg_type;
  uint16_t nlmsg_flags;
  uint32_t nlmsg_seq;
  uint32_t nlmsg_pid;
};

struct nlmsgerr {
  int32_t error;
  nlmsghdr msg;
};

struct nlattr {
  uint16_t nla_len;
  uint16_t nla_type;
};

struct sockaddr_nl {
  sa_family_t nl_family;
  unsigned short nl_pad;
  uint32_t nl_pid;
  uint32_t nl_groups;
};

struct inet_diag_sockid {
  uint16_t idiag_sport;  // network order
  uint16_t idiag_dport;
  uint32_t idiag_src[4];
  uint32_t idiag_dst[4];
  uint32_t idiag_if;
  uint32_t idiag_cookie[2];
};

struct inet_diag_req_v2 {
  uint8_t sdiag_family;
  uint8_t sdiag_protocol;
  uint8_t idiag_ext;
  uint8_t pad;
  uint32_t idiag_states;
  inet_diag_sockid id;
};

struct inet_diag_msg {
  uint8_t idiag_family;
  uint8_t idiag_state;
  uint8_t idiag_timer;
  uint8_t idiag_retrans;
  inet_diag_sockid id;
  uint32_t idiag_expires;
  uint32_t idiag_rqueue;
  uint32_t idiag_wqueue;
  uint32_t idiag_uid;
  uint32_t idiag_inode;
};

struct inet_diag_bc_op {
  uint8_t code;
  uint8_t yes;
  uint16_t no;
};

constexpr size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }
constexpr size_t kNlmsgHeaderBytes = Align4(sizeof(nlmsghdr));  // NLMSG_HDRLEN
constexpr size_t kNlattrHeaderBytes = Align4(sizeof(nlattr));   // NLA_HDRLEN

static_assert(sizeof(inet_diag_msg) == 72, "inet_diag_msg");
static_assert(sizeof(inet_diag_req_v2) == 56, "inet_diag_req_v2");

}  // namespace abi
}  // namespace torv
