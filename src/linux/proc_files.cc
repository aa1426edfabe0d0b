#include "proc_files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "decimal.h"
#include "names.h"

namespace torv {
namespace {

// "PID/" + file into `path`; pid names are short, so this always fits.
void ProcessPath(char (&path)[64], const char* pidName, const char* file) {
  size_t n = strnlen(pidName, 20);
  memcpy(path, pidName, n);
  path[n++] = '/';
  const size_t fileLength = strlen(file);
  memcpy(path + n, file, fileLength + 1);
}

// The target of the process's link `file` as the kernel gives it, or false.
bool ReadLink(int procFd, const char* pidName, const char* file, std::string* target) {
  char path[64];
  ProcessPath(path, pidName, file);
  // The kernel writes a path of at most a page.
  char buffer[4096 + 64];
  const ssize_t n = readlinkat(procFd, path, buffer, sizeof buffer);
  if (n <= 0) return false;
  // A target that fills the buffer may have been cut.
  if (static_cast<size_t>(n) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  target->assign(buffer, static_cast<size_t>(n));
  return true;
}

std::string ReadLink(int procFd, const char* pidName) {
  std::string target;
  return ReadLink(procFd, pidName, "exe", &target) ? target : std::string();
}

// argv[0], or empty when it is longer than the buffer: a cut one would pass
// for the whole name.
std::string ReadArgv0(int procFd, const char* pidName) {
  char cmdline[4096];
  const ssize_t n = ReadProcFile(procFd, pidName, "cmdline", cmdline, sizeof cmdline);
  if (n <= 0) return std::string();
  const size_t length = strnlen(cmdline, static_cast<size_t>(n));
  if (length == sizeof cmdline) return std::string();
  return std::string(cmdline, length);
}

// fstatat as the system call: glibc 2.33 made stat and fstatat functions of
// a new symbol version, which the prebuilt files, built with a newer glibc,
// would then need where an older one runs them (Node 20 runs on 2.28). The
// kernel's struct stat is the C library's on x86-64 and arm64.
int StatAt(int dirFd, const char* path, struct stat* st) {
  return static_cast<int>(syscall(SYS_newfstatat, dirFd, path, st, 0));
}

// A link to a file or folder, without the kernel's " (deleted)" mark. A file
// may be named so: the mark is the kernel's only when the path no longer
// names what the link leads to. A file or folder without links is removed,
// and its path is not looked up (it may lie on a mount that does not answer).
bool ReadMarkedLink(int procFd, const char* pidName, const char* file, std::string* path) {
  if (!ReadLink(procFd, pidName, file, path)) return false;
  const std::string_view kept = WithoutDeletedMark(*path);
  if (kept.size() == path->size()) return true;
  char link[64];
  ProcessPath(link, pidName, file);
  struct stat linked {};
  struct stat named {};
  const int saved = errno;
  const bool same = StatAt(procFd, link, &linked) == 0 && linked.st_nlink > 0 &&
                    StatAt(AT_FDCWD, path->c_str(), &named) == 0 && linked.st_dev == named.st_dev &&
                    linked.st_ino == named.st_ino;
  errno = saved;
  if (!same) path->resize(kept.size());
  return true;
}

}  // namespace

Directory OpenDirectoryAt(int dirFd, const char* path) {
  FileDescriptor fd(openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return Directory(nullptr);
  DIR* dir = fdopendir(fd.get());
  if (dir == nullptr) return Directory(nullptr);
  fd.Release();  // closedir closes it now
  return Directory(dir);
}

ssize_t ReadProcFile(int procFd, const char* pidName, const char* file, char* buffer,
                     size_t capacity) {
  char path[64];
  ProcessPath(path, pidName, file);
  // O_NONBLOCK: under another root a FIFO could stand where a /proc file
  // should, and neither its open nor its read may wait for a writer.
  const FileDescriptor fd(openat(procFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return -1;
  ssize_t n;
  do {
    n = read(fd.get(), buffer, capacity);
  } while (n < 0 && errno == EINTR);
  return n;
}

ssize_t ReadOwnProcFile(uint32_t pid, const char* file, char* buffer, size_t capacity) {
  char pidName[kDecimalCapacity];
  const int length = FormatDecimal(pid, pidName);
  char folder[sizeof "/proc/" + kDecimalCapacity] = "/proc/";
  memcpy(folder + sizeof "/proc/" - 1, pidName, static_cast<size_t>(length) + 1);
  return ReadProcFile(AT_FDCWD, folder, file, buffer, capacity);
}

bool ReadExecutablePath(int procFd, const char* pidName, std::string* path) {
  return ReadMarkedLink(procFd, pidName, "exe", path);
}

bool ReadWorkingDirectory(int procFd, const char* pidName, std::string* path) {
  return ReadMarkedLink(procFd, pidName, "cwd", path);
}

bool ReadCmdline(int procFd, const char* pidName, std::string* text) {
  char path[64];
  ProcessPath(path, pidName, "cmdline");
  const FileDescriptor fd(openat(procFd, path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return false;
  text->clear();
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    text->append(buffer, static_cast<size_t>(n));
    // The kernel fills a read of cmdline unless it reached the arguments'
    // end (or memory it cannot read, where a further read stops as well):
    // a short read is the end, and the read that would give 0 is spared.
    if (static_cast<size_t>(n) < sizeof buffer) return true;
  }
}

std::string FullProcessName(int procFd, const char* pidName, std::string_view comm) {
  return FullNameOf(
      comm, kCommMaxLength, [&] { return ReadLink(procFd, pidName); },
      [&] { return ReadArgv0(procFd, pidName); });
}

}  // namespace torv
