/*
 * Walks /proc and reads each process's files relative to the directory's descriptor, folding what
 * it reads into one sum. FloorWalk makes one read of stat per process into a stack buffer and
 * parses the parent pid out of it. FloorFieldsWalk goes through ReadWhole, which refills one
 * string for file after file, so each text is used before the next read replaces it. A process
 * whose stat cannot be read, for instance because it ended after the listing, is skipped and not
 * counted.
 */
#include "floor_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <string>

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
    // At most 20 bytes of name plus 6 of "/stat" with its terminator, well within path's 64.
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
    if (nameEnd == nullptr || stat + n - nameEnd < 5) continue;
    uint64_t parent = 0;
    // With "42 (a)b) S 17 ...", nameEnd + 4 steps over ") S " to the '1', and parent goes 1, then
    // 17.
    for (const char* p = nameEnd + 4; p < stat + n && *p >= '0' && *p <= '9'; ++p)
      parent = parent * 10 + static_cast<uint64_t>(*p - '0');
    ++result.processes;
    result.parentSum += parent;
  }
  closedir(dir);
  return result;
}

namespace {

// The whole of PID/FILE (relative to /proc's descriptor) into `buffer`,
// however long: the bytes read, or -1.
ssize_t ReadWhole(int procFd, const char* pid, const char* file, std::string* buffer) {
  char path[300];
  snprintf(path, sizeof path, "%s/%s", pid, file);
  const int fd = openat(procFd, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  buffer->clear();
  char chunk[4096];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) buffer->append(chunk, static_cast<size_t>(n));
  close(fd);
  // An empty file gives 0, as a kernel thread's cmdline does, so callers test for > 0.
  return static_cast<ssize_t>(buffer->size());
}

}  // namespace

FloorResult FloorFieldsWalk() {
  FloorResult result{0, 0};
  DIR* dir = opendir("/proc");
  if (dir == nullptr) return result;
  const int procFd = dirfd(dir);
  std::string text;
  std::map<unsigned long, std::string> users;
  char path[300];
  char target[4096];
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] < '1' || name[0] > '9') continue;
    if (ReadWhole(procFd, name, "stat", &text) <= 0) continue;
    result.parentSum += text.size();
    if (ReadWhole(procFd, name, "status", &text) > 0) {
      result.parentSum += text.size();
      const char* uid = strstr(text.c_str(), "\nUid:");
      if (uid != nullptr) {
        // Skips the 5 characters of "\nUid:"; strtoul passes the tab and stops after the first
        // number, the real uid.
        const unsigned long id = strtoul(uid + 5, nullptr, 10);
        if (users.find(id) == users.end()) {
          const passwd* pw = getpwuid(static_cast<uid_t>(id));
          // An id without a passwd entry is stored as an empty name, so it too is looked up only
          // once.
          users[id] = pw != nullptr ? pw->pw_name : "";
        }
      }
    }
    snprintf(path, sizeof path, "%s/exe", name);
    const ssize_t link = readlinkat(procFd, path, target, sizeof target);
    if (link > 0) result.parentSum += static_cast<uint64_t>(link);
    if (ReadWhole(procFd, name, "cmdline", &text) > 0) result.parentSum += text.size();
    ++result.processes;
  }
  closedir(dir);
  return result;
}
