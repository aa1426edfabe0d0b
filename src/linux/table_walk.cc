// The process table with start times and names from /proc, read by one
// thread or shared by several.
#include "table_walk.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "affinity.h"

namespace torv {
namespace {

// Processes per share: small, so that helpers that start late still find
// work, and large enough that the shared counters stay out of the profile.
constexpr size_t kChunk = 16;

// More helpers than libuv's pool has threads (4 unless UV_THREADPOOL_SIZE
// says otherwise) would only wait for one to free up.
constexpr unsigned kMaxHelpers = 4;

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
                             WalkThreads threads)
    : procRoot_(std::move(procRoot)), detail_(detail), clock_(clock), threads_(threads) {}

void ProcTableWalk::List() {
  dir_.emplace(opendir(procRoot_.c_str()));
  if (dir_->get() == nullptr) return;
  for (;;) {
    // A readdir that fails ends the list where it stands, as for the pairs.
    const dirent* entry = readdir(dir_->get());
    if (entry == nullptr) break;
    if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
    uint32_t pid;
    if (ParsePidName(entry->d_name, &pid)) pids_.push_back(pid);
  }
  slots_.resize(pids_.size());
}

void ProcTableWalk::Read(size_t index, int procFd, char (&stat)[kStatCapacity]) {
  char pidName[kDecimalCapacity];
  FormatDecimal(pids_[index], pidName);
  const ssize_t n = ReadProcFile(procFd, pidName, "stat", stat, sizeof stat);
  StatFields fields;
  const StatExtent extent =
      detail_ == TableDetail::kFull ? StatExtent::kStartTime : StatExtent::kParent;
  if (n <= 0 || !ParseStat(std::string_view(stat, static_cast<size_t>(n)), &fields, extent)) return;
  Slot& slot = slots_[index];
  slot.info.pid = pids_[index];
  slot.info.parentPid = fields.parentPid;
  if (detail_ == TableDetail::kFull) {
    // Without its start time a process cannot be told from a later one of
    // the same id: it is left out, as an unreadable one is.
    if (!fields.hasStartTicks) return;
    slot.info.startTime = StartTimeMs(fields.startTicks, clock_);
    slot.info.name = FullProcessName(procFd, pidName, fields.comm);
  }
  slot.listed = true;
}

bool ProcTableWalk::Help() {
  bool listedHere = false;
  {
    const std::lock_guard<std::mutex> lock(listing_);
    if (!listed_) {
      List();
      listed_ = listedHere = true;
    }
  }
  const size_t count = pids_.size();
  if (count == 0) return listedHere;
  const int procFd = dirfd(dir_->get());
  char stat[kStatCapacity];
  for (;;) {
    const size_t begin = next_.fetch_add(kChunk, std::memory_order_relaxed);
    if (begin >= count) return false;
    const size_t end = std::min(count, begin + kChunk);
    for (size_t i = begin; i < end; ++i) Read(i, procFd, stat);
    // The chunk that completes the count completes the table; acq_rel makes
    // every other helper's slots visible to this thread.
    const size_t before = done_.fetch_add(end - begin, std::memory_order_acq_rel);
    if (before + (end - begin) == count) return true;
    // Beside an event loop: a share takes a fraction of a millisecond, the
    // scheduler's time slice several; a loop woken meanwhile runs now.
    if (threads_ == WalkThreads::kPool) sched_yield();
  }
}

ProcessTable ProcTableWalk::Take() {
  ProcessTable table;
  table.reserve(slots_.size());
  for (Slot& slot : slots_) {
    if (slot.listed) table.push_back(std::move(slot.info));
  }
  slots_.clear();
  return table;
}

struct SharedTableWalk::State {
  State(TableDetail detail, WalkThreads threads)
      : walk("/proc", detail, SystemBootClock(), threads) {}
  ProcTableWalk walk;
};

SharedTableWalk::SharedTableWalk(TableDetail detail, WalkThreads threads)
    : state_(new State(detail, threads)) {}

SharedTableWalk::~SharedTableWalk() = default;

unsigned SharedTableWalk::Helpers() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int available = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
  return std::clamp(static_cast<unsigned>(available), 1u, kMaxHelpers);
}

bool SharedTableWalk::Help() { return state_->walk.Help(); }

ProcessTable SharedTableWalk::Take() { return state_->walk.Take(); }

}  // namespace torv
