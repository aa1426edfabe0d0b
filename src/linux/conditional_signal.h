// The Linux conditional signal, with a switch that lets the tests take the
// way of kernels without pidfd_open on any kernel.
#pragma once

#include "platform.h"

namespace torv {

enum class PidfdUse {
  kWhereAvailable,  // pidfd_open where the kernel has it, else kill
  kNever,           // kill right after the start-time check
};

SignalResult SignalIfStartedWith(uint32_t pid, double startTime, int signal, PidfdUse use);

}  // namespace torv
