// The process table from /proc: one entry per process (thread-group leader),
// in the order the directory yields them.
#include "platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "names.h"
#include "proc_root.h"
#include "proc_stat.h"

namespace torv {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class Directory {
 public:
  explicit Directory(DIR* dir) : dir_(dir) {}
  ~Directory() {
    if (dir_ != nullptr) closedir(dir_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// "PID/" + file into `path`; pid names are short, so this always fits.
void ProcessPath(char (&path)[64], const char* pidName, const char* file) {
  size_t n = strnlen(pidName, 20);
  memcpy(path, pidName, n);
  path[n++] = '/';
  const size_t fileLength = strlen(file);
  memcpy(path + n, file, fileLength + 1);
}

// One read of a small /proc file relative to the /proc descriptor. The
// process may have ended, or may be hidden from us: -1 then.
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

// The stat line is about 300 bytes; the fields we read sit in its first 100
// even with the longest command name, so a cut read still parses.
constexpr size_t kStatCapacity = 1024;

struct WalkEnd {
  bool opened;  // false: the root itself could not be opened
  // errno of that failure, of a readdir that failed, or else of the last stat
  // that failed for another reason than its process (EMFILE, ENOMEM); or 0.
  int error;
};

// Gone (ENOENT, ESRCH) or hidden (EACCES, EPERM): a snapshot taken a moment
// later would not list the process either.
bool ProcessUnlisted(int error) {
  return error == ENOENT || error == ESRCH || error == EACCES || error == EPERM;
}

// Calls visit(pidName, pid, stat fields, procFd) for each process whose stat
// could be read.
template <class Visit>
WalkEnd ForEachProcess(const char* procRoot, Visit&& visit) {
  const Directory dir(opendir(procRoot));
  if (dir.get() == nullptr) return {false, errno};
  const int procFd = dirfd(dir.get());
  char stat[kStatCapacity];
  int lastFailure = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir.get());
    if (entry == nullptr) return {true, errno != 0 ? errno : lastFailure};
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    uint32_t pid;
    if (!ParsePidName(entry->d_name, &pid)) continue;
    const ssize_t n = ReadProcFile(procFd, entry->d_name, "stat", stat, sizeof stat);
    if (n < 0 && !ProcessUnlisted(errno)) lastFailure = errno;
    StatFields fields;
    if (n <= 0 || !ParseStat(std::string_view(stat, static_cast<size_t>(n)), &fields)) continue;
    visit(entry->d_name, pid, fields, procFd);
  }
}

std::string ReadLink(int procFd, const char* pidName) {
  char path[64];
  ProcessPath(path, pidName, "exe");
  char target[4096];
  const ssize_t n = readlinkat(procFd, path, target, sizeof target);
  // A target that fills the buffer may have been cut.
  if (n <= 0 || static_cast<size_t>(n) == sizeof target) return std::string();
  return std::string(target, static_cast<size_t>(n));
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

}  // namespace

ProcessPairList CollectProcessPairsAt(const char* procRoot) {
  ProcessPairList pairs;
  ForEachProcess(procRoot, [&pairs](const char*, uint32_t pid, const StatFields& fields, int) {
    pairs.push_back(pid);
    pairs.push_back(fields.parentPid);
  });
  return pairs;
}

ProcessPairList CollectProcessPairs() { return CollectProcessPairsAt("/proc"); }

bool WalkProcessNamesAt(const char* procRoot, ProcessWalkSink& sink) {
  bool any = false;
  const WalkEnd end = ForEachProcess(
      procRoot, [&](const char* pidName, uint32_t pid, const StatFields& fields, int procFd) {
        any = true;
        std::string name;
        if (fields.comm.size() == kCommMaxLength) {
          // Possibly cut by the kernel: look for the whole name.
          const std::string exe = ReadLink(procFd, pidName);
          name = ChooseProcessName(fields.comm, exe, std::string_view());
          if (name.size() == kCommMaxLength)  // exe did not serve: try argv[0]
            name = ChooseProcessName(fields.comm, exe, ReadArgv0(procFd, pidName));
        } else {
          name.assign(fields.comm);
        }
        sink.OnProcess(pid, fields.parentPid, name.c_str());
      });
  if (!end.opened) {
    sink.OnFailure(WalkStep::kOpenTable, end.error);
    return false;
  }
  if (!any) {
    // No readable entry: the failure that stopped us, or for a table that
    // is empty "no such process", the nearest errno to an empty list.
    const int code = end.error != 0 ? end.error : ESRCH;
    sink.OnFailure(WalkStep::kFirstEntry, code);
    return false;
  }
  return true;
}

bool WalkProcessNames(ProcessWalkSink& sink) { return WalkProcessNamesAt("/proc", sink); }

}  // namespace torv
