// The Windows platform layer against the live Tool Help service and the
// system's error texts (run under Wine by tools/windows/check.js). One line
// per check (check_report.h); exit status 0 when all hold.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "check_report.h"
#include "console.h"
#include "platform.h"

namespace {

torv_test::Report report;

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

  report.Check(!pairs.empty() && pairs.size() % 2 == 0, "CollectProcessPairs: a non-empty list of pairs",
               "%u values", static_cast<unsigned>(pairs.size()));
  report.Check(walked && walk.failures == 0, "WalkProcessNames: runs to its end without a warning",
               "returned %d after %d failures", walked ? 1 : 0, walk.failures);
  report.Check(walk.entries.size() >= 2, "WalkProcessNames: this process and Wine's own services",
               "%u entries", static_cast<unsigned>(walk.entries.size()));

  bool selfInPairs = false;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) selfInPairs |= pairs[i] == self;
  report.Check(selfInPairs, "CollectProcessPairs: lists this process", "pid %u", static_cast<unsigned>(self));

  std::map<uint32_t, uint32_t> walkParents;
  bool selfNamed = false;
  for (const Entry& e : walk.entries) {
    walkParents[e.pid] = e.parentPid;
    if (e.pid == self) selfNamed = e.name == L"process_table_win_test.exe";
  }
  report.Check(selfNamed, "WalkProcessNames: this process under its executable's file name");

  // Two snapshots taken back to back: a process listed by both has one parent.
  bool sameParents = true;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) {
    const auto it = walkParents.find(pairs[i]);
    if (it != walkParents.end() && it->second != pairs[i + 1]) sameParents = false;
  }
  report.Check(sameParents, "both walks give each process the same parent");

  // Both keep the service's order: nothing is sorted.
  std::vector<uint32_t> walkPairs;
  for (const Entry& e : walk.entries) walkPairs.push_back(e.pid), walkPairs.push_back(e.parentPid);
  std::map<uint32_t, uint32_t> pairParents;
  for (size_t i = 0; i + 1 < pairs.size(); i += 2) pairParents[pairs[i]] = pairs[i + 1];
  report.Check(CommonOrder(pairs, walkParents) == CommonOrder(walkPairs, pairParents),
               "both walks list the processes in the service's order");
}

void CheckErrorTexts() {
  const std::wstring notFound = torv::SystemErrorText(ERROR_FILE_NOT_FOUND);
  report.Check(notFound == L"File not found",
               "SystemErrorText(2): the system's text, without full stop or line break", "got \"%ls\"",
               notFound.c_str());
  const std::wstring denied = torv::SystemErrorText(ERROR_ACCESS_DENIED);
  report.Check(!denied.empty() && denied.back() != L'.' && denied.back() > L' ' &&
                   denied.find_first_of(L"\r\n") == std::wstring::npos,
               "SystemErrorText(5): one clean line", "got \"%ls\"", denied.c_str());
  // A code of the customer range has no system text.
  const std::wstring none = torv::SystemErrorText(0x20001234);
  report.Check(none.empty(), "SystemErrorText: empty for a code without text", "got \"%ls\"", none.c_str());
  report.Check(torv::DisplayName(L"a b (c).exe") == L"a b (c).exe", "DisplayName: the name as it is");
}

// proclist's text on its way out: CR LF line ends, and '?' for each UTF-16
// unit that is not part of a character.
void CheckReportText() {
  struct Case {
    const char* what;
    std::wstring text;
    std::wstring console;  // ReportText
    std::string bytes;     // ReportBytes
  };
  const Case cases[] = {
      {"line feeds", L"\n\nPROCESS NAME:  a b (c).exe\n", L"\r\n\r\nPROCESS NAME:  a b (c).exe\r\n",
       "\r\n\r\nPROCESS NAME:  a b (c).exe\r\n"},
      {"Cyrillic and CJK letters", L"\x043f\x0440\x043e\x0446-\x8fdb\x7a0b.exe",
       L"\x043f\x0440\x043e\x0446-\x8fdb\x7a0b.exe", u8"\u043f\u0440\u043e\u0446-\u8fdb\u7a0b.exe"},
      {"a surrogate pair", L"\xd83d\xde00", L"\xd83d\xde00", "\xf0\x9f\x98\x80"},
      {"a lone high surrogate at the end", L"a\xd800", L"a?", "a?"},
      {"a lone low surrogate", L"\xdc00" L"b", L"?b", "?b"},
      {"a high surrogate before a pair", L"\xd800\xd83d\xde00", L"?\xd83d\xde00", "?\xf0\x9f\x98\x80"},
      {"a pair the wrong way round", L"\xde00\xd83d\n", L"??\r\n", "??\r\n"},
      {"nothing", L"", L"", ""},
  };
  for (const Case& c : cases) {
    const std::wstring console = torv::ReportText(c.text.data(), c.text.size());
    const std::string bytes = torv::ReportBytes(c.text.data(), c.text.size());
    const std::string name = std::string("ReportText and ReportBytes: ") + c.what;
    report.Check(console == c.console && bytes == c.bytes, name.c_str(), "got %u units, %u bytes",
                 static_cast<unsigned>(console.size()), static_cast<unsigned>(bytes.size()));
  }
}

}  // namespace

int main() {
  CheckSnapshots();
  CheckErrorTexts();
  CheckReportText();
  return report.End();
}
