// The Windows platform layer against the live Tool Help service and the
// system's error texts (run under Wine by scripts/windows/test.sh). One line
// per check; exit status 0 when all hold.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform.h"

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
  if (!ok) ++failures;
  printf("%s %s\n", ok ? "ok" : "FAIL", what);
}

struct Entry {
  uint32_t pid;
  uint32_t parentPid;
  std::wstring name;
};

struct Walk final : torv::ProcessWalkSink {
  std::vector<Entry> entries;
  int failures = 0;

  void OnProcess(uint32_t pid, uint32_t parentPid, const wchar_t* name) override {
    entries.push_back({pid, parentPid, name});
  }
  void OnFailure(torv::WalkStep, int32_t) override { ++failures; }
};

// The pids of `pairs` that `walk` also lists, in the order of `pairs`.
std::vector<uint32_t> CommonOrder(const std::vector<uint32_t>& pairs,
                                  const std::map<uint32_t, uint32_t>& walkParents) {
  std::vector<uint32_t> order;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    if (walkParents.count(pairs[i]) != 0) order.push_back(pairs[i]);
  }
  return order;
}

void CheckSnapshots() {
  const uint32_t self = GetCurrentProcessId();
  const torv::ProcessPairList pairs = torv::CollectProcessPairs();
  Walk walk;
  const bool walked = torv::WalkProcessNames(walk);

  Check(!pairs.empty() && pairs.size() % 2 == 0, "CollectProcessPairs: a non-empty list of pairs");
  Check(walked && walk.failures == 0, "WalkProcessNames: runs to its end without a warning");
  Check(walk.entries.size() >= 2, "WalkProcessNames: this process and Wine's own services");

  bool selfInPairs = false;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) selfInPairs |= pairs[i] == self;
  Check(selfInPairs, "CollectProcessPairs: lists this process");

  std::map<uint32_t, uint32_t> walkParents;
  bool selfNamed = false;
  for (const Entry& e : walk.entries) {
    walkParents[e.pid] = e.parentPid;
    if (e.pid == self) selfNamed = e.name == L"process_table_win_test.exe";
  }
  Check(selfNamed, "WalkProcessNames: this process under its executable's file name");

  // Two snapshots taken back to back: a process listed by both has one parent.
  bool sameParents = true;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto it = walkParents.find(pairs[i]);
    if (it != walkParents.end() && it->second != pairs[i + 1]) sameParents = false;
  }
  Check(sameParents, "both walks give each process the same parent");

  // Both keep the service's order: nothing is sorted.
  std::vector<uint32_t> walkPairs;
  for (const Entry& e : walk.entries) walkPairs.push_back(e.pid), walkPairs.push_back(e.parentPid);
  std::map<uint32_t, uint32_t> pairParents;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) pairParents[pairs[i]] = pairs[i + 1];
  Check(CommonOrder(pairs, walkParents) == CommonOrder(walkPairs, pairParents),
        "both walks list the processes in the service's order");
}

void CheckErrorTexts() {
  Check(torv::SystemErrorText(ERROR_FILE_NOT_FOUND) == L"File not found",
        "SystemErrorText(2): the system's text, without full stop or line break");
  const std::wstring denied = torv::SystemErrorText(ERROR_ACCESS_DENIED);
  Check(!denied.empty() && denied.back() != L'.' && denied.back() > L' ' &&
            denied.find_first_of(L"\r\n") == std::wstring::npos,
        "SystemErrorText(5): one clean line");
  // A code of the customer range has no system text.
  Check(torv::SystemErrorText(0x20001234).empty(), "SystemErrorText: empty for a code without text");
  Check(torv::DisplayName(L"a b (c).exe") == L"a b (c).exe", "DisplayName: the name as it is");
}

}  // namespace

int main() {
  CheckSnapshots();
  CheckErrorTexts();
  return failures == 0 ? 0 : 1;
}
