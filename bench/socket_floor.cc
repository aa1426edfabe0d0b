// The socket table's floor: the least C++ that does the reads socketTable()
// does for the whole table (the four sock_diag dumps over netlink, then each
// process's descriptors' links, shared by THREADS threads as the table
// shares them), keeping only each socket's inode and a count of holders.
// Prints the median milliseconds of ROUNDS rounds.
//   socket_floor ROUNDS [THREADS]
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Sends one dump request and reads datagrams until the kernel marks the end, adding each socket's
// inode as a key. The mapped value stays 0; only the keys are used.
void Dump(int sock, uint8_t family, uint8_t protocol, std::unordered_map<uint32_t, int>* inodes) {
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } message{};
  message.header.nlmsg_len = sizeof message;
  message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  message.request.sdiag_family = family;
  message.request.sdiag_protocol = protocol;
  // Every state bit set, so listening and closing sockets are listed as well as connected ones.
  message.request.idiag_states = ~0u;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  sendto(sock, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel);
  // 64 KiB, in uint64_t units so that the netlink headers are aligned. One static buffer serves
  // all dumps because they run one after another, before Round starts its helpers.
  static uint64_t buffer[8192];
  for (;;) {
    ssize_t n = recv(sock, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    // A datagram can carry many messages: NLMSG_NEXT takes each one's aligned length off n, and
    // NLMSG_OK ends the loop when no whole message remains.
    for (nlmsghdr* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, static_cast<size_t>(n)); h = NLMSG_NEXT(h, n)) {
      if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) return;
      const inet_diag_msg* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
      // Inode 0 means no file stands behind the socket, as in TIME_WAIT, so no descriptor link
      // could match it.
      if (m->idiag_inode != 0) (*inodes)[m->idiag_inode] = 0;
    }
  }
}

std::atomic<size_t> held;

// Runs on several threads at once. The lookups in inodes need no lock since the map is complete
// before the first thread starts; held is the only thing written in common.
void ReadProcess(int procFd, const char* pid, const std::unordered_map<uint32_t, int>& inodes) {
  char path[300];
  char link[64];
  snprintf(path, sizeof path, "%s/fd", pid);
  const int fdDir = openat(procFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fdDir < 0) return;
  DIR* fds = fdopendir(fdDir);
  // fds now owns fdDir, which still serves as the base for readlinkat; closedir closes both.
  while (dirent* f = readdir(fds)) {
    if (f->d_name[0] == '.') continue;
    const ssize_t n = readlinkat(fdDir, f->d_name, link, sizeof link - 1);
    if (n < 9 || memcmp(link, "socket:[", 8) != 0) continue;
    // readlinkat writes no terminator; the byte kept back in its size argument leaves room for
    // this one. In "socket:[12345]" the number starts at offset 8 and strtoul stops at the ']'.
    link[n] = '\0';
    if (inodes.count(static_cast<uint32_t>(strtoul(link + 8, nullptr, 10))) != 0) ++held;
  }
  closedir(fds);
}

size_t Round(unsigned threads) {
  std::unordered_map<uint32_t, int> inodes;
  const int sock = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  for (uint8_t family : {AF_INET, AF_INET6})
    for (uint8_t protocol : {IPPROTO_TCP, IPPROTO_UDP}) Dump(sock, family, protocol, &inodes);
  close(sock);
  held = 0;
  std::vector<std::string> pids;
  DIR* proc = opendir("/proc");
  while (dirent* e = readdir(proc))
    if (e->d_name[0] >= '1' && e->d_name[0] <= '9') pids.emplace_back(e->d_name);
  closedir(proc);
  const int procFd = open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Each fetch_add hands out a different index, so no pid is read twice and a thread that meets
  // small processes takes more of them.
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < pids.size();) ReadProcess(procFd, pids[i].c_str(), inodes);
  };
  std::vector<std::thread> helpers;
  // Starts at 1 because the calling thread works too: 4 threads means three helpers, 1 means none.
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  // The join must come before procFd is closed and held is read, as the helpers use both.
  for (std::thread& t : helpers) t.join();
  close(procFd);
  return held + inodes.size();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? atoi(argv[1]) : 100;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(atoi(argv[2])) : 1;
  std::vector<double> times;
  size_t total = 0;
  for (int i = 0; i < rounds; ++i) {
    const double start = NowMs();
    total += Round(threads);
    times.push_back(NowMs() - start);
  }
  std::sort(times.begin(), times.end());
  // For an even count this takes the upper of the two middle times: with 100 rounds, times[50],
  // the 51st smallest. The second number is the mean of what Round returned, rounded down.
  printf("%.4f %zu\n", times[times.size() / 2], total / static_cast<size_t>(rounds));
  return 0;
}
