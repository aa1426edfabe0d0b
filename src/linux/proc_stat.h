// Pure parsers for the kernel's /proc text; no I/O, testable on fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torv {

struct StatFields {
  std::string_view comm;  // between the first '(' and the last ')'
  uint32_t parentPid;
  // Field 22: clock ticks from boot to the process's start. Absent (false)
  // when the line ends before it, as a cut read would, or is malformed
  // between the parent pid and it.
  bool hasStartTicks;
  uint64_t startTicks;
};

// How far ParseStat reads: to the parent pid, or on to the start time.
// Skipping the 17 fields before the start time costs more than the rest of
// the parse, so a walk that wants only the pairs stops at the parent.
enum class StatExtent { kParent, kStartTime };

// Parses "PID (COMM) STATE PPID ... STARTTIME ..." of /proc/PID/stat. The
// command name may hold spaces, parentheses and newlines, so the fields after
// it are read only after the LAST ')'. Fields 5 to 21 are skipped as runs of
// bytes other than a space. False when the text is not of that form up to
// the parent pid; the start time is optional (see StatFields), and never
// read with StatExtent::kParent.
bool ParseStat(std::string_view stat, StatFields* out, StatExtent extent = StatExtent::kStartTime);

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
