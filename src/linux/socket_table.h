// The Linux socket table's holders: which processes hold each socket, from
// the links of their descriptors under a proc root (the tests point it at
// fixtures).
#pragma once

#include <vector>

#include "sockets.h"

namespace torv {

// `sockets` with their holders among the processes under `procRoot` (only
// `pid`'s where it is not -1): one entry per socket and holder, or, where
// none can be seen and no pid is asked for, the socket alone. Processes
// that cannot be read hold nothing here.
std::vector<SocketEntry> AttachHolders(const char* procRoot, std::vector<SocketEntry> sockets,
                                       int64_t pid);

}  // namespace torv
