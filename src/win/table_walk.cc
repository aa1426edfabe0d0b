// The process table with creation times and image names from one
// NtQuerySystemInformation(SystemProcessInformation) call: the kernel's own
// list, read without opening any process (Tool Help takes the same list and
// drops the times). One call yields the whole table, so one thread does it.
#include <windows.h>
// After windows.h, whose types it uses.
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "one_call_walk.h"
#include "start_time.h"

namespace torv {
namespace {

// The head of each process's record, as far as it is read here. The SDK's
// winternl.h hides most of it in reserved fields, and Wine's names them
// otherwise; the layout is the kernel's.
struct ProcessRecord {
  ULONG NextEntryOffset;
  ULONG NumberOfThreads;
  LARGE_INTEGER WorkingSetPrivateSize;
  ULONG HardFaultCount;
  ULONG NumberOfThreadsHighWatermark;
  ULONGLONG CycleTime;
  LARGE_INTEGER CreateTime;
  LARGE_INTEGER UserTime;
  LARGE_INTEGER KernelTime;
  UNICODE_STRING ImageName;
  LONG BasePriority;
  HANDLE UniqueProcessId;
  HANDLE InheritedFromUniqueProcessId;
};
static_assert(offsetof(ProcessRecord, CreateTime) == 0x20, "CreateTime");
#ifdef _WIN64
static_assert(offsetof(ProcessRecord, ImageName) == 0x38, "ImageName of x86-64");
static_assert(offsetof(ProcessRecord, UniqueProcessId) == 0x50, "UniqueProcessId of x86-64");
static_assert(offsetof(ProcessRecord, InheritedFromUniqueProcessId) == 0x58,
              "InheritedFromUniqueProcessId of x86-64");
#endif

constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
// Enough for about a thousand processes with their threads; a busier
// system's answer says how much it needs.
constexpr size_t kFirstCapacity = 512 * 1024;
// An answer larger than this is taken for a fault, not a table.
constexpr size_t kMaxCapacity = size_t{1} << 30;

struct Answer {
  std::vector<uint64_t> words;  // 8-byte aligned, as the records need
  size_t bytes = 0;             // how much of it the system wrote
};

// The system's whole answer; empty when it gives none.
Answer QueryProcesses() {
  Answer answer;
  size_t capacity = kFirstCapacity;
  for (;;) {
    answer.words.resize(capacity / sizeof(uint64_t));
    ULONG needed = 0;
    const ULONG size = static_cast<ULONG>(answer.words.size() * sizeof(uint64_t));
    const NTSTATUS status =
        NtQuerySystemInformation(SystemProcessInformation, answer.words.data(), size, &needed);
    if (status == kInfoLengthMismatch) {
      // Processes start between two calls: room for more than was asked.
      capacity = (needed > size ? static_cast<size_t>(needed) : 2 * capacity) + capacity / 2;
      if (capacity > kMaxCapacity) break;
      continue;
    }
    if (status >= 0) {
      answer.bytes = needed <= size ? needed : size;
      return answer;
    }
    break;
  }
  answer.words.clear();
  answer.bytes = 0;
  return answer;
}

uint32_t ProcessId(HANDLE id) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id)); }

ProcessTable ReadRecords(const Answer& answer, TableDetail detail) {
  ProcessTable table;
  const char* base = reinterpret_cast<const char*>(answer.words.data());
  size_t offset = 0;
  while (offset + sizeof(ProcessRecord) <= answer.bytes) {
    ProcessRecord record;
    memcpy(&record, base + offset, sizeof record);
    ProcessInfo info{};
    info.pid = ProcessId(record.UniqueProcessId);
    info.parentPid = ProcessId(record.InheritedFromUniqueProcessId);
    if (detail == TableDetail::kFull) {
      info.startTime = StartTimeMs(record.CreateTime.QuadPart);
      // The names follow the records in the same answer; the idle process
      // has none.
      const uintptr_t name = reinterpret_cast<uintptr_t>(record.ImageName.Buffer);
      const uintptr_t start = reinterpret_cast<uintptr_t>(base);
      const size_t length = record.ImageName.Length;
      if (name != 0 && name >= start && length <= answer.bytes &&
          name - start <= answer.bytes - length)
        info.name.assign(record.ImageName.Buffer, length / sizeof(wchar_t));
    }
    table.push_back(std::move(info));
    if (record.NextEntryOffset == 0) break;
    offset += record.NextEntryOffset;
  }
  return table;
}

}  // namespace

ProcessTable ReadWholeTable(TableDetail detail) { return ReadRecords(QueryProcesses(), detail); }

}  // namespace torv
