// The process table with start times and names. One sysctl yields every
// record, so one thread does the whole walk, in the first Help().
#include <atomic>

#include "platform.h"
#include "system_table.h"

namespace torv {

struct SharedTableWalk::State {
  explicit State(TableDetail d) : detail(d) {}
  const TableDetail detail;
  std::atomic<bool> started{false};
  ProcessTable table;
};

SharedTableWalk::SharedTableWalk(TableDetail detail, WalkThreads) : state_(new State(detail)) {}

SharedTableWalk::~SharedTableWalk() = default;

unsigned SharedTableWalk::Helpers() { return 1; }

bool SharedTableWalk::Help() {
  if (state_->started.exchange(true, std::memory_order_acq_rel)) return false;
  state_->table = ReadSystemTable(state_->detail);
  return true;
}

ProcessTable SharedTableWalk::Take() { return std::move(state_->table); }

}  // namespace torv
