// The socket table's pure steps, on recorded answers: netlink's sock_diag
// datagrams, /proc/net lines, Windows's owner tables, macOS's socket records,
// and the holders found under a fixture proc tree.
#include <gtest/gtest.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "netlink_abi.h"
#include "proc_fixture.h"
#include "sock_diag.h"
#include "socket_records.h"
#include "socket_rows.h"
#include "socket_table.h"
#include "sockets.h"

namespace {

using torv::SocketEntry;
using torv::SocketQuery;

// The module's copy of the kernel's interface, against the kernel's headers.
static_assert(sizeof(torv::abi::inet_diag_msg) == sizeof(inet_diag_msg), "inet_diag_msg");
// Equal sizes alone would not notice two fields that changed places. The inode is the last field,
// so its offset also covers the total size of what stands before it.
static_assert(offsetof(torv::abi::inet_diag_msg, idiag_inode) ==
                  offsetof(inet_diag_msg, idiag_inode),
              "idiag_inode");
// Requests leave as raw bytes, so a different size here would shift whatever follows the struct in
// the message.
static_assert(sizeof(torv::abi::inet_diag_req_v2) == sizeof(inet_diag_req_v2), "inet_diag_req_v2");
static_assert(sizeof(torv::abi::sockaddr_nl) == sizeof(sockaddr_nl), "sockaddr_nl");
static_assert(torv::abi::kNetlinkSockDiag == NETLINK_SOCK_DIAG &&
                  torv::abi::kSockDiagByFamily == SOCK_DIAG_BY_FAMILY &&
                  torv::abi::kNlmDump == NLM_F_DUMP &&
                  torv::abi::kBcSourcePortEq == INET_DIAG_BC_S_EQ &&
                  torv::abi::kBcDestPortEq == INET_DIAG_BC_D_EQ &&
                  torv::abi::kBcJmp == INET_DIAG_BC_JMP,
              "the kernel's numbers");

// Formats through the module and checks that the length it returns is that of the NUL-terminated
// text, so each test that shows an entry checks this too.
std::string AddressText(uint8_t family, const uint8_t* bytes) {
  char text[torv::kAddressTextCapacity];
  const size_t length = torv::FormatAddress(family, bytes, text);
  EXPECT_EQ(strlen(text), length);
  return std::string(text, length);
}

// An entry as one line: what JavaScript would show of it.
std::string Show(const SocketEntry& s) {
  std::string line = std::string(s.protocol == torv::kProtocolTcp ? "tcp" : "udp") +
                     std::to_string(s.family) + " " + AddressText(s.family, s.local) + " " +
                     std::to_string(s.localPort);
  // A listener or an unconnected UDP socket has no remote end and gets a single "-" in place of
  // address and port.
  line += torv::HasRemote(s)
              ? " " + AddressText(s.family, s.remote) + " " + std::to_string(s.remotePort)
              : " -";
  // Null for a UDP entry, whatever state number its record carried.
  const char* state = torv::TcpStateName(s.state);
  line += std::string(" ") + (state != nullptr ? state : "-");
  // The flag decides and not the number, because uid 0 is root and must stay apart from an unknown
  // owner.
  line += " pid=" + (s.hasPid ? std::to_string(s.pid) : std::string("null"));
  line += " uid=" + (s.hasUid ? std::to_string(s.uid) : std::string("null"));
  return line;
}

// Keeps the order of the entries, so comparisons with its result also pin the order in which a
// parser appends them.
std::vector<std::string> ShowAll(const std::vector<SocketEntry>& entries) {
  std::vector<std::string> lines;
  for (const SocketEntry& s : entries) lines.push_back(Show(s));
  return lines;
}

// Takes plain ints so that tests can write addresses as number lists; a value above 255 would wrap
// without a warning.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

// IPv6 text has several valid spellings, and these cases fix one. The words 1 0 0 2 0 0 3 4 hold
// two zero runs of equal length, and only the first is shortened: "1::2:0:0:3:4". An IPv4-mapped
// address keeps its dotted tail.
TEST(SocketAddress, AsNodeWritesIt) {
  const struct {
    std::vector<uint8_t> bytes;
    const char* text;
  } cases[] = {
      {Bytes({127, 0, 0, 1}), "127.0.0.1"},
      {Bytes({0, 0, 0, 0}), "0.0.0.0"},
      {Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "::"},
      {Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
      {Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 127, 0, 0, 1}), "::ffff:127.0.0.1"},
      {Bytes({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "fe80::1"},
      // The longest run of zeros, the first of two equal ones, and no "::"
      // for a single zero word.
      {Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}), "2001:db8::1:0:0:1"},
      {Bytes({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}), "2001:db8:0:1:1:1:1:1"},
      {Bytes({0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 3, 0, 4}), "1::2:0:0:3:4"},
  };
  for (const auto& c : cases) {
    // The byte count picks the family: 4 bytes are IPv4, 16 are IPv6.
    EXPECT_EQ(AddressText(c.bytes.size() == 4 ? 4 : 6, c.bytes.data()), c.text) << c.text;
  }
}

// A datagram of sock_diag messages as the kernel lays them out.
class Datagram {
 public:
  // Appends one socket message and returns the datagram, so calls can be chained in the order the
  // kernel would send them. Ports are given in host order and stored in network order. An address
  // may have at most 16 bytes; a 4-byte one fills the first word, and the rest stays zero.
  Datagram& Socket(uint8_t family, uint8_t state, std::vector<uint8_t> src, uint16_t sport,
                   std::vector<uint8_t> dst, uint16_t dport, uint32_t uid, uint32_t inode) {
    inet_diag_msg message{};
    message.idiag_family = family;
    message.idiag_state = state;
    message.id.idiag_sport = htons(sport);
    message.id.idiag_dport = htons(dport);
    memcpy(message.id.idiag_src, src.data(), src.size());
    memcpy(message.id.idiag_dst, dst.data(), dst.size());
    message.idiag_uid = uid;
    message.idiag_inode = inode;
    return Message(SOCK_DIAG_BY_FAMILY, &message, sizeof message);
  }
  // Ends a dump. The message carries an int, as the kernel's own end message does.
  Datagram& Done() {
    const int zero = 0;
    return Message(NLMSG_DONE, &zero, sizeof zero);
  }
  // The kernel reports a failure as a negated errno, so ENOENT goes into the message as -ENOENT.
  Datagram& Error(int error) { return RawError(-error); }
  // The error field as it stands in the message.
  Datagram& RawError(int32_t field) {
    nlmsgerr failure{};
    failure.error = field;
    return Message(NLMSG_ERROR, &failure, sizeof failure);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  // Appends header and payload in netlink's layout. nlmsg_len holds the exact length, but the next
  // message begins at the following multiple of 4.
  Datagram& Message(uint16_t type, const void* payload, size_t size) {
    nlmsghdr header{};
    header.nlmsg_len = static_cast<uint32_t>(NLMSG_LENGTH(size));
    header.nlmsg_type = type;
    // An offset rather than a pointer, because the resize below may move the storage.
    const size_t at = bytes_.size();
    // Grows to the aligned size, and the new bytes are zero, so any padding after the payload is
    // zero as well.
    bytes_.resize(at + NLMSG_ALIGN(header.nlmsg_len));
    memcpy(&bytes_[at], &header, sizeof header);
    memcpy(&bytes_[at + NLMSG_HDRLEN], payload, size);
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

const std::vector<uint8_t> kLoopback4 = Bytes({127, 0, 0, 1});
const std::vector<uint8_t> kAny4 = Bytes({0, 0, 0, 0});
const std::vector<uint8_t> kLoopback6 = Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});

// Goes through one TCP dump three times (whole, with a query, and cut short), then through a UDP
// answer that ends in an error. The parser appends to the vector, so it is cleared before each
// reading whose entries are compared.
TEST(SockDiag, MessagesOfADump) {
  Datagram datagram;
  // The second argument is the kernel's TCP state: 10 is LISTEN, 1 ESTABLISHED and 6 TIME_WAIT. 12
  // is the kernel's separate state for a connection request still in progress, shown as SYN_RECV
  // like 3.
  datagram.Socket(AF_INET, 10, kAny4, 3000, kAny4, 0, 1000, 501)
      .Socket(AF_INET, 1, kLoopback4, 3000, kLoopback4, 41000, 1000, 502)
      // TIME_WAIT and a connection not yet accepted: no uid, no inode.
      .Socket(AF_INET, 6, kLoopback4, 41001, kLoopback4, 3000, 0, 0)
      .Socket(AF_INET, 12, kLoopback4, 3000, kLoopback4, 41002, 0, 0)
      .Socket(AF_INET6, 10, kLoopback6, 30001, std::vector<uint8_t>(16), 0, 0, 503)
      .Done()
      .Socket(AF_INET, 10, kAny4, 4000, kAny4, 0, 0, 504);  // after the end: not read
  std::vector<SocketEntry> entries;
  int error = 0;
  EXPECT_EQ(torv::ParseDiagAnswer(datagram.bytes().data(), datagram.bytes().size(),
                                  torv::kProtocolTcp, SocketQuery(), &entries, &error),
            torv::DiagStatus::kDone);
  // The third and fourth messages carry uid 0 with inode 0, which means nobody is known to own
  // them, hence null. The fifth has uid 0 with a real inode, so it does belong to root.
  EXPECT_EQ(ShowAll(entries),
            (std::vector<std::string>{
                "tcp4 0.0.0.0 3000 - LISTEN pid=null uid=1000",
                "tcp4 127.0.0.1 3000 127.0.0.1 41000 ESTABLISHED pid=null uid=1000",
                "tcp4 127.0.0.1 41001 127.0.0.1 3000 TIME_WAIT pid=null uid=null",
                "tcp4 127.0.0.1 3000 127.0.0.1 41002 SYN_RECV pid=null uid=null",
                "tcp6 ::1 30001 - LISTEN pid=null uid=0",
            }));
  EXPECT_EQ(entries[0].inode, 501u);

  // The query holds even where the kernel's filter did not ("3000" is not
  // "30001"); a datagram cut inside a message ends the reading there.
  SocketQuery port;
  port.port = 3000;
  // A bit mask in which bit n stands for state n. Port and state are both needed here: three other
  // sockets use port 3000 at one end but don't listen, and the one on 30001 listens on another
  // port.
  port.states = 1u << static_cast<unsigned>(torv::TcpState::kListen);
  entries.clear();
  EXPECT_EQ(torv::ParseDiagAnswer(datagram.bytes().data(), datagram.bytes().size(),
                                  torv::kProtocolTcp, port, &entries, &error),
            torv::DiagStatus::kDone);
  EXPECT_EQ(ShowAll(entries),
            (std::vector<std::string>{"tcp4 0.0.0.0 3000 - LISTEN pid=null uid=1000"}));
  entries.clear();
  // 26 bytes hold the first header and 10 bytes of its payload, less than nlmsg_len promises.
  // Since no end message was seen, the answer is kMore, not an error, and nothing half read is
  // added.
  EXPECT_EQ(torv::ParseDiagAnswer(datagram.bytes().data(), NLMSG_HDRLEN + 10, torv::kProtocolTcp,
                                  SocketQuery(), &entries, &error),
            torv::DiagStatus::kMore);
  EXPECT_TRUE(entries.empty());

  // UDP has no state to show; a refused dump gives its errno.
  Datagram udp;
  // State 7 is CLOSE, the usual one of an unconnected UDP socket. The socket in front of the error
  // message is still added, so a failed answer can leave entries behind.
  udp.Socket(AF_INET, 7, kLoopback4, 5353, kAny4, 0, 0, 600).Error(ENOENT);
  entries.clear();
  EXPECT_EQ(torv::ParseDiagAnswer(udp.bytes().data(), udp.bytes().size(), torv::kProtocolUdp,
                                  SocketQuery(), &entries, &error),
            torv::DiagStatus::kFailed);
  EXPECT_EQ(error, ENOENT);
  EXPECT_EQ(ShowAll(entries), (std::vector<std::string>{"udp4 127.0.0.1 5353 - - pid=null uid=0"}));

  // An error field that is no negated errno (the fuzzer's INT32_MIN, an
  // acknowledgement's 0) is a protocol fault.
  for (const int32_t field : {INT32_MIN, 0, 5}) {
    Datagram odd;
    odd.RawError(field);
    EXPECT_EQ(torv::ParseDiagAnswer(odd.bytes().data(), odd.bytes().size(), torv::kProtocolUdp,
                                    SocketQuery(), &entries, &error),
              torv::DiagStatus::kFailed);
    EXPECT_EQ(error, EPROTO) << field;
  }
}

TEST(SockDiag, RequestFiltersByPortOnlyWhenAsked) {
  SocketQuery any;
  const std::vector<uint8_t> plain = torv::DiagRequest(AF_INET6, IPPROTO_UDP, any);
  // Header and fixed part only: without a port there is no filter attribute after them.
  ASSERT_EQ(plain.size(), NLMSG_LENGTH(sizeof(inet_diag_req_v2)));
  inet_diag_req_v2 request;
  memcpy(&request, plain.data() + NLMSG_HDRLEN, sizeof request);
  EXPECT_EQ(request.sdiag_family, AF_INET6);
  EXPECT_EQ(request.sdiag_protocol, IPPROTO_UDP);
  // All bits set asks for sockets in any state.
  EXPECT_EQ(request.idiag_states, ~0u);

  SocketQuery port;
  port.port = 8080;
  port.states = 1u << static_cast<unsigned>(torv::TcpState::kSynReceived);
  const std::vector<uint8_t> filtered = torv::DiagRequest(AF_INET, IPPROTO_TCP, port);
  nlmsghdr header;
  memcpy(&header, filtered.data(), sizeof header);
  // The length in the header must cover the filter too, or the kernel would not see it as part of
  // the message.
  EXPECT_EQ(header.nlmsg_len, filtered.size());
  memcpy(&request, filtered.data() + NLMSG_HDRLEN, sizeof request);
  // SYN_RECV is the kernel's two states.
  EXPECT_EQ(request.idiag_states, (1u << 3) | (1u << 12));
  // The attribute follows the fixed part directly: 16 bytes of header and 56 of request put it at
  // byte 72, already a multiple of 4.
  nlattr attribute;
  memcpy(&attribute, filtered.data() + NLMSG_LENGTH(sizeof request), sizeof attribute);
  EXPECT_EQ(attribute.nla_type, INET_DIAG_REQ_BYTECODE);
  // The attribute's length counts its own header: 4 bytes and five operations of 4 bytes make 24.
  EXPECT_EQ(attribute.nla_len, NLA_HDRLEN + 5 * sizeof(inet_diag_bc_op));
}

// The kernel takes the request's port filter and applies it: every socket
// of the answer has that port (read back with no query of ours), and a
// listener of ours is among them.
TEST(SockDiag, TheKernelFiltersByPort) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // Port 0, from the zeroed struct, lets the kernel pick a free one, so the test can't collide
  // with a server on the machine. getsockname below reads back the number that was chosen.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Without this the socket would only be bound, and the check for a listener at the end would
  // find nothing.
  ASSERT_EQ(listen(listener, 1), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const uint16_t port = ntohs(address.sin_port);

  const int diag = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  ASSERT_GE(diag, 0);
  SocketQuery query;
  query.port = port;
  const std::vector<uint8_t> request = torv::DiagRequest(AF_INET, IPPROTO_TCP, query);
  // The zeroed port id addresses the kernel itself.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ASSERT_EQ(sendto(diag, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
                   sizeof kernel),
            static_cast<ssize_t>(request.size()));
  // 64-bit elements keep the message headers aligned; 8192 of them make 64 KiB.
  std::vector<uint64_t> buffer(8192);
  std::vector<SocketEntry> entries;
  torv::DiagStatus status = torv::DiagStatus::kMore;
  int error = 0;
  // A dump may take several datagrams. Entries add up over them until the end message or an error
  // changes the status.
  while (status == torv::DiagStatus::kMore) {
    const ssize_t n = recv(diag, buffer.data(), buffer.size() * sizeof(uint64_t), 0);
    ASSERT_GT(n, 0);
    status = torv::ParseDiagAnswer(reinterpret_cast<const uint8_t*>(buffer.data()),
                                   static_cast<size_t>(n), torv::kProtocolTcp, SocketQuery(),
                                   &entries, &error);
  }
  // The listener stays open until the whole answer is in, because closing it earlier could take it
  // out of the dump.
  close(diag);
  close(listener);
  EXPECT_EQ(status, torv::DiagStatus::kDone) << strerror(error);
  ASSERT_FALSE(entries.empty());
  // Either end may match, so a connection to this port from another socket is a valid answer too.
  for (const SocketEntry& entry : entries)
    EXPECT_TRUE(entry.localPort == port || entry.remotePort == port) << Show(entry);
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                          [](const SocketEntry& e) { return e.state == torv::TcpState::kListen; }));
}

TEST(ProcNet, RecordedLines) {
  const struct {
    const char* line;
    torv::SocketProtocol protocol;
    uint8_t family;
    const char* shown;  // nullptr: not a socket's line
  } cases[] = {
      {"  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout "
       "inode",
       torv::kProtocolTcp, 4, nullptr},
      {"   0: 00000000:07E8 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 "
       "226 1 00000000771e4dff 100 0 0 10 0",
       torv::kProtocolTcp, 4, "tcp4 0.0.0.0 2024 - LISTEN pid=null uid=0"},
      {"   1: 0100007F:8AC9 0100007F:DBBE 06 00000000:00000000 03:00000560 00000000     0        0 "
       "0 3 000000005627f379",
       torv::kProtocolTcp, 4, "tcp4 127.0.0.1 35529 127.0.0.1 56254 TIME_WAIT pid=null uid=null"},
      {"   2: 0000000000000000FFFF00000100007F:0BB8 0000000000000000FFFF00000100007F:A028 01 "
       "00000000:00000000 00:00000000 00000000  1000        0 4242 1 0000000000000000 20 4 30 10 "
       "-1",
       torv::kProtocolTcp, 6,
       "tcp6 ::ffff:127.0.0.1 3000 ::ffff:127.0.0.1 41000 ESTABLISHED pid=null uid=1000"},
      {"  5: 00000000000000000000000001000000:0035 00000000000000000000000000000000:0000 07 "
       "00000000:00000000 00:00000000 00000000   101        0 777 2 0000000000000000 0",
       torv::kProtocolUdp, 6, "udp6 ::1 53 - - pid=null uid=101"},
      // Cut lines.
      {"   0: 00000000:07E8 00000000:0000 0A 00000000:00000000", torv::kProtocolTcp, 4, nullptr},
      {"   0: 0000:07E8 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 226",
       torv::kProtocolTcp, 4, nullptr},
  };
  for (const auto& c : cases) {
    // Protocol and family are passed in because the line itself names neither; they follow from
    // the file it was read from.
    const std::optional<SocketEntry> entry = torv::ParseProcNetLine(c.line, c.protocol, c.family);
    if (c.shown == nullptr) {
      EXPECT_FALSE(entry) << c.line;
    } else {
      ASSERT_TRUE(entry) << c.line;
      EXPECT_EQ(Show(*entry), c.shown);
    }
  }
  // The inode is not part of the shown text, so it gets its own check. It is what links a socket
  // to the processes that hold it.
  EXPECT_EQ(torv::ParseProcNetLine(cases[1].line, torv::kProtocolTcp, 4)->inode, 226u);
  // The number counts only inside the exact form "socket:[N]". 0 stands for "no socket", which
  // fits because entries without an inode carry 0 as well.
  EXPECT_EQ(torv::SocketInode("socket:[4242]"), 4242u);
  for (const char* other : {"pipe:[4242]", "socket:[]", "socket:[12", "/dev/null", "socket:[1x]"})
    EXPECT_EQ(torv::SocketInode(other), 0u) << other;
}

// Windows's tables, laid out as MIB_*TABLE_OWNER_PID are.
class WindowsTable {
 public:
  // Appends the value in the machine's own byte order, as Windows stores its numbers; only ports
  // differ.
  WindowsTable& Dword(uint32_t value) {
    Append(&value, 4);
    return *this;
  }
  WindowsTable& Port(uint16_t port) {  // network order in the DWORD's first two bytes
    // The last two bytes are filled with junk, so a reader that takes the whole DWORD gets a wrong
    // port. 3000 is 0x0BB8 and becomes 0B B8 AB CD.
    const uint8_t bytes[4] = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0xAB,
                              0xCD};
    Append(bytes, 4);
    return *this;
  }
  WindowsTable& Address(const std::vector<uint8_t>& address) {
    Append(address.data(), address.size());
    return *this;
  }
  // Puts the row count in front of a copy of the rows. The count is the caller's and need not be
  // true, which lets a test claim more rows than there are.
  std::vector<uint8_t> Bytes(uint32_t count) const {
    std::vector<uint8_t> out = rows_;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&count);
    out.insert(out.begin(), bytes, bytes + 4);
    return out;
  }

 private:
  void Append(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    rows_.insert(rows_.end(), bytes, bytes + size);
  }
  std::vector<uint8_t> rows_;
};

TEST(WindowsRows, EachTable) {
  using T = torv::WindowsSocketTable;
  WindowsTable tcp4;
  // A TCP row over IPv4 starts with the state and ends with the owner. Windows numbers its states
  // differently from Linux: 2 is LISTEN, 5 ESTABLISHED and 11 TIME_WAIT.
  tcp4.Dword(2).Address(kAny4).Port(3000).Address(kAny4).Port(0).Dword(4242);
  tcp4.Dword(5).Address(kLoopback4).Port(3000).Address(kLoopback4).Port(50000).Dword(4242);
  // TIME_WAIT, and Wine's TCP sockets: owner 0.
  tcp4.Dword(11).Address(kLoopback4).Port(50001).Address(kLoopback4).Port(3000).Dword(0);
  WindowsTable tcp6;
  // Over IPv6 a scope id follows each address, and the state comes after both ends, just before
  // the owner. Reading it with the IPv4 order would take address bytes for a state.
  tcp6.Address(kLoopback6).Dword(0).Port(3000).Address(std::vector<uint8_t>(16)).Dword(0).Port(0);
  tcp6.Dword(2).Dword(4242);
  WindowsTable udp4;
  // UDP rows have neither a state nor a remote end.
  udp4.Address(kAny4).Port(5353).Dword(777);
  WindowsTable udp6;
  udp6.Address(std::vector<uint8_t>(16)).Dword(0).Port(5353).Dword(778);

  std::vector<SocketEntry> entries;
  const SocketQuery any;
  // Pointer and size come from two separate temporaries with equal contents. Both live until the
  // call has returned, and the reader must keep no pointer into them.
  torv::ReadWindowsRows(tcp4.Bytes(3).data(), tcp4.Bytes(3).size(), T::kTcp4, any, &entries);
  torv::ReadWindowsRows(tcp6.Bytes(1).data(), tcp6.Bytes(1).size(), T::kTcp6, any, &entries);
  torv::ReadWindowsRows(udp4.Bytes(1).data(), udp4.Bytes(1).size(), T::kUdp4, any, &entries);
  torv::ReadWindowsRows(udp6.Bytes(1).data(), udp6.Bytes(1).size(), T::kUdp6, any, &entries);
  EXPECT_EQ(ShowAll(entries),
            (std::vector<std::string>{
                "tcp4 0.0.0.0 3000 - LISTEN pid=4242 uid=null",
                "tcp4 127.0.0.1 3000 127.0.0.1 50000 ESTABLISHED pid=4242 uid=null",
                "tcp4 127.0.0.1 50001 127.0.0.1 3000 TIME_WAIT pid=null uid=null",
                "tcp6 ::1 3000 - LISTEN pid=4242 uid=null",
                "udp4 0.0.0.0 5353 - - pid=777 uid=null",
                "udp6 :: 5353 - - pid=778 uid=null",
            }));

  // The pid and the port filter here; a count past the bytes reads what is there.
  SocketQuery pid;
  pid.pid = 4242;
  // The port matches the remote end here. The first row has the right pid but ports 3000 and 0,
  // and the third belongs to owner 0, so only the second passes both tests.
  pid.port = 50000;
  entries.clear();
  // Claims 99 rows over three rows of 24 bytes, so the reader has to bound its loop by the size as
  // well as by the count.
  torv::ReadWindowsRows(tcp4.Bytes(99).data(), tcp4.Bytes(99).size(), T::kTcp4, pid, &entries);
  EXPECT_EQ(ShowAll(entries),
            (std::vector<std::string>{
                "tcp4 127.0.0.1 3000 127.0.0.1 50000 ESTABLISHED pid=4242 uid=null",
            }));
}

// A record of proc_pidfdinfo's PROC_PIDFDSOCKETINFO.
std::vector<uint8_t> MacRecord(int32_t family, int32_t protocol, int32_t kind, uint8_t version,
                               const std::vector<uint8_t>& local, uint16_t localPort,
                               const std::vector<uint8_t>& remote, uint16_t remotePort,
                               int32_t tcpState, uint32_t uid, uint64_t handle) {
  using L = torv::MacSocketLayout;
  // Filled with 0xEE instead of zeros, so a read from a wrong offset, or one wider than its field,
  // gives a visibly wrong value.
  std::vector<uint8_t> record(L::kSize, 0xEE);
  const auto put = [&](size_t at, const void* data, size_t size) {
    memcpy(&record[at], data, size);
  };
  put(L::kFamily, &family, 4);
  put(L::kProtocol, &protocol, 4);
  put(L::kKind, &kind, 4);
  put(L::kVersionFlag, &version, 1);
  // in4in6_addr: IPv4 after 12 bytes of padding.
  std::vector<uint8_t> l(16, 0), r(16, 0);
  // An IPv4 address goes to bytes 12 to 15, where the record keeps it. An empty list copies
  // nothing and leaves the address zero.
  std::copy(local.begin(), local.end(), l.begin() + (local.size() == 4 ? 12 : 0));
  std::copy(remote.begin(), remote.end(), r.begin() + (remote.size() == 4 ? 12 : 0));
  put(L::kLocalAddress, l.data(), 16);
  put(L::kRemoteAddress, r.data(), 16);
  const int32_t lport = htons(localPort) | 0x7fff0000;  // the int's high bits are not the port's
  const int32_t fport = htons(remotePort);
  put(L::kLocalPort, &lport, 4);
  put(L::kRemotePort, &fport, 4);
  put(L::kTcpState, &tcpState, 4);
  put(L::kUid, &uid, 4);
  put(L::kHandle, &handle, 8);
  return record;
}

TEST(MacSocketRecords, TcpAndUdpOverBothFamilies) {
  // The numbers are macOS's own: family 2 is IPv4 and 30 is IPv6, which is 10 on Linux. TCP state
  // 1 is LISTEN, 4 ESTABLISHED and 9 FIN_WAIT2. The raw socket has the same family and kind as the
  // UDP one, so its protocol, 255, is what keeps it out.
  const struct {
    std::vector<uint8_t> record;
    const char* shown;
  } cases[] = {
      {MacRecord(2, 6, 2, 1, kAny4, 3000, kAny4, 0, 1, 501, 7),
       "tcp4 0.0.0.0 3000 - LISTEN pid=null uid=501"},
      {MacRecord(30, 6, 2, 2, kLoopback6, 3000, kLoopback6, 50000, 4, 501, 8),
       "tcp6 ::1 3000 ::1 50000 ESTABLISHED pid=null uid=501"},
      // A dual-stack socket that carries IPv4.
      {MacRecord(30, 6, 2, 1, kLoopback4, 3000, kLoopback4, 50001, 9, 0, 9),
       "tcp6 ::ffff:127.0.0.1 3000 ::ffff:127.0.0.1 50001 FIN_WAIT2 pid=null uid=0"},
      {MacRecord(2, 17, 1, 1, kLoopback4, 5353, kAny4, 0, 0, 0, 10),
       "udp4 127.0.0.1 5353 - - pid=null uid=0"},
      // A Unix socket, a raw one: not in the table.
      {MacRecord(1, 0, 3, 0, {}, 0, {}, 0, 0, 0, 11), nullptr},
      {MacRecord(2, 255, 1, 1, kAny4, 0, kAny4, 0, 0, 0, 12), nullptr},
  };
  for (const auto& c : cases) {
    // Reset for each case, so that the check for a non-zero handle can't pass on the one before.
    uint64_t handle = 0;
    const std::optional<SocketEntry> entry =
        torv::SocketFromRecord(c.record.data(), c.record.size(), &handle);
    if (c.shown == nullptr) {
      EXPECT_FALSE(entry);
      continue;
    }
    ASSERT_TRUE(entry) << c.shown;
    EXPECT_EQ(Show(*entry), c.shown);
    EXPECT_NE(handle, 0u);
  }
  uint64_t handle = 0;
  // The first record is accepted above at its full size; one byte less must be refused before any
  // field is read.
  EXPECT_FALSE(torv::SocketFromRecord(cases[0].record.data(), cases[0].record.size() - 1, &handle));
}

// Joins sockets to processes through the inode in the descriptor links. The links point at names
// that don't exist as files, so they have to be read as text and not followed.
TEST(SocketHolders, FromTheDescriptorsThatCanBeRead) {
  ProcFixture proc;
  proc.Link("100/fd/3", "socket:[42]");
  proc.Link("100/fd/4", "/dev/null");
  // A forked server: the listener in both; twice in one process is one holder.
  proc.Link("200/fd/3", "socket:[42]");
  proc.Link("200/fd/7", "socket:[42]");
  proc.Link("200/fd/8", "socket:[43]");
  proc.Mkdir("300");  // no fd folder to read: another user's
  // Another name for process 100. Only numeric folders are processes; following this one would
  // count the same holder again. "net" below is skipped for the same reason.
  proc.Link("self", "100");
  proc.Write("net/tcp", "");
  const auto socket = [](uint16_t port, uint64_t inode) {
    SocketEntry entry;
    entry.localPort = port;
    entry.inode = inode;
    entry.state = torv::TcpState::kListen;
    return entry;
  };
  // In turn: a socket with two holders, one without an inode, one whose inode nobody here holds,
  // and one with a single holder.
  const std::vector<SocketEntry> sockets = {socket(3000, 42), socket(3001, 0), socket(3002, 44),
                                            socket(3003, 43)};
  const auto shown = [&](int64_t pid) {
    std::vector<std::string> lines;
    // Each holder gets its own copy of the entry, so a shared listener gives as many lines as it
    // has holders.
    for (const SocketEntry& s : torv::AttachHolders(proc.root(), sockets, pid))
      lines.push_back(std::to_string(s.localPort) + " " +
                      (s.hasPid ? std::to_string(s.pid) : std::string("null")));
    // The order in which a folder lists its entries is not fixed, so the lines are sorted before
    // they are compared.
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  // -1 asks for every process. Sockets without a visible holder stay in the result with a null
  // pid.
  EXPECT_EQ(shown(-1), (std::vector<std::string>{"3000 100", "3000 200", "3001 null", "3002 null",
                                                 "3003 200"}));
  // With a pid, the sockets of others and those without a holder drop out; 3000 stays because 200
  // is one of its two holders.
  EXPECT_EQ(shown(200), (std::vector<std::string>{"3000 200", "3003 200"}));
  // A process whose descriptors can't be listed gives an empty result rather than sockets with an
  // unknown holder.
  EXPECT_EQ(shown(300), std::vector<std::string>{});
}

}  // namespace
