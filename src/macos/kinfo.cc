/*
 * Turns a block of raw process records into table entries in one pass. TableFromRecords steps
 * through the block by record size, decodes each record with ReadKinfo and, for a full table, adds
 * the name and hands the entry to ReadFields, which asks the given ProcessSources for what the
 * record lacks. A source that answers empty or false leaves that field's bit in `known` clear and
 * the pass goes on, so a refusal costs one process some fields, not the table. User names come
 * last, over the finished table.
 */
#include "kinfo.h"

#include <cstring>
#include <utility>

#include "names.h"
#include "process_fields.h"

namespace torv {
namespace {

// Copies the bytes out, so the record needs no particular alignment. Nothing is checked here: the
// caller must see to it that offset + sizeof(T) lies within the record.
template <class T>
T At(const unsigned char* record, size_t offset) {
  T value;
  memcpy(&value, record + offset, sizeof value);
  return value;
}

// The fields that proc_pidinfo's task counters give.
constexpr FieldSet kCounterFields = kFieldMemory | kFieldCpuTime | kFieldThreads;

// The fields of one process beyond its name. `exePath()` gives the
// executable's path, asked once for the name and this field.
template <class ExePath>
void ReadFields(const KinfoFields& record, FieldSet fields, MachTimebase timebase,
                ExePath&& exePath, ProcessSources& sources, ProcessInfo* info) {
  // Asking for the user alone also fills the uid, since the name is looked up from it after the
  // loop in TableFromRecords.
  if ((fields & (kFieldUid | kFieldUser)) != 0) {
    info->uid = record.uid;
    info->known |= kFieldUid;
  }
  if ((fields & kFieldState) != 0) {
    if (const std::optional<char> letter = StateLetter(record.state)) {
      info->state.assign(1, *letter);
      info->known |= kFieldState;
    }
  }
  // Uid and state are handled above this return because a zombie's record still holds them.
  if (record.zombie) return;
  if ((fields & kFieldExe) != 0) {
    const std::string& path = exePath();
    if (!path.empty()) {
      info->exe = path;
      info->known |= kFieldExe;
    }
  }
  if ((fields & kFieldCwd) != 0) {
    std::string path = sources.WorkingDirectory(info->pid);
    if (!path.empty()) {
      info->cwd = std::move(path);
      info->known |= kFieldCwd;
    }
  }
  if ((fields & (kFieldArgv | kFieldCommandLine)) != 0) {
    if (std::optional<std::vector<std::string>> argv =
            ParseProcArgs(sources.Arguments(info->pid))) {
      info->argv = std::move(*argv);
      info->commandLine = JoinArguments(info->argv);
      info->known |= kFieldArgv | kFieldCommandLine;
    }
  }
  TaskCounters counters;
  // One answer serves three fields, so asking for threads alone also fills and marks memory. CPU
  // time needs a usable timebase as well: TableFromRecords leaves it at 0/0 unless kFieldCpuTime
  // was asked for, and the 0 that MachTimeMs then gives must not pass for a reading.
  if ((fields & kCounterFields) != 0 && sources.Counters(info->pid, &counters)) {
    info->rssBytes = static_cast<double>(counters.residentBytes);
    info->virtualBytes = static_cast<double>(counters.virtualBytes);
    info->threads = counters.threads;
    info->known |= kFieldMemory | kFieldThreads;
    if (timebase.numer != 0 && timebase.denom != 0) {
      info->userMs = MachTimeMs(counters.userTime, timebase);
      info->systemMs = MachTimeMs(counters.systemTime, timebase);
      info->known |= kFieldCpuTime;
    }
  }
}

}  // namespace

std::optional<char> StateLetter(char state) {
  switch (state) {
    case kinfo::kIdle:
      return 'I';
    case kinfo::kRunning:
      return 'R';
    case kinfo::kSleeping:
      return 'S';
    case kinfo::kStopped:
      return 'T';
    case kinfo::kZombie:
      return 'Z';
    default:
      return std::nullopt;
  }
}

// With argc 2 and "/bin/ls", three NULs, "ls", NUL, "-l", NUL after it, the path starts at 4, its
// first NUL is at 11 and the arguments start at 14 and 17. Empty arguments after the first are
// kept.
std::optional<std::vector<std::string>> ParseProcArgs(std::string_view buffer) {
  int32_t argc;
  if (buffer.size() < sizeof argc) return std::nullopt;
  memcpy(&argc, buffer.data(), sizeof argc);
  if (argc < 0) return std::nullopt;
  std::vector<std::string> argv;
  // An empty list is an answer, unlike nullopt: ReadFields marks the arguments as known for it.
  if (argc == 0) return argv;
  // Past the executable's path and the NULs that pad it.
  size_t at = buffer.find('\0', sizeof argc);
  if (at != std::string_view::npos) at = buffer.find_first_not_of('\0', at);
  while (argv.size() < static_cast<size_t>(argc)) {
    // A buffer cut short: what it holds is not the whole of the arguments.
    if (at >= buffer.size()) return std::nullopt;
    const size_t end = buffer.find('\0', at);
    if (end == std::string_view::npos) return std::nullopt;
    argv.emplace_back(buffer.substr(at, end - at));
    at = end + 1;
  }
  return argv;
}

// With a timebase of 125/3, 24,000,000 units are 1,000,000,000 ns, so 1000 ms. The product is
// formed in double, where it cannot wrap as a 64-bit integer could.
double MachTimeMs(uint64_t units, MachTimebase timebase) {
  if (timebase.numer == 0 || timebase.denom == 0) return 0;
  return static_cast<double>(units) * static_cast<double>(timebase.numer) /
         static_cast<double>(timebase.denom) / 1e6;
}

double StartTimeMs(int64_t seconds, int32_t micros) {
  // Division truncates toward zero, so a negative remainder needs one step down: -1500 micros give
  // -1, then -2, and with 10 seconds the result is 9998.
  int64_t ms = micros / 1000;
  if (micros % 1000 < 0) --ms;
  return static_cast<double>(seconds) * 1000 + static_cast<double>(ms);
}

KinfoFields ReadKinfo(const unsigned char* record) {
  // The returned comm points into the record, so the record's bytes must outlive the KinfoFields.
  // The strnlen bound keeps the view inside the field even if no NUL is there.
  const char* comm = reinterpret_cast<const char*>(record + kinfo::kCommAt);
  const char state = At<char>(record, kinfo::kStateAt);
  return {static_cast<uint32_t>(At<int32_t>(record, kinfo::kPidAt)),
          static_cast<uint32_t>(At<int32_t>(record, kinfo::kParentAt)),
          StartTimeMs(At<int64_t>(record, kinfo::kStartSecondsAt),
                      At<int32_t>(record, kinfo::kStartMicrosAt)),
          std::string_view(comm, strnlen(comm, kMacCommMaxLength + 1)),
          state == kinfo::kZombie,
          state,
          At<uint32_t>(record, kinfo::kRealUidAt)};
}

ProcessTable TableFromRecords(const unsigned char* records, size_t size, TableDetail detail,
                              FieldSet fields, ProcessSources& sources) {
  // Clearing the set once makes every later test of `fields` fail, so a pairs table asks the
  // sources for nothing.
  if (detail != TableDetail::kFull) fields = 0;
  ProcessTable table;
  const size_t count = size / kinfo::kRecordSize;
  table.reserve(count);
  const MachTimebase timebase =
      (fields & kFieldCpuTime) != 0 ? sources.Timebase() : MachTimebase{0, 0};
  for (size_t i = 0; i < count; ++i) {
    const KinfoFields record = ReadKinfo(records + i * kinfo::kRecordSize);
    ProcessInfo info{};
    info.pid = record.pid;
    info.parentPid = record.parentPid;
    if (detail == TableDetail::kFull) {
      info.startTime = record.startTime;
      std::optional<std::string> exe;
      // Asks for the path on first use and keeps the answer. The optional tells "not asked yet"
      // from an empty answer, so a refused path is not asked for again when both the name and
      // kFieldExe want it.
      const auto exePath = [&]() -> const std::string& {
        if (!exe) exe = sources.ExecutablePath(record.pid);
        return *exe;
      };
      info.name = record.zombie ? std::string(record.comm)
                                : FullNameOf(
                                      record.comm, kMacCommMaxLength, [&] { return exePath(); },
                                      [&] { return sources.ProcessName(record.pid); });
      if (fields != 0) ReadFields(record, fields, timebase, exePath, sources, &info);
    }
    table.push_back(std::move(info));
  }
  if ((fields & kFieldUser) != 0)
    NameUsers(table, [&](uint32_t uid) { return sources.UserName(uid); });
  return table;
}

}  // namespace torv
