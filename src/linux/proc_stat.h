// Pure parsers for the kernel's /proc text; no I/O, testable on fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace torv {

struct StatFields {
  std::string_view comm;  // between the first '(' and the last ')'
  uint32_t parentPid;
  // Field 22: clock ticks from boot to the process's start. Absent (false)
  // when the line ends before it, as a cut read would, or is malformed
  // between the parent pid and it.
  bool hasStartTicks;
  uint64_t startTicks;
  char state;  // field 3
  // With StatExtent::kUsage alone: user and system CPU time in clock ticks
  // (fields 14, 15) and threads (20). Absent (false) when the line ends
  // before field 20 or one of them is not a number. (Its resident size,
  // field 24, is the kernel's per-processor estimate: statm has the sum.)
  bool hasUsage;
  uint64_t userTicks;
  uint64_t systemTicks;
  uint64_t threads;
  // With StatExtent::kFlags alone: the kernel's flags of the process (field
  // 9, PF_* of linux/sched.h), or absent (false).
  bool hasFlags;
  uint64_t flags;
};

// How far ParseStat reads: to the parent pid, or on to the start time, and
// with kUsage the fields before it that StatFields names (with kFlags the
// flags instead). Skipping the 17
// fields before the start time costs more than the rest of the parse, so a
// walk that wants only the pairs stops at the parent.
enum class StatExtent { kParent, kStartTime, kUsage, kFlags };

// Parses "PID (COMM) STATE PPID ... STARTTIME ..." of /proc/PID/stat. The
// command name may hold spaces, parentheses and newlines, so the fields after
// it are read only after the LAST ')'. Fields 5 to 21 are skipped as runs of
// bytes other than a space. False when the text is not of that form up to
// the parent pid; the start time (StatExtent::kStartTime, kUsage) and the
// usage (kUsage) are optional (see StatFields), and never read with kParent.
bool ParseStat(std::string_view stat, StatFields* out, StatExtent extent = StatExtent::kStartTime);

// The first two numbers of /proc/PID/statm: the virtual size and the
// resident pages, or false.
bool ParseStatm(std::string_view statm, uint64_t* sizePages, uint64_t* residentPages);

// The first number of the line "KEY:\t..." of /proc/PID/status (Tgid, the
// real uid of Uid), or false.
bool ParseStatusNumber(std::string_view status, std::string_view key, uint32_t* value);

// What status shares with statm: the virtual size and the resident size
// (VmSize and VmRSS, which it gives in KiB), in bytes. A process without
// memory of its own (a kernel thread, a zombie) has neither line: zero
// then, as statm says, but only when `status` is the whole file (`whole`):
// a cut one may have lost them. False when they cannot be told.
bool ParseStatusMemory(std::string_view status, bool whole, uint64_t* virtualBytes,
                       uint64_t* residentBytes);

// The arguments in /proc/PID/cmdline's text, each ended by a NUL (a
// process that rewrote them may leave the last one without). An empty text
// (a kernel thread's, a zombie's, a program started with none) gives none.
// A first argument followed by NULs alone is a title written over the
// arguments and its padding: that one argument (a program started with
// only empty arguments after the first looks the same, and shows so).
std::vector<std::string> SplitCmdline(std::string_view cmdline);

// The number of runnable threads now, including the caller ("R" of
// "R/TOTAL", the fourth field of /proc/loadavg), or false.
bool ParseRunnable(std::string_view loadavg, uint32_t* running);

// A process's user and system CPU time in milliseconds from its CPU clock
// (`totalNs`, the scheduler's count) split as its stat line's ticks split it,
// as the kernel splits that same total before it rounds each part down to a
// tick.
void SplitCpuTime(uint64_t userTicks, uint64_t systemTicks, uint64_t totalNs, double* userMs,
                  double* systemMs);

// A /proc entry name that is a process id ("1234"), or false.
bool ParsePidName(const char* name, uint32_t* pid);

// What turns a start time in clock ticks into milliseconds since the Unix
// epoch: the boot time and the tick rate.
struct BootClock {
  int64_t bootSeconds;      // "btime" of /proc/stat
  uint64_t ticksPerSecond;  // sysconf(_SC_CLK_TCK), USER_HZ
};

// The "btime N" line of /proc/stat's text, or false.
bool ParseBootTime(std::string_view procStat, int64_t* seconds);

// Milliseconds since the Unix epoch, rounded down to a whole millisecond, so
// that two computations from the same ticks and clock are equal.
double StartTimeMs(uint64_t startTicks, const BootClock& clock);

}  // namespace torv
