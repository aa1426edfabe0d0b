#include "socket_table.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>

#include "file_descriptor.h"
#include "netlink_abi.h"
#include "proc_files.h"
#include "sock_diag.h"

// The prebuilt files are built with a glibc newer than many that run them
// (Node 20 runs on 2.28): glibc 2.34 moved pthread_create and pthread_join
// into libc under a new symbol version. The link takes their first version
// instead, which every glibc of the arch gives.
#if defined(__GLIBC__) && defined(__x86_64__)
__asm__(".symver pthread_create,pthread_create@GLIBC_2.2.5");
__asm__(".symver pthread_join,pthread_join@GLIBC_2.2.5");
#elif defined(__GLIBC__) && defined(__aarch64__)
__asm__(".symver pthread_create,pthread_create@GLIBC_2.17");
__asm__(".symver pthread_join,pthread_join@GLIBC_2.17");
#endif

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

using Holding = std::pair<uint64_t, uint32_t>;  // a socket's inode, a pid that holds it

// Appends (inode, pid) for each wanted socket that one of `pid`'s
// descriptors names, once per socket.
void ReadDescriptors(int procFd, uint32_t pid, const std::unordered_set<uint64_t>& wanted,
                     std::vector<Holding>* found) {
  char path[32];
  snprintf(path, sizeof path, "%u/fd", pid);
  const Directory dir = OpenDirectoryAt(procFd, path);
  if (dir.get() == nullptr) return;
  const size_t first = found->size();
  char link[64];
  while (const dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    const ssize_t n = readlinkat(dirfd(dir.get()), entry->d_name, link, sizeof link);
    if (n <= 0 || static_cast<size_t>(n) == sizeof link) continue;
    const uint64_t inode = SocketInode(std::string_view(link, static_cast<size_t>(n)));
    if (inode == 0 || wanted.count(inode) == 0) continue;
    // A process may hold one socket on several descriptors: it is one holder.
    if (std::find(found->begin() + static_cast<std::ptrdiff_t>(first), found->end(),
                  Holding{inode, pid}) == found->end())
      found->push_back({inode, pid});
  }
}

// The pids of the processes under the proc root, in directory order.
std::vector<uint32_t> ListPids(int procFd) {
  std::vector<uint32_t> pids;
  // A descriptor of its own: a DIR reads from its descriptor's offset.
  const Directory list = OpenDirectoryAt(procFd, ".");
  if (list.get() == nullptr) return pids;
  while (const dirent* entry = readdir(list.get()))
    if (IsPidName(entry->d_name))
      pids.push_back(static_cast<uint32_t>(strtoul(entry->d_name, nullptr, 10)));
  return pids;
}

// Each process's descriptors are a directory to open and list: most of the
// table's time. A large table is shared by a few threads, each taking the
// next chunk of processes.
constexpr size_t kChunk = 16;
constexpr size_t kProcessesPerThread = 64;
constexpr unsigned kMaxThreads = 4;

struct HolderWalk {
  int procFd;
  const std::vector<uint32_t>* pids;
  const std::unordered_set<uint64_t>* wanted;
  std::atomic<size_t> next{0};
};

struct HolderShare {
  HolderWalk* walk;
  std::vector<Holding> found;
};

void* WalkShare(void* data) {
  HolderShare* share = static_cast<HolderShare*>(data);
  HolderWalk& walk = *share->walk;
  const size_t count = walk.pids->size();
  for (;;) {
    const size_t begin = walk.next.fetch_add(kChunk, std::memory_order_relaxed);
    if (begin >= count) return nullptr;
    for (size_t i = begin; i < std::min(count, begin + kChunk); ++i)
      ReadDescriptors(walk.procFd, (*walk.pids)[i], *walk.wanted, &share->found);
  }
}

// Every (inode, pid) of the wanted sockets among `pids`.
std::vector<Holding> FindHoldings(int procFd, const std::vector<uint32_t>& pids,
                                  const std::unordered_set<uint64_t>& wanted) {
  HolderWalk walk{procFd, &pids, &wanted};
  const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = static_cast<unsigned>(std::min<size_t>(
      {kMaxThreads, processors, std::max<size_t>(1, pids.size() / kProcessesPerThread)}));
  std::vector<HolderShare> shares(threads, HolderShare{&walk, {}});
  std::vector<pthread_t> started;
  for (unsigned i = 1; i < threads; ++i) {
    pthread_t thread;
    // A thread that cannot be had leaves its share to the others.
    if (pthread_create(&thread, nullptr, WalkShare, &shares[i]) == 0) started.push_back(thread);
  }
  WalkShare(&shares[0]);
  for (const pthread_t thread : started) pthread_join(thread, nullptr);
  std::vector<Holding> all;
  for (HolderShare& share : shares) all.insert(all.end(), share.found.begin(), share.found.end());
  std::sort(all.begin(), all.end());
  return all;
}

}  // namespace

std::vector<SocketEntry> AttachHolders(const char* procRoot, std::vector<SocketEntry> sockets,
                                       int64_t pid) {
  std::unordered_set<uint64_t> wanted;
  for (const SocketEntry& socket : sockets)
    if (socket.inode != 0) wanted.insert(socket.inode);
  // Only sockets that some process may hold send us through the processes
  // (TIME_WAIT and connections not yet accepted have no inode).
  std::vector<Holding> holdings;
  if (!wanted.empty()) {
    const FileDescriptor procFd(open(procRoot, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (procFd.get() >= 0) {
      const std::vector<uint32_t> pids =
          pid >= 0 ? std::vector<uint32_t>{static_cast<uint32_t>(pid)} : ListPids(procFd.get());
      holdings = FindHoldings(procFd.get(), pids, wanted);
    }
  }
  std::vector<SocketEntry> out;
  out.reserve(sockets.size());
  for (SocketEntry& socket : sockets) {
    auto at = std::lower_bound(holdings.begin(), holdings.end(), Holding{socket.inode, 0});
    if (socket.inode == 0 || at == holdings.end() || at->first != socket.inode) {
      if (pid < 0) out.push_back(socket);
      continue;
    }
    for (; at != holdings.end() && at->first == socket.inode; ++at) {
      socket.hasPid = true;
      socket.pid = at->second;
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
