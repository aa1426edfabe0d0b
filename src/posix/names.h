// Process names for people to read: which source to trust, and what a
// terminal may be sent. Pure functions over bytes.
#pragma once

#include <string>
#include <string_view>

namespace torv {

// The kernel keeps at most this many bytes of a command name.
constexpr size_t kCommMaxLength = 15;

// `exeTarget` without the " (deleted)" that the kernel adds to the link of
// a replaced or removed executable.
std::string_view WithoutDeletedMark(std::string_view exeTarget);

// The name to show for a process whose kernel command name is `comm`. A name
// of exactly `cutLength` bytes (the kernel's limit) may have been cut: then the
// base name of the executable (`exeTarget`, the /proc/PID/exe link) or else of
// `argv0` (or another longer name of the process) is used, but only when it
// starts with `comm`, so that a process that renamed itself keeps its chosen
// name. Empty sources count as unavailable.
std::string ChooseProcessName(std::string_view comm, std::string_view exeTarget,
                              std::string_view argv0, size_t cutLength = kCommMaxLength);

// ChooseProcessName with its sources read only as far as needed: `exeTarget()`
// where `comm` may have been cut, `argv0()` only where the executable did not
// serve. Each returns a std::string, empty when the system refuses.
template <class ExeTarget, class Argv0>
std::string FullNameOf(std::string_view comm, size_t cutLength, ExeTarget&& exeTarget,
                       Argv0&& argv0) {
  if (comm.size() != cutLength) return std::string(comm);
  const std::string exe = exeTarget();
  std::string name = ChooseProcessName(comm, exe, std::string_view(), cutLength);
  if (name.size() == cutLength) name = ChooseProcessName(comm, exe, argv0(), cutLength);
  return name;
}

// `name` with every control character (C0, DEL, C1), every Unicode
// bidirectional control (U+061C, U+200E, U+200F, U+202A..U+202E,
// U+2066..U+2069) and every byte that is not part of valid UTF-8 written as
// '?'; all else unchanged.
std::string TerminalSafe(std::string_view name);

}  // namespace torv
