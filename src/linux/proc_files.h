// Reading one process's files under a proc root: what the Linux walks share.
// Every read may meet a process that has ended or that is hidden from us.
#pragma once

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "file_descriptor.h"

namespace torv {

class Directory {
 public:
  explicit Directory(DIR* dir) : dir_(dir) {}
  ~Directory() {
    if (dir_ != nullptr) closedir(dir_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  Directory(Directory&& other) noexcept : dir_(other.dir_) { other.dir_ = nullptr; }
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// The directory `path` relative to `dirFd`; get() is null where it cannot be
// opened (the process has ended, or is hidden from us).
Directory OpenDirectoryAt(int dirFd, const char* path);

// The stat line is about 300 bytes; the fields we read sit in its first 250
// even with the longest command name, so a cut read still parses.
constexpr size_t kStatCapacity = 1024;

// One read of a small file of the process folder `pidName`, relative to the
// proc root's descriptor. The process may have ended, or may be hidden from
// us: -1 and errno then.
ssize_t ReadProcFile(int procFd, const char* pidName, const char* file, char* buffer,
                     size_t capacity);

// ReadProcFile of the process `pid` in the caller's own /proc: the checks
// of one process that the signals and the waits make.
ssize_t ReadOwnProcFile(uint32_t pid, const char* file, char* buffer, size_t capacity);

// Gone (ENOENT, ESRCH) or hidden (EACCES, EPERM): a snapshot taken a moment
// later would not list the process either.
bool ProcessUnlisted(int error);

// The target of the process's exe link without the " (deleted)" that the
// kernel adds for a removed or replaced executable (kept where the path
// still names the running file: a file whose name ends so); false when it
// cannot be read (another user's process, a kernel thread, a zombie) with
// errno set.
bool ReadExecutablePath(int procFd, const char* pidName, std::string* path);

// The target of the process's cwd link, as ReadExecutablePath reads exe.
bool ReadWorkingDirectory(int procFd, const char* pidName, std::string* path);

// The whole of the process's cmdline, however long; false when it cannot be
// opened or read, with errno set.
bool ReadCmdline(int procFd, const char* pidName, std::string* text);

// The process's full name by proclist's rule (ChooseProcessName): `comm`,
// or where the kernel may have cut it, the name of its executable or of
// argv[0] that it begins.
std::string FullProcessName(int procFd, const char* pidName, std::string_view comm);

}  // namespace torv
