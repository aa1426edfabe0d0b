// The socket table from each process's descriptors: proc_listallpids, then
// per process proc_pidinfo(PROC_PIDLISTFDS) and, for each socket,
// proc_pidfdinfo(PROC_PIDFDSOCKETINFO). Another user's processes answer
// root alone.
#include <libproc.h>
#include <sys/proc_info.h>

#include <errno.h>

#include <cstddef>
#include <vector>

#include "socket_records.h"
#include "sockets.h"

namespace torv {

using L = MacSocketLayout;
static_assert(sizeof(socket_fdinfo) == L::kSize, "socket_fdinfo as the records read it");
static_assert(offsetof(socket_fdinfo, psi.soi_so) == L::kHandle, "soi_so");
static_assert(offsetof(socket_fdinfo, psi.soi_stat.vst_uid) == L::kUid, "vst_uid");
static_assert(offsetof(socket_fdinfo, psi.soi_family) == L::kFamily, "soi_family");
static_assert(offsetof(socket_fdinfo, psi.soi_protocol) == L::kProtocol, "soi_protocol");
static_assert(offsetof(socket_fdinfo, psi.soi_kind) == L::kKind, "soi_kind");
static_assert(offsetof(socket_fdinfo, psi.soi_proto.pri_in.insi_fport) == L::kRemotePort, "fport");
static_assert(offsetof(socket_fdinfo, psi.soi_proto.pri_in.insi_lport) == L::kLocalPort, "lport");
static_assert(offsetof(socket_fdinfo, psi.soi_proto.pri_in.insi_vflag) == L::kVersionFlag, "vflag");
static_assert(offsetof(socket_fdinfo, psi.soi_proto.pri_in.insi_faddr) == L::kRemoteAddress,
              "faddr");
static_assert(offsetof(socket_fdinfo, psi.soi_proto.pri_in.insi_laddr) == L::kLocalAddress,
              "laddr");
static_assert(offsetof(socket_fdinfo, psi.soi_proto.pri_tcp.tcpsi_state) == L::kTcpState,
              "tcpsi_state");

namespace {

// Appends the sockets of `pid` that match `query`, each once.
void ReadProcessSockets(pid_t pid, const SocketQuery& query, std::vector<proc_fdinfo>* fds,
                        std::vector<SocketEntry>* entries) {
  int bytes = proc_pidinfo(pid, PROC_PIDLISTFDS, 0, nullptr, 0);
  if (bytes <= 0) return;
  // Room for descriptors opened meanwhile.
  fds->resize(static_cast<size_t>(bytes) / sizeof(proc_fdinfo) + 16);
  bytes = proc_pidinfo(pid, PROC_PIDLISTFDS, 0, fds->data(),
                       static_cast<int>(fds->size() * sizeof(proc_fdinfo)));
  if (bytes <= 0) return;
  const size_t count = static_cast<size_t>(bytes) / sizeof(proc_fdinfo);
  std::vector<uint64_t> handles;
  for (size_t i = 0; i < count; ++i) {
    if ((*fds)[i].proc_fdtype != PROX_FDTYPE_SOCKET) continue;
    socket_fdinfo info;
    if (proc_pidfdinfo(pid, (*fds)[i].proc_fd, PROC_PIDFDSOCKETINFO, &info, sizeof info) !=
        static_cast<int>(sizeof info))
      continue;
    uint64_t handle = 0;
    std::optional<SocketEntry> entry =
        SocketFromRecord(reinterpret_cast<const uint8_t*>(&info), sizeof info, &handle);
    if (!entry || !SocketMatches(query, *entry)) continue;
    // One socket on several descriptors of one process: one holder.
    bool seen = false;
    for (size_t h = 0; h < handles.size() && !seen; ++h) seen = handles[h] == handle;
    if (seen) continue;
    handles.push_back(handle);
    entry->hasPid = true;
    entry->pid = static_cast<uint32_t>(pid);
    entries->push_back(*entry);
  }
}

}  // namespace

SocketTable CollectSockets(const SocketQuery& query) {
  SocketTable table;
  std::vector<proc_fdinfo> fds;
  if (query.pid >= 0) {
    ReadProcessSockets(static_cast<pid_t>(query.pid), query, &fds, &table.entries);
    return table;
  }
  std::vector<pid_t> pids;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int room = proc_listallpids(nullptr, 0);
    if (room <= 0) break;
    pids.resize(static_cast<size_t>(room) + 64);
    const int n = proc_listallpids(pids.data(), static_cast<int>(pids.size() * sizeof(pid_t)));
    if (n <= 0) break;
    if (static_cast<size_t>(n) < pids.size()) {
      pids.resize(static_cast<size_t>(n));
      for (const pid_t pid : pids) ReadProcessSockets(pid, query, &fds, &table.entries);
      return table;
    }
  }
  table.error = errno != 0 ? errno : EIO;
  return table;
}

}  // namespace torv
