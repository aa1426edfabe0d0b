#include "proc_stat.h"

#include <string.h>

namespace torv {
namespace {

// Decimal digits up to the end or a non-digit; false on none or overflow.
bool ParseU32(std::string_view text, size_t* pos, uint32_t* value) {
  uint64_t v = 0;
  size_t i = *pos;
  const size_t first = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    if (v > UINT32_MAX) return false;
    ++i;
  }
  if (i == first) return false;
  *pos = i;
  *value = static_cast<uint32_t>(v);
  return true;
}

}  // namespace

bool ParseStat(std::string_view stat, StatFields* out) {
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
  if (pos < stat.size() && stat[pos] != ' ' && stat[pos] != '\n') return false;
  out->comm = stat.substr(open + 1, close - open - 1);
  out->parentPid = parent;
  return true;
}

bool ParsePidName(const char* name, uint32_t* pid) {
  const std::string_view text(name);
  size_t pos = 0;
  if (text.empty() || text[0] == '0') return false;
  return ParseU32(text, &pos, pid) && pos == text.size();
}

}  // namespace torv
