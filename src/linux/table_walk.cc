// The process table with start times and names from /proc, read by one
// thread or shared by several.
#include "table_walk.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "decimal.h"
#include "process_fields.h"

namespace torv {
namespace {

// Processes per share: small, so that helpers that start late still find
// work, and large enough that the shared counters stay out of the profile.
constexpr size_t kChunk = 16;

// More helpers than libuv's pool has threads (4 unless UV_THREADPOOL_SIZE
// says otherwise) would only wait for one to free up.
constexpr unsigned kMaxHelpers = 4;

// Failures that say nothing about the process read but that this process
// ran short: the table would miss processes that are there.
bool OutOfResources(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

// Processes from which a walk is worth sharing, and how many the last
// listing of /proc in this process found.
constexpr size_t kSplitFrom = 400;
std::atomic<size_t> lastListed{0};

// The whole of a small file (at most 1 MiB), or empty.
std::string ReadSmallFile(const std::string& path) {
  std::string text;
  const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return text;
  char buffer[4096];
  while (text.size() < (1u << 20)) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// The fields that the stat line gives.
constexpr FieldSet kStatLineFields = kFieldCpuTime | kFieldThreads | kFieldState;

// statm: seven numbers.
constexpr size_t kStatmCapacity = 256;

// status is about 1.5 KiB; Tgid and Uid sit in its first lines, VmSize and
// VmRSS in its middle.
constexpr size_t kStatusCapacity = 4096;

uint64_t PageSize() {
  const long size = sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<uint64_t>(size) : 4096;
}

// The process has ended (its folder is gone) or was never there.
bool ProcessGone(int error) { return error == ENOENT || error == ESRCH; }

// The process's CPU clock: the scheduler's nanoseconds of all its threads,
// up to their last tick, as clock_getcpuclockid names it (without that
// call's extra check); false when it is gone.
bool ProcessCpuNs(uint32_t pid, uint64_t* ns) {
  constexpr uint32_t kSchedClock = 2;  // CPUCLOCK_SCHED, of the whole process
  const clockid_t clock = static_cast<clockid_t>((~pid << 3) | kSchedClock);
  timespec used{};
  if (clock_gettime(clock, &used) != 0) return false;
  *ns = static_cast<uint64_t>(used.tv_sec) * 1000000000u + static_cast<uint64_t>(used.tv_nsec);
  return true;
}

// Whether `root` is a proc file system (not an empty folder or a tmpfs
// mounted over /proc).
bool IsProcFileSystem(const char* root) {
  constexpr decltype(statfs::f_type) kProcSuperMagic = 0x9fa0;
  struct statfs fs {};
  return statfs(root, &fs) == 0 && fs.f_type == kProcSuperMagic;
}

// What the kernel's btime is made of: the real time less the time since boot.
int64_t BootSecondsFromClocks() {
  timespec real{};
  timespec boot{};
  clock_gettime(CLOCK_REALTIME, &real);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  int64_t seconds = static_cast<int64_t>(real.tv_sec) - static_cast<int64_t>(boot.tv_sec);
  if (real.tv_nsec < boot.tv_nsec) --seconds;
  return seconds;
}

}  // namespace

BootClock ReadBootClock(const char* procRoot) {
  const long hz = sysconf(_SC_CLK_TCK);
  BootClock clock{0, hz > 0 ? static_cast<uint64_t>(hz) : 100};
  if (!ParseBootTime(ReadSmallFile(std::string(procRoot) + "/stat"), &clock.bootSeconds))
    clock.bootSeconds = BootSecondsFromClocks();
  return clock;
}

const BootClock& SystemBootClock() {
  static const BootClock clock = ReadBootClock("/proc");
  return clock;
}

ProcTableWalk::ProcTableWalk(std::string procRoot, TableDetail detail, const BootClock& clock,
                             WalkThreads threads, FieldSet fields, std::optional<uint32_t> only)
    : procRoot_(std::move(procRoot)),
      detail_(detail),
      clock_(clock),
      threads_(threads),
      fields_(detail == TableDetail::kFull ? fields : 0),
      only_(only),
      pageSize_(PageSize()) {}

void ProcTableWalk::Fail(int error) {
  int32_t none = 0;
  error_.compare_exchange_strong(none, error, std::memory_order_relaxed);
}

void ProcTableWalk::List() {
  dir_.emplace(opendir(procRoot_.c_str()));
  if (dir_->get() == nullptr) {
    Fail(errno);
    return;
  }
  // The CPU clocks take our ids: of this /proc's processes only where its
  // ids are ours.
  cpuClocks_ = (fields_ & kFieldCpuTime) != 0 && procRoot_ == "/proc" && TableIdsAreOurs();
  opened_ = true;
  if (only_) {
    if (*only_ != 0) pids_.push_back(*only_);
    slots_.resize(pids_.size());
    listedSlots_.resize(pids_.size());
    return;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir_->get());
    if (entry == nullptr) {
      if (errno != 0) Fail(errno);
      break;
    }
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    uint32_t pid;
    if (ParsePidName(entry->d_name, &pid)) pids_.push_back(pid);
  }
  slots_.resize(pids_.size());
  listedSlots_.resize(pids_.size());
  if (procRoot_ == "/proc") lastListed.store(pids_.size(), std::memory_order_relaxed);
}

void ProcTableWalk::Read(size_t index, int procFd, char (&stat)[kStatCapacity]) {
  char pidName[kDecimalCapacity];
  FormatDecimal(pids_[index], pidName);
  const ssize_t n = ReadProcFile(procFd, pidName, "stat", stat, sizeof stat);
  if (n < 0 && OutOfResources(errno)) Fail(errno);
  StatFields fields;
  const StatExtent extent = detail_ != TableDetail::kFull      ? StatExtent::kParent
                            : (fields_ & kStatLineFields) != 0 ? StatExtent::kUsage
                                                               : StatExtent::kStartTime;
  if (n <= 0 || !ParseStat(std::string_view(stat, static_cast<size_t>(n)), &fields, extent)) return;
  ProcessInfo& info = slots_[index];
  info.pid = pids_[index];
  info.parentPid = fields.parentPid;
  if (detail_ == TableDetail::kFull) {
    // Without its start time a process cannot be told from a later one of
    // the same id: it is left out, as an unreadable one is.
    if (!fields.hasStartTicks) return;
    info.startTime = StartTimeMs(fields.startTicks, clock_);
  }
  if (detail_ != TableDetail::kPairs) info.name = FullProcessName(procFd, pidName, fields.comm);
  if (detail_ == TableDetail::kFull && (fields_ != 0 || only_) &&
      !ReadFields(procFd, pidName, fields, &info))
    return;
  listedSlots_[index] = 1;
}

bool ProcTableWalk::ReadFields(int procFd, const char* pidName, const StatFields& stat,
                               ProcessInfo* info) {
  info->state.assign(1, stat.state);
  info->known |= kFieldState;
  if (stat.hasUsage) {
    // The stat line's ticks are 10 ms steps, so a busy thread could show
    // 120 % over 50 ms: the CPU clock's total, split as they split it.
    uint64_t totalNs = 0;
    if (cpuClocks_ && ProcessCpuNs(info->pid, &totalNs)) {
      SplitCpuTime(stat.userTicks, stat.systemTicks, totalNs, &info->userMs, &info->systemMs);
    } else {
      const double msPerTick = 1000.0 / static_cast<double>(clock_.ticksPerSecond);
      info->userMs = static_cast<double>(stat.userTicks) * msPerTick;
      info->systemMs = static_cast<double>(stat.systemTicks) * msPerTick;
    }
    info->threads = static_cast<uint32_t>(stat.threads);
    info->known |= kFieldCpuTime | kFieldThreads;
  }
  // status: the real uid, and for one process asked for by id, whether it
  // is a process (its thread group's leader) and not another thread. Read
  // for those, it gives the memory too, which spares the statm read.
  bool memoryRead = false;
  if ((fields_ & (kFieldUid | kFieldUser)) != 0 || only_) {
    char status[kStatusCapacity];
    const ssize_t n = ReadProcFile(procFd, pidName, "status", status, sizeof status);
    if (n < 0 && ProcessGone(errno)) return false;
    // One process asked for and its status not read: not that it is not there.
    if (n < 0 && OutOfResources(errno)) Fail(errno);
    const std::string_view text(status, n > 0 ? static_cast<size_t>(n) : 0);
    uint32_t tgid = 0;
    if (only_ && (!ParseStatusNumber(text, "Tgid", &tgid) || tgid != *only_)) return false;
    if (ParseStatusNumber(text, "Uid", &info->uid)) info->known |= kFieldUid;
    uint64_t virtualBytes = 0;
    uint64_t rssBytes = 0;
    if ((fields_ & kFieldMemory) != 0 && n > 0 &&
        ParseStatusMemory(text, static_cast<size_t>(n) < sizeof status, &virtualBytes, &rssBytes)) {
      info->virtualBytes = static_cast<double>(virtualBytes);
      info->rssBytes = static_cast<double>(rssBytes);
      info->known |= kFieldMemory;
      memoryRead = true;
    }
  }
  if ((fields_ & kFieldMemory) != 0 && !memoryRead) {
    char statm[kStatmCapacity];
    const ssize_t n = ReadProcFile(procFd, pidName, "statm", statm, sizeof statm);
    if (n < 0 && ProcessGone(errno)) return false;
    if (n < 0 && OutOfResources(errno)) Fail(errno);
    uint64_t sizePages = 0;
    uint64_t residentPages = 0;
    if (n > 0 &&
        ParseStatm(std::string_view(statm, static_cast<size_t>(n)), &sizePages, &residentPages)) {
      info->virtualBytes = static_cast<double>(sizePages) * static_cast<double>(pageSize_);
      info->rssBytes = static_cast<double>(residentPages) * static_cast<double>(pageSize_);
      info->known |= kFieldMemory;
    }
  }
  if ((fields_ & kFieldExe) != 0 && ReadExecutablePath(procFd, pidName, &info->exe))
    info->known |= kFieldExe;
  if ((fields_ & kFieldCwd) != 0 && ReadWorkingDirectory(procFd, pidName, &info->cwd))
    info->known |= kFieldCwd;
  if ((fields_ & (kFieldArgv | kFieldCommandLine)) != 0) {
    std::string cmdline;
    if (ReadCmdline(procFd, pidName, &cmdline)) {
      info->argv = SplitCmdline(cmdline);
      info->commandLine = JoinArguments(info->argv);
      info->known |= kFieldArgv | kFieldCommandLine;
    } else if (ProcessGone(errno)) {
      return false;
    } else if (OutOfResources(errno)) {
      Fail(errno);
    }
  }
  return true;
}

bool ProcTableWalk::Help() {
  bool listedHere = false;
  {
    const std::lock_guard<std::mutex> lock(listing_);
    if (!listed_) {
      startedAt_ = SteadyMs();
      List();
      listed_ = listedHere = true;
    }
  }
  const size_t count = pids_.size();
  if (count == 0) {
    if (listedHere) readAt_ = (startedAt_ + SteadyMs()) / 2;
    return listedHere;
  }
  char stat[kStatCapacity];
  for (;;) {
    const size_t begin = next_.fetch_add(kChunk, std::memory_order_relaxed);
    if (begin >= count) return false;
    // A share claimed means that the table is not complete, so not taken:
    // the directory is still open.
    const int procFd = dirfd(dir_->get());
    const size_t end = std::min(count, begin + kChunk);
    for (size_t i = begin; i < end; ++i) Read(i, procFd, stat);
    // The chunk that completes the count completes the table; acq_rel makes
    // every other helper's slots visible to this thread.
    const size_t before = done_.fetch_add(end - begin, std::memory_order_acq_rel);
    if (before + (end - begin) == count) {
      readAt_ = (startedAt_ + SteadyMs()) / 2;
      return true;
    }
    // Beside an event loop: a share takes a fraction of a millisecond, the
    // scheduler's time slice several; a loop woken meanwhile runs now.
    if (threads_ == WalkThreads::kPool) sched_yield();
  }
}

ProcessTable ProcTableWalk::Take() {
  // Every read is done: the descriptor goes back now, on the taking thread,
  // not when the walk is destroyed (on the event loop's thread, maybe much
  // later).
  dir_.reset();
  ProcessTable table;
  if (Error() == 0) {
    size_t kept = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (listedSlots_[i] == 0) continue;
      if (kept != i) slots_[kept] = std::move(slots_[i]);
      ++kept;
    }
    slots_.resize(kept);
    table = std::move(slots_);
    // A live table lists at least the caller: none is a /proc without
    // processes (an empty folder, a tmpfs mounted over it) or one that
    // hides every process, not an empty table. (ESRCH, as proclist says it.)
    if (table.empty() && !only_) Fail(ESRCH);
  }
  slots_.clear();
  listedSlots_.clear();
  // One thread looks the names up.
  if ((fields_ & kFieldUser) != 0) NameUsers(table, UserName);
  return table;
}

struct SharedTableWalk::State {
  State(TableDetail detail, WalkThreads threads, FieldSet fields,
        std::optional<uint32_t> only = std::nullopt)
      : walk("/proc", detail, SystemBootClock(), threads, fields, only) {}
  ProcTableWalk walk;
};

SharedTableWalk::SharedTableWalk(TableDetail detail, WalkThreads threads, FieldSet fields)
    : state_(new State(detail, threads, fields)) {}

ProcessTable CollectProcess(uint32_t pid, FieldSet fields, int32_t* error) {
  ProcTableWalk walk("/proc", TableDetail::kFull, SystemBootClock(), WalkThreads::kCaller, fields,
                     pid);
  walk.Help();
  ProcessTable table = walk.Take();
  *error = walk.Error();
  // Not found in a /proc that is no proc file system says nothing of the
  // process.
  if (table.empty() && *error == 0 && !IsProcFileSystem("/proc")) *error = ESRCH;
  return table;
}

SharedTableWalk::~SharedTableWalk() = default;

unsigned SharedTableWalk::Helpers() {
  // A walk of a small table takes well under a millisecond: a second thread
  // would cost more to wake and join than it saves.
  if (lastListed.load(std::memory_order_relaxed) < kSplitFrom) return 1;
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int available = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  unsigned helpers = std::clamp(static_cast<unsigned>(available), 1u, kMaxHelpers);
  // Processors taken by other work: a helper that waits for one holds back
  // the whole walk, which ends with its last share.
  uint32_t running = 0;
  if (ParseRunnable(ReadSmallFile("/proc/loadavg"), &running) && running > 1)
    helpers = running - 1 >= helpers ? 1 : helpers - (running - 1);
  return helpers;
}

bool SharedTableWalk::Help() { return state_->walk.Help(); }

ProcessTable SharedTableWalk::Take() { return state_->walk.Take(); }

int32_t SharedTableWalk::Error() const { return state_->walk.Error(); }

double SharedTableWalk::ReadAt() const { return state_->walk.ReadAt(); }

bool TableIdsAreOurs() {
  char target[kDecimalCapacity + 1];
  const ssize_t n = readlink("/proc/self", target, sizeof target - 1);
  if (n <= 0) return false;
  target[n] = '\0';
  uint32_t pid = 0;
  return ParsePidName(target, &pid) && pid == static_cast<uint32_t>(getpid());
}

}  // namespace torv
