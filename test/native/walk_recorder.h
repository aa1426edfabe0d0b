// A walk sink for the tests: records what the walk hands over.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

struct RecordingSink final : torv::ProcessWalkSink {
  struct Process {
    uint32_t pid;
    uint32_t parentPid;
    std::string name;
  };
  std::vector<Process> processes;
  std::vector<std::pair<torv::WalkStep, int32_t>> failures;
  // Runs after each process is recorded, for tests that change the tree
  // during the walk.
  std::function<void(const Process&)> afterEach;

  void OnProcess(uint32_t pid, uint32_t parentPid, const char* name) override {
    processes.push_back({pid, parentPid, name});
    if (afterEach) afterEach(processes.back());
  }
  void OnFailure(torv::WalkStep step, int32_t code) override { failures.emplace_back(step, code); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const Process& p : processes) names.push_back(p.name);
    return names;
  }
};
