// SharedTableWalk where one system call yields the whole table (Windows,
// macOS): the first Help() reads it on its thread, and any other has nothing
// to add. The platform's table_walk.cc defines ReadWholeTable and includes
// this file once.
#pragma once

#include <atomic>
#include <utility>

#include "platform.h"

namespace torv {

// The whole table now, with `fields` (only with kFull): empty where it
// cannot be read, with the system's code in `error`.
ProcessTable ReadWholeTable(TableDetail detail, FieldSet fields, int32_t* error);

struct SharedTableWalk::State {
  State(TableDetail d, FieldSet f) : detail(d), fields(d == TableDetail::kFull ? f : 0) {}
  const TableDetail detail;
  const FieldSet fields;
  std::atomic<bool> started{false};
  ProcessTable table;
  int32_t error = 0;
  double readAt = 0;
};

SharedTableWalk::SharedTableWalk(TableDetail detail, WalkThreads, FieldSet fields)
    : state_(new State(detail, fields)) {}

SharedTableWalk::~SharedTableWalk() = default;

unsigned SharedTableWalk::Helpers() { return 1; }

bool SharedTableWalk::Help() {
  if (state_->started.exchange(true, std::memory_order_acq_rel)) return false;
  const double start = SteadyMs();
  state_->table = ReadWholeTable(state_->detail, state_->fields, &state_->error);
  state_->readAt = (start + SteadyMs()) / 2;
  return true;
}

ProcessTable SharedTableWalk::Take() { return std::move(state_->table); }

int32_t SharedTableWalk::Error() const { return state_->error; }

double SharedTableWalk::ReadAt() const { return state_->readAt; }

}  // namespace torv
