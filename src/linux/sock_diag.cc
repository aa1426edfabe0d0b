/*
 * Builds the binary dump request for the kernel's socket diagnostics and turns two kinds of
 * answer, netlink datagrams and text lines of /proc/net, into the same SocketEntry form. Both
 * parsers pass TCP states through StateOf and give ports as host numbers, so later steps need not
 * know the source. Nothing here does I/O or keeps state: the socket table sends the request, feeds
 * each datagram to ParseDiagAnswer until it reports done or failed, and falls back to
 * ParseProcNetLine when the dump fails. Only the netlink parser applies the query itself; the text
 * parser leaves that to its caller.
 */
#include "sock_diag.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "netlink_abi.h"

namespace torv {
namespace {

using abi::inet_diag_bc_op;
using abi::inet_diag_msg;
using abi::inet_diag_req_v2;
using abi::kNlattrHeaderBytes;
using abi::kNlmsgHeaderBytes;
using abi::nlattr;
using abi::nlmsgerr;
using abi::nlmsghdr;

// The kernel's TCP_NEW_SYN_RECV: a connection not yet accepted, listed as
// SYN_RECV.
constexpr unsigned kNewSynReceived = 12;

void Append(std::vector<uint8_t>* out, const void* data, size_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// "local port == P or remote port == P": each comparison takes the port in
// the operation after it; a jump to the end accepts, one past it rejects.
std::vector<inet_diag_bc_op> PortFilter(uint16_t port) {
  // Jumps count bytes from their own operation, and each operation is 4 bytes, so the five sit at
  // 0 to 16 and the end is 20. A local match goes 0 to 8, then 8 + 12 = 20: accepted. A miss goes
  // to 12, where a remote match gives 12 + 8 = 20 and a miss 12 + 12 = 24, past the end. Adding an
  // operation means recounting these.
  return {
      {abi::kBcSourcePortEq, 8, 12},  // no: on to the remote port
      {0, 0, port},
      {abi::kBcJmp, 4, 12},         // the local port matched: to the end
      {abi::kBcDestPortEq, 8, 12},  // no: past the end
      {0, 0, port},
  };
}

// Reads the bytes in memory order, so it is right on a host of either endianness: 0x1F 0x90 gives
// 8080.
uint16_t BigEndian16(uint16_t value) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
  return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}

TcpState StateOf(unsigned kernelState) {
  if (kernelState == kNewSynReceived) return TcpState::kSynReceived;
  // The cast relies on TcpState numbering its states as the kernel does, from 1. Zero and numbers
  // beyond the enum fall through to kClose.
  if (kernelState >= 1 && kernelState < static_cast<unsigned>(TcpState::kCount))
    return static_cast<TcpState>(kernelState);
  return TcpState::kClose;
}

bool Hex(std::string_view text, uint64_t* value) {
  // Sixteen digits fill 64 bits exactly, so the shift below cannot lose any. An empty field fails,
  // which is how a line that is cut short gets rejected.
  if (text.empty() || text.size() > 16) return false;
  uint64_t v = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return false;
    v = v << 4 | static_cast<uint64_t>(digit);
  }
  *value = v;
  return true;
}

bool Decimal(std::string_view text, uint64_t* value) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

// "ADDRESS:PORT", the address as 8-digit words each in the host's order.
bool ParseEndpoint(std::string_view text, uint8_t family, uint8_t* address, uint16_t* port) {
  const size_t words = family == 4 ? 1 : 4;
  const size_t colon = text.find(':');
  uint64_t value = 0;
  // The colon's place checks the address length: 8 for IPv4, 32 for IPv6. A missing colon is npos
  // and fails too.
  if (colon != words * 8 || !Hex(text.substr(colon + 1), &value) || value > 0xffff) return false;
  *port = static_cast<uint16_t>(value);
  for (size_t i = 0; i < words; ++i) {
    uint64_t word = 0;
    if (!Hex(text.substr(i * 8, 8), &word)) return false;
    // Copying the word in host order restores the network bytes: on a little-endian host
    // "0100007F" becomes 7F 00 00 01, which is 127.0.0.1.
    const uint32_t host = static_cast<uint32_t>(word);
    memcpy(address + 4 * i, &host, 4);
  }
  return true;
}

// The next field separated by blanks, consumed from `text`.
std::string_view NextField(std::string_view* text) {
  size_t start = text->find_first_not_of(' ');
  if (start == std::string_view::npos) {
    *text = std::string_view();
    return std::string_view();
  }
  size_t end = text->find(' ', start);
  if (end == std::string_view::npos) end = text->size();
  const std::string_view field = text->substr(start, end - start);
  // The blank after the field stays in `text`; the next call skips it along with any padding.
  text->remove_prefix(end);
  return field;
}

}  // namespace

std::vector<uint8_t> DiagRequest(uint8_t family, uint8_t protocol, const SocketQuery& query) {
  std::vector<inet_diag_bc_op> filter;
  if (query.port >= 0) filter = PortFilter(static_cast<uint16_t>(query.port));
  const size_t filterBytes = filter.size() * sizeof(inet_diag_bc_op);
  // With a port, 4 bytes of attribute header and 20 of filter make 24. Without one, no attribute
  // is sent at all.
  const size_t attributeBytes = filter.empty() ? 0 : abi::Align4(kNlattrHeaderBytes + filterBytes);
  const size_t requestEnd = kNlmsgHeaderBytes + sizeof(inet_diag_req_v2);

  nlmsghdr header{};
  header.nlmsg_len = static_cast<uint32_t>(requestEnd + attributeBytes);
  header.nlmsg_type = abi::kSockDiagByFamily;
  header.nlmsg_flags = abi::kNlmRequest | abi::kNlmDump;
  inet_diag_req_v2 request{};
  request.sdiag_family = family;
  request.sdiag_protocol = protocol;
  uint32_t states = protocol == IPPROTO_TCP ? WantedStateBits(query) : ~0u;
  // The kernel tests one bit per state, so asking for SYN_RECV alone would miss the sockets it
  // keeps under state 12.
  if (protocol == IPPROTO_TCP && (states & (1u << static_cast<unsigned>(TcpState::kSynReceived))))
    states |= 1u << kNewSynReceived;
  request.idiag_states = states;

  std::vector<uint8_t> out;
  out.reserve(header.nlmsg_len);
  Append(&out, &header, sizeof header);
  out.resize(kNlmsgHeaderBytes);
  Append(&out, &request, sizeof request);
  out.resize(requestEnd);
  if (!filter.empty()) {
    nlattr attribute{};
    // The attribute's length leaves out its padding, while nlmsg_len counts it.
    attribute.nla_len = static_cast<uint16_t>(kNlattrHeaderBytes + filterBytes);
    attribute.nla_type = abi::kReqBytecode;
    Append(&out, &attribute, sizeof attribute);
    out.resize(requestEnd + kNlattrHeaderBytes);
    Append(&out, filter.data(), filterBytes);
    out.resize(header.nlmsg_len);
  }
  return out;
}

DiagStatus ParseDiagAnswer(const uint8_t* data, size_t size, SocketProtocol protocol,
                           const SocketQuery& query, std::vector<SocketEntry>* entries,
                           int* error) {
  size_t offset = 0;
  while (offset + kNlmsgHeaderBytes <= size) {
    nlmsghdr header;
    memcpy(&header, data + offset, sizeof header);
    // A length below the header's could leave the offset standing still, and one beyond the
    // datagram would read past its end. Either stops the parse, and the caller gets kMore.
    if (header.nlmsg_len < kNlmsgHeaderBytes || header.nlmsg_len > size - offset) break;
    const uint8_t* payload = data + offset + kNlmsgHeaderBytes;
    const size_t payloadSize = header.nlmsg_len - kNlmsgHeaderBytes;
    // Advancing before the type is looked at lets each `continue` below move on to the next
    // message. Alignment may carry the offset past `size`, which ends the loop.
    offset += abi::Align4(header.nlmsg_len);
    if (header.nlmsg_type == abi::kNlmsgDone) return DiagStatus::kDone;
    if (header.nlmsg_type == abi::kNlmsgError) {
      nlmsgerr failure{};
      // A short payload leaves the rest of `failure` zero, so a missing error number comes out as
      // EPROTO.
      memcpy(&failure, payload, std::min(payloadSize, sizeof failure));
      // The kernel's error is a negated errno; anything else (0, an
      // acknowledgement, or a number no errno negates to) is a protocol
      // fault.
      *error = failure.error < 0 && failure.error > -4096 ? -failure.error : EPROTO;
      return DiagStatus::kFailed;
    }
    if (header.nlmsg_type != abi::kSockDiagByFamily || payloadSize < sizeof(inet_diag_msg))
      continue;
    inet_diag_msg message;
    memcpy(&message, payload, sizeof message);
    if (message.idiag_family != AF_INET && message.idiag_family != AF_INET6) continue;
    SocketEntry entry;
    entry.protocol = protocol;
    entry.family = message.idiag_family == AF_INET ? 4 : 6;
    const size_t bytes = entry.family == 4 ? 4 : 16;
    memcpy(entry.local, message.id.idiag_src, bytes);
    memcpy(entry.remote, message.id.idiag_dst, bytes);
    entry.localPort = BigEndian16(message.id.idiag_sport);
    entry.remotePort = BigEndian16(message.id.idiag_dport);
    entry.state = protocol == kProtocolTcp ? StateOf(message.idiag_state) : TcpState::kNone;
    entry.inode = message.idiag_inode;
    // A TIME_WAIT entry's uid and inode are not there to read (zero).
    entry.hasUid = entry.state != TcpState::kTimeWait && message.idiag_state != kNewSynReceived;
    entry.uid = message.idiag_uid;
    // The request's filter covers only port and states, so the whole query is checked again on the
    // parsed entry.
    if (SocketMatches(query, entry)) entries->push_back(entry);
  }
  return DiagStatus::kMore;
}

std::optional<SocketEntry> ParseProcNetLine(std::string_view line, SocketProtocol protocol,
                                            uint8_t family) {
  std::string_view rest = line;
  const std::string_view slot = NextField(&rest);
  // Socket lines start with a slot such as "0:"; the header's first word has no colon.
  if (slot.empty() || slot.back() != ':') return std::nullopt;
  SocketEntry entry;
  entry.protocol = protocol;
  entry.family = family;
  uint64_t state = 0;
  if (!ParseEndpoint(NextField(&rest), family, entry.local, &entry.localPort) ||
      !ParseEndpoint(NextField(&rest), family, entry.remote, &entry.remotePort) ||
      !Hex(NextField(&rest), &state))
    return std::nullopt;
  // tx_queue:rx_queue, tr:tm->when, retrnsmt, then uid, timeout, inode.
  for (int skip = 0; skip < 3; ++skip) NextField(&rest);
  uint64_t uid = 0;
  uint64_t inode = 0;
  // The range is checked before the cast to 32 bits, which would otherwise turn a larger number
  // into some other user's id.
  if (!Decimal(NextField(&rest), &uid) || uid > 0xffffffffu) return std::nullopt;
  NextField(&rest);
  if (!Decimal(NextField(&rest), &inode)) return std::nullopt;
  entry.state = protocol == kProtocolTcp ? StateOf(static_cast<unsigned>(state)) : TcpState::kNone;
  // Tests the raw state, because StateOf has already folded 12 into kSynReceived.
  entry.hasUid = entry.state != TcpState::kTimeWait && state != kNewSynReceived;
  entry.uid = static_cast<uint32_t>(uid);
  entry.inode = inode;
  return entry;
}

uint64_t SocketInode(std::string_view link) {
  constexpr std::string_view kPrefix = "socket:[";
  // The shortest match has one digit: "socket:[7]" is 10 characters, the 8 of the prefix plus 2.
  // "socket:[]" gives 0, which callers take as no socket.
  if (link.size() < kPrefix.size() + 2 || link.substr(0, kPrefix.size()) != kPrefix ||
      link.back() != ']')
    return 0;
  uint64_t inode = 0;
  return Decimal(link.substr(kPrefix.size(), link.size() - kPrefix.size() - 1), &inode) ? inode : 0;
}

}  // namespace torv
