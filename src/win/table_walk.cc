// The process table with creation times and image names from one
// NtQuerySystemInformation(SystemProcessInformation) call: the kernel's own
// list, read without opening any process (Tool Help takes the same list and
// drops the times), with each process's threads, memory and CPU times. One
// call yields the whole table, so one thread does it. The command line, the
// path and the user need each process opened, and are read only when asked.
#include <windows.h>
// After windows.h, whose types they use.
#include <shellapi.h>
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handle.h"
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
  ULONG HandleCount;
  ULONG SessionId;
  ULONG_PTR UniqueProcessKey;
  SIZE_T PeakVirtualSize;
  SIZE_T VirtualSize;
  ULONG PageFaultCount;
  SIZE_T PeakWorkingSetSize;
  SIZE_T WorkingSetSize;
};
static_assert(offsetof(ProcessRecord, CreateTime) == 0x20, "CreateTime");
#ifdef _WIN64
static_assert(offsetof(ProcessRecord, ImageName) == 0x38, "ImageName of x86-64");
static_assert(offsetof(ProcessRecord, UniqueProcessId) == 0x50, "UniqueProcessId of x86-64");
static_assert(offsetof(ProcessRecord, InheritedFromUniqueProcessId) == 0x58,
              "InheritedFromUniqueProcessId of x86-64");
static_assert(offsetof(ProcessRecord, VirtualSize) == 0x78, "VirtualSize of x86-64");
static_assert(offsetof(ProcessRecord, WorkingSetSize) == 0x90, "WorkingSetSize of x86-64");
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

// The system's whole answer; empty, with the reason in `error`, when it
// gives none.
Answer QueryProcesses(int32_t* error) {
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
      if (capacity > kMaxCapacity) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        break;
      }
      continue;
    }
    if (status >= 0) {
      answer.bytes = needed <= size ? needed : size;
      return answer;
    }
    *error = static_cast<int32_t>(RtlNtStatusToDosError(status));
    break;
  }
  answer.words.clear();
  answer.bytes = 0;
  return answer;
}

uint32_t ProcessId(HANDLE id) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(id)); }

// 100-nanosecond intervals as milliseconds.
double Milliseconds(const LARGE_INTEGER& time) { return static_cast<double>(time.QuadPart) / 1e4; }

// The fields that the one call gives.
constexpr FieldSet kRecordFields = kFieldMemory | kFieldCpuTime | kFieldThreads;
// The fields read from the process itself, opened for them.
constexpr FieldSet kOpenedFields =
    kFieldArgv | kFieldCommandLine | kFieldExe | kFieldUser | kFieldCwd;

// ProcessCommandLineInformation (Windows 8.1 and later): the command line
// as its process was given it.
constexpr PROCESSINFOCLASS kProcessCommandLineInformation = static_cast<PROCESSINFOCLASS>(60);

bool ReadCommandLine(HANDLE process, std::wstring* line) {
  std::vector<uint64_t> buffer(512);  // 8-byte aligned for the UNICODE_STRING
  for (int attempt = 0; attempt < 4; ++attempt) {
    ULONG needed = 0;
    const ULONG size = static_cast<ULONG>(buffer.size() * sizeof(uint64_t));
    const NTSTATUS status = NtQueryInformationProcess(process, kProcessCommandLineInformation,
                                                      buffer.data(), size, &needed);
    if (status == kInfoLengthMismatch || status == static_cast<NTSTATUS>(0x80000005L) ||
        status == static_cast<NTSTATUS>(0xC0000023L)) {
      if (needed <= size || needed > (1u << 24)) return false;
      buffer.resize(needed / sizeof(uint64_t) + 1);
      continue;
    }
    if (status < 0) return false;
    UNICODE_STRING text;
    memcpy(&text, buffer.data(), sizeof text);
    line->assign(text.Buffer == nullptr ? L"" : text.Buffer, text.Length / sizeof(wchar_t));
    return true;
  }
  return false;
}

// The offset of the current directory's path (a UNICODE_STRING, after its
// Length and MaximumLength: CURDIR's DosPath) in the process parameters,
// which winternl.h leaves opaque.
constexpr size_t kCurrentDirectoryOffset = sizeof(void*) == 8 ? 0x38 : 0x24;

// A text of the process's parameters (`at`: the offset of its
// UNICODE_STRING there), read from the process's memory through its PEB.
bool ReadParameterText(uint32_t pid, size_t at, std::wstring* text) {
  const Handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (process.get() == nullptr) return false;
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(process.get(), ProcessBasicInformation, &basic, sizeof basic,
                                nullptr) < 0 ||
      basic.PebBaseAddress == nullptr)
    return false;
  const auto read = [&](const void* from, void* into, size_t size) {
    SIZE_T done = 0;
    return ReadProcessMemory(process.get(), from, into, size, &done) && done == size;
  };
  const char* parameters = nullptr;
  UNICODE_STRING string{};
  if (!read(&basic.PebBaseAddress->ProcessParameters, &parameters, sizeof parameters) ||
      parameters == nullptr || !read(parameters + at, &string, sizeof string))
    return false;
  std::wstring buffer(string.Length / sizeof(wchar_t), L'\0');
  if (!buffer.empty() && !read(string.Buffer, &buffer[0], buffer.size() * sizeof(wchar_t)))
    return false;
  *text = std::move(buffer);
  return true;
}

// Where that class is missing (Wine 8): the line in the process's
// parameters.
bool ReadCommandLineFromMemory(uint32_t pid, std::wstring* line) {
  return ReadParameterText(pid, offsetof(RTL_USER_PROCESS_PARAMETERS, CommandLine), line);
}

// The current directory as process.cwd() gives it: the system keeps it with
// a trailing backslash, which only a drive's root ("C:\\") keeps here.
bool ReadCurrentDirectory(uint32_t pid, std::wstring* path) {
  if (!ReadParameterText(pid, kCurrentDirectoryOffset, path) || path->empty()) return false;
  if (path->size() > 3 && path->back() == L'\\') path->pop_back();
  return true;
}

// The command line split by the system's own rules; none for an empty line,
// which CommandLineToArgvW would answer with this program's path.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> argv;
  if (line.find_first_not_of(L" \t") == std::wstring::npos) return argv;
  int count = 0;
  wchar_t** parts = CommandLineToArgvW(line.c_str(), &count);
  if (parts == nullptr) return argv;
  for (int i = 0; i < count; ++i) argv.emplace_back(parts[i]);
  LocalFree(parts);
  return argv;
}

bool ReadImagePath(HANDLE process, std::wstring* path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size)) {
      path->assign(buffer.data(), size);
      return true;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
    buffer.resize(buffer.size() * 4);
  }
  return false;
}

// DOMAIN\name of the process's token, looked up once per account in a walk.
class UserNames {
 public:
  bool Read(HANDLE process, std::wstring* name) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return false;
    const Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return false;
    std::vector<uint64_t> buffer(size / sizeof(uint64_t) + 1);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return false;
    PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const BYTE* bytes = static_cast<const BYTE*>(sid);
    const std::vector<BYTE> key(bytes, bytes + GetLengthSid(sid));
    auto found = names_.find(key);
    if (found == names_.end()) found = names_.emplace(key, Lookup(sid)).first;
    if (found->second.empty()) return false;
    *name = found->second;
    return true;
  }

 private:
  static std::wstring Lookup(PSID sid) {
    wchar_t account[256];
    wchar_t domain[256];
    DWORD accountSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    if (!LookupAccountSidW(nullptr, sid, account, &accountSize, domain, &domainSize, &use))
      return std::wstring();
    return domainSize == 0 ? std::wstring(account) : std::wstring(domain) + L"\\" + account;
  }
  std::map<std::vector<BYTE>, std::wstring> names_;
};

// The fields read from the process itself. A process whose id now names
// another (created at another time) gives none.
void ReadOpenedFields(ProcessInfo* info, FieldSet fields, int64_t createTime, UserNames* users) {
  if ((fields & kOpenedFields) == 0 || info->pid == 0) return;
  const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, info->pid));
  if (process.get() == nullptr) return;
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process.get(), &created, &exited, &kernel, &user) ||
      StartTimeMs(created) != StartTimeMs(createTime))
    return;
  if ((fields & (kFieldArgv | kFieldCommandLine)) != 0 &&
      (ReadCommandLine(process.get(), &info->commandLine) ||
       ReadCommandLineFromMemory(info->pid, &info->commandLine))) {
    info->argv = SplitCommandLine(info->commandLine);
    info->known |= kFieldArgv | kFieldCommandLine;
  }
  if ((fields & kFieldExe) != 0 && ReadImagePath(process.get(), &info->exe))
    info->known |= kFieldExe;
  if ((fields & kFieldCwd) != 0 && ReadCurrentDirectory(info->pid, &info->cwd))
    info->known |= kFieldCwd;
  if ((fields & kFieldUser) != 0 && users->Read(process.get(), &info->user))
    info->known |= kFieldUser;
}

ProcessTable ReadRecords(const Answer& answer, TableDetail detail, FieldSet fields,
                         const uint32_t* only) {
  ProcessTable table;
  UserNames users;
  const char* base = reinterpret_cast<const char*>(answer.words.data());
  size_t offset = 0;
  while (offset + sizeof(ProcessRecord) <= answer.bytes) {
    ProcessRecord record;
    memcpy(&record, base + offset, sizeof record);
    ProcessInfo info{};
    info.pid = ProcessId(record.UniqueProcessId);
    info.parentPid = ProcessId(record.InheritedFromUniqueProcessId);
    const bool wanted = only == nullptr || *only == info.pid;
    if (detail == TableDetail::kFull && wanted) {
      info.startTime = StartTimeMs(record.CreateTime.QuadPart);
      // The names follow the records in the same answer; the idle process
      // has none.
      const uintptr_t name = reinterpret_cast<uintptr_t>(record.ImageName.Buffer);
      const uintptr_t start = reinterpret_cast<uintptr_t>(base);
      const size_t length = record.ImageName.Length;
      if (name != 0 && name >= start && length <= answer.bytes &&
          name - start <= answer.bytes - length)
        info.name.assign(record.ImageName.Buffer, length / sizeof(wchar_t));
      if ((fields & kRecordFields) != 0) {
        info.rssBytes = static_cast<double>(record.WorkingSetSize);
        info.virtualBytes = static_cast<double>(record.VirtualSize);
        info.userMs = Milliseconds(record.UserTime);
        info.systemMs = Milliseconds(record.KernelTime);
        info.threads = record.NumberOfThreads;
        info.known |= kRecordFields;
      }
      ReadOpenedFields(&info, fields, record.CreateTime.QuadPart, &users);
    }
    if (wanted) table.push_back(std::move(info));
    if (record.NextEntryOffset == 0) break;
    offset += record.NextEntryOffset;
  }
  return table;
}

}  // namespace

ProcessTable CollectProcess(uint32_t pid, FieldSet fields, int32_t* error) {
  *error = 0;
  return ReadRecords(QueryProcesses(error), TableDetail::kFull, fields, &pid);
}

ProcessTable ReadWholeTable(TableDetail detail, FieldSet fields, int32_t* error) {
  return ReadRecords(QueryProcesses(error), detail, fields, nullptr);
}

}  // namespace torv
