// libFuzzer target: ParseStat (the parent pid and the start time) on
// arbitrary bytes, checked against a naive reference, ParseStatusMemory on
// them as a status file, and ChooseProcessName on what the bytes split into.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "names.h"
#include "proc_stat.h"

namespace {

// Field 22 the obvious way: split what follows the parent pid at every
// space; 17 non-empty fields, then digits up to the end, a space or a line
// feed, within 64 bits.
bool ReferenceStartTicks(const std::string& rest, unsigned long long* ticks) {
  std::vector<std::string> fields;
  size_t at = 0;
  while (fields.size() < 18) {
    if (at >= rest.size() || rest[at] != ' ') return false;
    const size_t next = rest.find(' ', at + 1);
    fields.push_back(rest.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
    if (next == std::string::npos) break;
    at = next;
  }
  if (fields.size() < 18) return false;
  for (size_t i = 0; i < 17; ++i)
    if (fields[i].empty()) return false;
  const std::string& last = fields[17];
  size_t i = 0;
  unsigned __int128 value = 0;
  while (i < last.size() && last[i] >= '0' && last[i] <= '9') {
    value = value * 10 + static_cast<unsigned>(last[i] - '0');
    if (value > 0xFFFFFFFFFFFFFFFFull) return false;
    ++i;
  }
  if (i == 0 || (i < last.size() && last[i] != '\n')) return false;
  *ticks = static_cast<unsigned long long>(value);
  return true;
}

// The obvious way to read the stat line: the name runs from the first '(' to
// the last ')', and after it come " S PPID" and a separator or the end.
bool ReferenceParse(const std::string& s, std::string* comm, uint32_t* parent, bool* hasTicks,
                    unsigned long long* ticks) {
  long open = -1, close = -1;
  for (long i = 0; i < static_cast<long>(s.size()); ++i)
    if (s[i] == '(') { open = i; break; }
  for (long i = static_cast<long>(s.size()) - 1; i >= 0; --i)
    if (s[i] == ')') { close = i; break; }
  if (open < 0 || close < 0 || close < open) return false;
  const std::string tail = s.substr(close + 1);
  if (tail.size() < 4 || tail[0] != ' ' || tail[2] != ' ') return false;
  size_t i = 3;
  unsigned long long value = 0;
  while (i < tail.size() && tail[i] >= '0' && tail[i] <= '9') {
    value = value * 10 + (tail[i] - '0');
    if (value > 0xFFFFFFFFull) return false;
    ++i;
  }
  if (i == 3) return false;
  if (i < tail.size() && tail[i] != ' ' && tail[i] != '\n') return false;
  *comm = s.substr(open + 1, close - open - 1);
  *parent = static_cast<uint32_t>(value);
  *hasTicks = ReferenceStartTicks(tail.substr(i), ticks);
  return true;
}

void Check(bool ok) {
  if (!ok) abort();
}

std::string_view BaseOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size heap copy: ASan sees any read past the end.
  const std::string text(reinterpret_cast<const char*>(data), size);
  char* exact = static_cast<char*>(malloc(size == 0 ? 1 : size));
  if (size > 0) memcpy(exact, data, size);
  const std::string_view input(exact, size);

  torv::StatFields fields{};
  const bool parsed = torv::ParseStat(input, &fields);
  std::string comm;
  uint32_t parent = 0;
  bool hasTicks = false;
  unsigned long long ticks = 0;
  Check(parsed == ReferenceParse(text, &comm, &parent, &hasTicks, &ticks));
  if (parsed) {
    Check(fields.comm == comm);
    Check(fields.parentPid == parent);
    Check(fields.hasStartTicks == hasTicks);
    Check(!hasTicks || fields.startTicks == ticks);
    // The name lies inside the input, so the caller may keep the view.
    Check(fields.comm.data() >= input.data() &&
          fields.comm.data() + fields.comm.size() <= input.data() + input.size());
  }
  // Stopped at the parent pid: the same answer up to it, no start time.
  torv::StatFields head{};
  Check(torv::ParseStat(input, &head, torv::StatExtent::kParent) == parsed);
  if (parsed) {
    Check(head.comm == fields.comm && head.parentPid == fields.parentPid && !head.hasStartTicks);
  }

  // As status: what a cut file gives, the whole one gives too; values in
  // whole KiB.
  uint64_t cutVirtual = 0, cutResident = 0, wholeVirtual = 0, wholeResident = 0;
  const bool fromCut = torv::ParseStatusMemory(input, false, &cutVirtual, &cutResident);
  const bool fromWhole = torv::ParseStatusMemory(input, true, &wholeVirtual, &wholeResident);
  Check(!fromCut || (fromWhole && cutVirtual == wholeVirtual && cutResident == wholeResident));
  Check(!fromWhole || (wholeVirtual % 1024 == 0 && wholeResident % 1024 == 0));

  // Name choice: the bytes as comm \0 exe-link \0 argv0 (comm cut to the
  // kernel's 15 bytes so that the long-name path runs often).
  const size_t a = text.find('\0');
  const size_t b = a == std::string::npos ? a : text.find('\0', a + 1);
  std::string_view whole(text);
  std::string_view nameComm = whole.substr(0, a);
  if (nameComm.size() > torv::kCommMaxLength) nameComm = nameComm.substr(0, torv::kCommMaxLength);
  const std::string_view exe = a == std::string::npos ? std::string_view() : whole.substr(a + 1, b - a - 1);
  const std::string_view argv0 = b == std::string::npos ? std::string_view() : whole.substr(b + 1);
  const std::string chosen = torv::ChooseProcessName(nameComm, exe, argv0);
  if (nameComm.size() != torv::kCommMaxLength) {
    Check(chosen == nameComm);
  } else if (chosen != nameComm) {
    // Only a longer name that the kernel's cut one is a prefix of, taken
    // whole from one base name.
    Check(chosen.size() > nameComm.size());
    Check(chosen.compare(0, nameComm.size(), nameComm) == 0);
    Check(chosen.find('/') == std::string::npos);
    const std::string_view exeBase = BaseOf(exe);
    Check(exeBase.substr(0, chosen.size()) == chosen || BaseOf(argv0) == chosen);
  }
  free(exact);
  return 0;
}
