#include "proc_stat.h"

#include <string.h>

#include <optional>
#include <string>
#include <vector>

namespace torv {
namespace {

// Decimal digits up to the end or a non-digit, at most `max`; false on none
// or overflow.
template <class Unsigned>
bool ParseDecimal(std::string_view text, size_t* pos, Unsigned max, Unsigned* value) {
  Unsigned v = 0;
  size_t i = *pos;
  const size_t first = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    const Unsigned digit = static_cast<Unsigned>(text[i] - '0');
    // max / 10 and max % 10 fold to constants: no division per digit.
    if (v > max / 10 || (v == max / 10 && digit > max % 10)) return false;
    v = v * 10 + digit;
    ++i;
  }
  if (i == first) return false;
  *pos = i;
  *value = v;
  return true;
}

bool ParseU32(std::string_view text, size_t* pos, uint32_t* value) {
  return ParseDecimal<uint32_t>(text, pos, UINT32_MAX, value);
}

// A number's end: the end of the text, a space or a line feed.
bool EndsField(std::string_view text, size_t pos) {
  return pos == text.size() || text[pos] == ' ' || text[pos] == '\n';
}

// Fields 5 to 22 of the text after the parent pid (`pos` at its end): the
// start time, and with `usage` or `flags` what StatFields says.
void ParseTail(std::string_view stat, size_t pos, bool usage, bool flags, StatFields* out) {
  for (int field = 5; field <= 22; ++field) {
    // A space, then a run of other bytes.
    if (pos >= stat.size() || stat[pos] != ' ') return;
    ++pos;
    size_t end;
    if (field < 22) {
      const void* space = memchr(stat.data() + pos, ' ', stat.size() - pos);
      if (space == nullptr) return;
      end = static_cast<size_t>(static_cast<const char*>(space) - stat.data());
      if (end == pos) return;  // an empty field
      const bool wanted = usage ? field == 14 || field == 15 || field == 20 : flags && field == 9;
      if (!wanted) {
        pos = end;
        continue;
      }
    }
    uint64_t value = 0;
    if (!ParseDecimal<uint64_t>(stat, &pos, UINT64_MAX, &value) || !EndsField(stat, pos)) return;
    switch (field) {
      case 9:
        out->flags = value;
        out->hasFlags = true;
        break;
      case 14:
        out->userTicks = value;
        break;
      case 15:
        out->systemTicks = value;
        break;
      case 20:
        out->threads = value;
        out->hasUsage = true;
        break;
      case 22:
        out->startTicks = value;
        out->hasStartTicks = true;
        break;
      default:
        break;
    }
  }
}

}  // namespace

bool ParseStat(std::string_view stat, StatFields* out, StatExtent extent) {
  const size_t open = stat.find('(');
  if (open == std::string_view::npos) return false;
  // memrchr rather than rfind: the name's end is searched from the back of
  // every stat line, and a byte-at-a-time scan showed in the snapshot's profile.
  const void* last = memrchr(stat.data(), ')', stat.size());
  if (last == nullptr) return false;
  const size_t close = static_cast<size_t>(static_cast<const char*>(last) - stat.data());
  if (close < open) return false;
  // After the name: " S PPID " (state is one character).
  size_t pos = close + 1;
  if (stat.size() - pos < 4 || stat[pos] != ' ' || stat[pos + 2] != ' ') return false;
  pos += 3;
  uint32_t parent = 0;
  if (!ParseU32(stat, &pos, &parent)) return false;
  if (!EndsField(stat, pos)) return false;
  *out = StatFields{};
  out->comm = stat.substr(open + 1, close - open - 1);
  out->parentPid = parent;
  out->state = stat[close + 2];
  if (extent != StatExtent::kParent)
    ParseTail(stat, pos, extent == StatExtent::kUsage, extent == StatExtent::kFlags, out);
  return true;
}

bool ParseStatm(std::string_view statm, uint64_t* sizePages, uint64_t* residentPages) {
  size_t pos = 0;
  if (!ParseDecimal<uint64_t>(statm, &pos, UINT64_MAX, sizePages) || pos >= statm.size() ||
      statm[pos] != ' ')
    return false;
  ++pos;
  return ParseDecimal<uint64_t>(statm, &pos, UINT64_MAX, residentPages) && EndsField(statm, pos);
}

namespace {

// What follows "KEY:" on the line of that key, or none.
std::optional<std::string_view> StatusValue(std::string_view status, std::string_view key) {
  for (size_t line = 0; line < status.size();) {
    size_t end = status.find('\n', line);
    if (end == std::string_view::npos) end = status.size();
    const std::string_view text = status.substr(line, end - line);
    if (text.size() > key.size() && text.substr(0, key.size()) == key && text[key.size()] == ':')
      return text.substr(key.size() + 1);
    line = end + 1;
  }
  return std::nullopt;
}

// The first number of a status line's value, at most `max`, or false.
template <class Unsigned>
bool StatusNumber(std::string_view value, Unsigned max, Unsigned* number) {
  size_t pos = 0;
  while (pos < value.size() && (value[pos] == '\t' || value[pos] == ' ')) ++pos;
  return ParseDecimal<Unsigned>(value, &pos, max, number) &&
         (pos == value.size() || value[pos] == '\t' || value[pos] == ' ');
}

}  // namespace

bool ParseStatusNumber(std::string_view status, std::string_view key, uint32_t* value) {
  const std::optional<std::string_view> text = StatusValue(status, key);
  return text && StatusNumber<uint32_t>(*text, UINT32_MAX, value);
}

bool ParseStatusMemory(std::string_view status, bool whole, uint64_t* virtualBytes,
                       uint64_t* residentBytes) {
  const std::optional<std::string_view> size = StatusValue(status, "VmSize");
  const std::optional<std::string_view> resident = StatusValue(status, "VmRSS");
  uint64_t sizeKib = 0;
  uint64_t residentKib = 0;
  if (size || resident) {
    constexpr uint64_t kMaxKib = UINT64_MAX / 1024;
    if (!size || !resident || !StatusNumber(*size, kMaxKib, &sizeKib) ||
        !StatusNumber(*resident, kMaxKib, &residentKib))
      return false;
  } else if (!whole) {
    // Neither line in a cut file: they may have been cut off.
    return false;
  }
  // Neither line in the whole file: no memory of its own.
  *virtualBytes = sizeKib * 1024;
  *residentBytes = residentKib * 1024;
  return true;
}

bool ParseRunnable(std::string_view loadavg, uint32_t* running) {
  size_t pos = 0;
  for (int field = 1; field < 4; ++field) {
    pos = loadavg.find(' ', pos);
    if (pos == std::string_view::npos) return false;
    ++pos;
  }
  return ParseU32(loadavg, &pos, running) && pos < loadavg.size() && loadavg[pos] == '/';
}

void SplitCpuTime(uint64_t userTicks, uint64_t systemTicks, uint64_t totalNs, double* userMs,
                  double* systemMs) {
  const double total = static_cast<double>(totalNs) / 1e6;
  const double ticks = static_cast<double>(userTicks) + static_cast<double>(systemTicks);
  // All of it to the one part that has ticks (to user where neither has).
  *userMs = systemTicks == 0 ? total : total * static_cast<double>(userTicks) / ticks;
  *systemMs = total - *userMs;
}

bool ParsePidName(const char* name, uint32_t* pid) {
  const std::string_view text(name);
  size_t pos = 0;
  if (text.empty() || text[0] == '0') return false;
  return ParseU32(text, &pos, pid) && pos == text.size();
}

bool ParseBootTime(std::string_view procStat, int64_t* seconds) {
  constexpr std::string_view kKey = "btime ";
  for (size_t line = 0; line < procStat.size();) {
    const size_t end = procStat.find('\n', line);
    const std::string_view text =
        procStat.substr(line, end == std::string_view::npos ? std::string_view::npos : end - line);
    if (text.substr(0, kKey.size()) == kKey) {
      size_t pos = kKey.size();
      uint64_t value = 0;
      if (!ParseDecimal<uint64_t>(text, &pos, INT64_MAX, &value) || pos != text.size())
        return false;
      *seconds = static_cast<int64_t>(value);
      return true;
    }
    if (end == std::string_view::npos) break;
    line = end + 1;
  }
  return false;
}

std::vector<std::string> SplitCmdline(std::string_view cmdline) {
  std::vector<std::string> argv;
  // Each argument ends with a NUL; a process that rewrote its arguments may
  // leave the last one without.
  if (cmdline.empty()) return argv;
  if (cmdline.back() == '\0') cmdline.remove_suffix(1);
  // A title written in place over the arguments (process.title,
  // setproctitle) fills the rest of their room with NULs: one argument and
  // then NULs alone is that title, as ps shows it.
  const size_t first = cmdline.find('\0');
  if (first != std::string_view::npos && first > 0 &&
      cmdline.find_first_not_of('\0', first) == std::string_view::npos) {
    argv.emplace_back(cmdline.substr(0, first));
    return argv;
  }
  for (size_t start = 0;;) {
    const size_t end = cmdline.find('\0', start);
    argv.emplace_back(cmdline.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return argv;
}

double StartTimeMs(uint64_t startTicks, const BootClock& clock) {
  const uint64_t hz = clock.ticksPerSecond == 0 ? 100 : clock.ticksPerSecond;
  // Whole seconds and the rest apart, the seconds as a double: no overflow
  // for any tick count, and exact for any a kernel gives.
  const double seconds =
      static_cast<double>(clock.bootSeconds) + static_cast<double>(startTicks / hz);
  return seconds * 1000 + static_cast<double>((startTicks % hz) * 1000 / hz);
}

}  // namespace torv
