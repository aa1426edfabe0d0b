#include "proc_stat.h"

#include <string.h>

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

// Field 22 of the text after the parent pid (`pos` at its end), or false.
bool ParseStartTicks(std::string_view stat, size_t pos, uint64_t* ticks) {
  // Fields 5 to 21: a space, then a run of other bytes.
  for (int field = 5; field < 22; ++field) {
    if (pos >= stat.size() || stat[pos] != ' ') return false;
    ++pos;
    const void* space = memchr(stat.data() + pos, ' ', stat.size() - pos);
    if (space == nullptr) return false;
    const size_t end = static_cast<size_t>(static_cast<const char*>(space) - stat.data());
    if (end == pos) return false;  // an empty field
    pos = end;
  }
  ++pos;  // the space before field 22
  return ParseDecimal<uint64_t>(stat, &pos, UINT64_MAX, ticks) && EndsField(stat, pos);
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
  out->comm = stat.substr(open + 1, close - open - 1);
  out->parentPid = parent;
  out->startTicks = 0;
  out->hasStartTicks =
      extent == StatExtent::kStartTime && ParseStartTicks(stat, pos, &out->startTicks);
  return true;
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

double StartTimeMs(uint64_t startTicks, const BootClock& clock) {
  const uint64_t hz = clock.ticksPerSecond == 0 ? 100 : clock.ticksPerSecond;
  // Whole seconds and the rest apart, the seconds as a double: no overflow
  // for any tick count, and exact for any a kernel gives.
  const double seconds =
      static_cast<double>(clock.bootSeconds) + static_cast<double>(startTicks / hz);
  return seconds * 1000 + static_cast<double>((startTicks % hz) * 1000 / hz);
}

}  // namespace torv
