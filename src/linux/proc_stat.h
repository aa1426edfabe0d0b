// Pure parsers for the kernel's /proc text; no I/O, testable on fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace torv {

struct StatFields {
  std::string_view comm;  // between the first '(' and the last ')'
  uint32_t parentPid;
};

// Parses "PID (COMM) STATE PPID ..." of /proc/PID/stat. The command name may
// hold spaces, parentheses and newlines, so the fields after it are read only
// after the LAST ')'. False when the text is not of that form.
bool ParseStat(std::string_view stat, StatFields* out);

// A /proc entry name that is a process id ("1234"), or false.
bool ParsePidName(const char* name, uint32_t* pid);

}  // namespace torv
