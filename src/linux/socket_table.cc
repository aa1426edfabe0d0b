#include "socket_table.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "file_descriptor.h"
#include "netlink_abi.h"
#include "proc_files.h"
#include "sock_diag.h"

namespace torv {
namespace {

struct Source {
  uint8_t family;
  SocketProtocol protocol;
  const char* procFile;
};

constexpr Source kSources[] = {
    {AF_INET, kProtocolTcp, "/proc/net/tcp"},
    {AF_INET6, kProtocolTcp, "/proc/net/tcp6"},
    {AF_INET, kProtocolUdp, "/proc/net/udp"},
    {AF_INET6, kProtocolUdp, "/proc/net/udp6"},
};

// One dump over netlink; false with errno where the kernel refuses it (no
// sock_diag, no udp_diag, a sandbox).
bool DumpOverNetlink(int sock, const Source& source, const SocketQuery& query,
                     std::vector<SocketEntry>* entries) {
  const std::vector<uint8_t> request = DiagRequest(
      source.family, source.protocol == kProtocolTcp ? IPPROTO_TCP : IPPROTO_UDP, query);
  abi::sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ssize_t sent;
  do {
    sent = sendto(sock, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&kernel),
                  sizeof kernel);
  } while (sent < 0 && errno == EINTR);
  if (sent != static_cast<ssize_t>(request.size())) return false;
  // Aligned for the messages; the kernel fills up to a page or two per datagram.
  std::vector<uint64_t> buffer(8192);
  const size_t before = entries->size();
  for (;;) {
    const ssize_t n = recv(sock, buffer.data(), buffer.size() * sizeof(uint64_t), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    int error = 0;
    const DiagStatus status =
        ParseDiagAnswer(reinterpret_cast<const uint8_t*>(buffer.data()), static_cast<size_t>(n),
                        source.protocol, query, entries, &error);
    if (status == DiagStatus::kDone) return true;
    if (status == DiagStatus::kFailed) {
      errno = error;
      break;
    }
  }
  entries->resize(before);
  return false;
}

// The same sockets from /proc/net; a file that is not there (no IPv6) holds
// none. False with errno where it cannot be read.
bool ReadProcNet(const Source& source, const SocketQuery& query,
                 std::vector<SocketEntry>* entries) {
  const FileDescriptor fd(open(source.procFile, O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno == ENOENT;
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::optional<SocketEntry> entry =
        ParseProcNetLine(rest.substr(0, end), source.protocol, source.family == AF_INET ? 4 : 6);
    if (entry && SocketMatches(query, *entry)) entries->push_back(*entry);
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return true;
}

bool IsPidName(const char* name) {
  if (*name < '1' || *name > '9') return false;
  for (const char* c = name; *c != '\0'; ++c)
    if (*c < '0' || *c > '9') return false;
  return true;
}

// Appends `pid` to the holders of each wanted socket that one of its
// descriptors names.
void ReadDescriptors(int procFd, const char* pidName, uint32_t pid,
                     std::unordered_map<uint64_t, std::vector<uint32_t>>* holders) {
  char path[64];
  snprintf(path, sizeof path, "%s/fd", pidName);
  const int fdDir = openat(procFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDir < 0) return;
  DIR* raw = fdopendir(fdDir);
  if (raw == nullptr) {
    close(fdDir);
    return;
  }
  const Directory dir(raw);
  char link[64];
  while (const dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    const ssize_t n = readlinkat(dirfd(dir.get()), entry->d_name, link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) == sizeof link) continue;
    const uint64_t inode = SocketInode(std::string_view(link, static_cast<size_t>(n)));
    if (inode == 0) continue;
    const auto found = holders->find(inode);
    // A process may hold one socket on several descriptors: it is one holder.
    if (found != holders->end() && (found->second.empty() || found->second.back() != pid))
      found->second.push_back(pid);
  }
}

}  // namespace

std::vector<SocketEntry> AttachHolders(const char* procRoot, std::vector<SocketEntry> sockets,
                                       int64_t pid) {
  std::unordered_map<uint64_t, std::vector<uint32_t>> holders;
  for (const SocketEntry& socket : sockets)
    if (socket.inode != 0) holders[socket.inode];
  // Only sockets that some process may hold send us through the processes
  // (TIME_WAIT and connections not yet accepted have no inode).
  if (!holders.empty()) {
    const FileDescriptor procFd(open(procRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (procFd.get() >= 0 && pid >= 0) {
      char name[24];
      snprintf(name, sizeof name, "%lld", static_cast<long long>(pid));
      ReadDescriptors(procFd.get(), name, static_cast<uint32_t>(pid), &holders);
    } else if (procFd.get() >= 0) {
      const int listFd = openat(procFd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      DIR* raw = listFd >= 0 ? fdopendir(listFd) : nullptr;
      if (raw == nullptr && listFd >= 0) close(listFd);
      const Directory list(raw);
      while (list.get() != nullptr) {
        const dirent* entry = readdir(list.get());
        if (entry == nullptr) break;
        if (!IsPidName(entry->d_name)) continue;
        ReadDescriptors(procFd.get(), entry->d_name,
                        static_cast<uint32_t>(strtoul(entry->d_name, nullptr, 10)), &holders);
      }
    }
  }
  std::vector<SocketEntry> out;
  out.reserve(sockets.size());
  for (SocketEntry& socket : sockets) {
    const auto found = socket.inode != 0 ? holders.find(socket.inode) : holders.end();
    if (found == holders.end() || found->second.empty()) {
      if (pid < 0) out.push_back(socket);
      continue;
    }
    for (const uint32_t holder : found->second) {
      if (pid >= 0 && holder != pid) continue;
      socket.hasPid = true;
      socket.pid = holder;
      out.push_back(socket);
    }
  }
  return out;
}

SocketTable CollectSockets(const SocketQuery& query) {
  SocketTable table;
  std::vector<SocketEntry> sockets;
  const FileDescriptor sock(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, abi::kNetlinkSockDiag));
  for (const Source& source : kSources) {
    if ((query.protocols & source.protocol) == 0) continue;
    // A state is TCP's alone.
    if (source.protocol == kProtocolUdp && query.states != 0) continue;
    if (sock.get() >= 0 && DumpOverNetlink(sock.get(), source, query, &sockets)) continue;
    if (!ReadProcNet(source, query, &sockets)) {
      table.error = errno != 0 ? errno : EIO;
      return table;
    }
  }
  table.entries = AttachHolders("/proc", std::move(sockets), query.pid);
  return table;
}

}  // namespace torv
