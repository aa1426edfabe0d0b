// The process table, one source file per platform (process_table_linux.cc,
// process_table_win.cc). Shared by the add-on and proclist; no V8 types here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace torv {

// pid, parent pid, pid, parent pid, ... in the order the system yields them.
using ProcessPairList = std::vector<uint32_t>;

// Pairs of every process of the live table; empty when the table cannot be read.
ProcessPairList CollectProcessPairs();

// Writes CreateAffinityMask's four diagnostic lines to the process's standard
// output: index, count, mask, mask, each a bare decimal number and a line feed.
// A line that cannot be written is dropped; nothing is reported.
void WriteDiagnosticLines(uint64_t index, uint64_t count, uint64_t mask);

#ifdef _WIN32
using NameChar = wchar_t;
#else
using NameChar = char;
#endif

// Receives proclist's walk. `what` names the failed operation; `code` is the
// system's error code (GetLastError or errno), read right after the failure.
struct ProcessWalkSink {
  void* context;
  void (*onProcess)(void* context, uint32_t pid, uint32_t parentPid,
                    const NameChar* name);
  void (*onFailure)(void* context, const NameChar* what, int32_t code);
};

// Walks the table with each process's executable name. True when the first
// entry was read and the walk ran to its end; false after onFailure.
bool WalkProcessNames(const ProcessWalkSink& sink);

// The system's text for an error code, terminated, in buffer[0..capacity).
// False when there is none; the buffer's contents are then unspecified.
bool SystemErrorText(int32_t code, NameChar* buffer, size_t capacity);

#ifndef _WIN32
// The same walks over another proc tree (tests point them at fixtures).
ProcessPairList CollectProcessPairsAt(const char* procRoot);
bool WalkProcessNamesAt(const char* procRoot, const ProcessWalkSink& sink);
#endif

}  // namespace torv
