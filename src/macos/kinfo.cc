#include "kinfo.h"

#include <cstring>

#include "names.h"

namespace torv {
namespace {

template <class T>
T At(const unsigned char* record, size_t offset) {
  T value;
  memcpy(&value, record + offset, sizeof value);
  return value;
}

}  // namespace

double StartTimeMs(int64_t seconds, int32_t micros) {
  int64_t ms = micros / 1000;
  if (micros % 1000 < 0) --ms;
  return static_cast<double>(seconds) * 1000 + static_cast<double>(ms);
}

KinfoFields ReadKinfo(const unsigned char* record) {
  const char* comm = reinterpret_cast<const char*>(record + kinfo::kCommAt);
  return {static_cast<uint32_t>(At<int32_t>(record, kinfo::kPidAt)),
          static_cast<uint32_t>(At<int32_t>(record, kinfo::kParentAt)),
          StartTimeMs(At<int64_t>(record, kinfo::kStartSecondsAt),
                      At<int32_t>(record, kinfo::kStartMicrosAt)),
          std::string_view(comm, strnlen(comm, kMacCommMaxLength + 1)),
          At<char>(record, kinfo::kStateAt) == kinfo::kZombie};
}

ProcessTable TableFromRecords(const unsigned char* records, size_t size, TableDetail detail,
                              NameSources& names) {
  ProcessTable table;
  const size_t count = size / kinfo::kRecordSize;
  table.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const KinfoFields fields = ReadKinfo(records + i * kinfo::kRecordSize);
    ProcessInfo info{};
    info.pid = fields.pid;
    info.parentPid = fields.parentPid;
    if (detail == TableDetail::kFull) {
      info.startTime = fields.startTime;
      info.name = fields.zombie ? std::string(fields.comm)
                                : FullNameOf(
                                      fields.comm, kMacCommMaxLength,
                                      [&] { return names.ExecutablePath(fields.pid); },
                                      [&] { return names.ProcessName(fields.pid); });
    }
    table.push_back(std::move(info));
  }
  return table;
}

}  // namespace torv
