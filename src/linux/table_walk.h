// The Linux table walk with start times and names, as the platform's
// SharedTableWalk runs it over /proc and the tests over fixtures.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "proc_files.h"
#include "proc_stat.h"

namespace torv {

// The clock of a proc root: "btime" of its stat file (or, where that cannot
// be read, the system's real time less its time since boot) and the tick rate.
BootClock ReadBootClock(const char* procRoot);

// /proc's clock, read once per process. The kernel computes btime afresh on
// each read, and two reads can differ by a second; start times from one
// reading compare equal.
const BootClock& SystemBootClock();

// A walk of `procRoot` that several threads share: the first Help() lists
// the directory (the others wait for that list), then every helper takes
// chunks of it in turn, each process's slot written by one thread only.
class ProcTableWalk {
 public:
  // `only`: that process alone, as the table would list it (not a thread's
  // id, which /proc answers too though it does not list it).
  ProcTableWalk(std::string procRoot, TableDetail detail, const BootClock& clock,
                WalkThreads threads = WalkThreads::kCaller, FieldSet fields = 0,
                std::optional<uint32_t> only = std::nullopt);
  ProcTableWalk(const ProcTableWalk&) = delete;
  ProcTableWalk& operator=(const ProcTableWalk&) = delete;

  bool Help();
  ProcessTable Take();
  int32_t Error() const { return error_.load(std::memory_order_relaxed); }
  double ReadAt() const { return readAt_; }
  // False when the proc root itself could not be opened.
  bool Opened() const { return opened_; }

 private:
  void List();
  void Fail(int error);  // keeps the first failure
  void Read(size_t index, int procFd, char (&stat)[kStatCapacity]);
  // False when the process ended meanwhile, or is not a process.
  bool ReadFields(int procFd, const char* pidName, const StatFields& stat, ProcessInfo* info);

  const std::string procRoot_;
  const TableDetail detail_;
  const BootClock clock_;
  const WalkThreads threads_;
  const FieldSet fields_;
  const std::optional<uint32_t> only_;
  const uint64_t pageSize_;
  // Not a std::once_flag: std::call_once's pthread_once is GLIBC_2.34 in
  // the glibc that builds the prebuilt file, which would then not load
  // where glibc is older (Node 20 runs on 2.28).
  std::mutex listing_;
  bool listed_ = false;  // under listing_
  std::optional<Directory> dir_;
  std::vector<uint32_t> pids_;  // in the directory's order
  // One per pid, made into the table in place: a table of a few thousand
  // processes is hundreds of KiB, and a second one would cost its page
  // faults afresh on every walk wherever the allocator gives it back.
  ProcessTable slots_;
  std::vector<char> listedSlots_;  // 0: ended or unreadable before its stat was read
  bool cpuClocks_ = false;         // cpuTime from the processes' CPU clocks (set by List)
  std::atomic<size_t> next_{0};
  std::atomic<size_t> done_{0};
  std::atomic<int32_t> error_{0};
  double startedAt_ = 0;  // under listing_: when the first Help() began
  double readAt_ = 0;     // written by the Help() that completes the table
  bool opened_ = false;   // under listing_
};

}  // namespace torv
