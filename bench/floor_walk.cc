/*
 * Lists /proc and reads each numbered entry's stat file relative to the directory's descriptor,
 * through fixed stack buffers, adding what it parses to two totals.
 */
#include "floor_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

FloorResult FloorWalk() {
  FloorResult result{0, 0};
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return result;
  const int procFd = dirfd(dir);
  char stat[1024];
  char path[64];
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9') continue;
    // At most 20 + 6 bytes with "/stat" and its terminator, so path cannot overflow.
    const size_t length = strnlen(name, 20);
    memcpy(path, name, length);
    memcpy(path + length, "/stat", sizeof "/stat");
    const int fd = openat(procFd, path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t n = read(fd, stat, sizeof stat);
    close(fd);
    if (n <= 0) continue;
    // "PID (COMM) S PPID ...": the name may hold ')', so from the last one.
    const char* nameEnd = static_cast<const char*>(memrchr(stat, ')', static_cast<size_t>(n)));
    // In ") S 12 " the parent's first digit is at nameEnd + 4, so five bytes must remain.
    if (nameEnd == nullptr || stat + n - nameEnd < 5) continue;
    uint64_t parent = 0;
    for (const char* p = nameEnd + 4; p < stat + n && *p >= '0' && *p <= '9'; ++p)
      parent = parent * 10 + static_cast<uint64_t>(*p - '0');
    ++result.processes;
    result.parentSum += parent;
  }
  // Closes procFd too, which belongs to dir.
  closedir(dir);
  return result;
}
