// The conditional signal on real processes, with and without pidfds.
#include "conditional_signal.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>

#include "proc_stat.h"

namespace torv {

// For the test names that CTest lists.
void PrintTo(PidfdUse use, std::ostream* out) {
  *out << (use == PidfdUse::kNever ? "kill after the check" : "pidfd where available");
}

}  // namespace torv

namespace {

double StartTimeOf(pid_t pid) {
  for (const torv::ProcessInfo& p : torv::CollectProcessTable(torv::TableDetail::kFull)) {
    if (p.pid == static_cast<uint32_t>(pid)) return p.startTime;
  }
  // Below any real start time, so the callers' ASSERT_GT(start, 0) stops a test whose process was
  // not listed.
  return -1;
}

// A child that waits to be killed; reaped by the test.
pid_t StartSleeper() {
  const pid_t child = fork();
  if (child == 0) {
    // pause returns after a handled signal, hence the loop. The child must never leave it, or it
    // would go on running the tests as a second copy.
    for (;;) pause();
  }
  return child;
}

bool Alive(pid_t child) {
  int status = 0;
  // With WNOHANG, 0 means the child has not ended. If it has, this call reaps it, and a later
  // waitpid for it fails.
  return waitpid(child, &status, WNOHANG) == 0;
}

class SignalIfStarted : public testing::TestWithParam<torv::PidfdUse> {};

TEST_P(SignalIfStarted, OnlyTheProcessThatStartedThen) {
  const torv::PidfdUse use = GetParam();
  const pid_t child = StartSleeper();
  ASSERT_GT(child, 0);
  const double start = StartTimeOf(child);
  ASSERT_GT(start, 0);
  const uint32_t pid = static_cast<uint32_t>(child);

  // Another start time: the id names another process now. Nothing is sent.
  for (double other : {start + 10, start - 10}) {
    // SIGKILL, so that a signal sent despite the wrong start time would show in the Alive check
    // below.
    const torv::SignalResult r = torv::SignalIfStartedWith(pid, other, SIGKILL, use);
    EXPECT_EQ(r.outcome, torv::SignalOutcome::kGone);
  }
  EXPECT_TRUE(Alive(child));

  // Signal 0 runs the checks and delivers nothing, so the child lives on for the real SIGKILL.
  EXPECT_EQ(torv::SignalIfStartedWith(pid, start, 0, use).outcome, torv::SignalOutcome::kSignalled);
  EXPECT_TRUE(Alive(child));
  EXPECT_EQ(torv::SignalIfStartedWith(pid, start, SIGKILL, use).outcome,
            torv::SignalOutcome::kSignalled);
  // Ended, not yet reaped (a zombie): gone, as no signal reaches it.
  siginfo_t info{};
  // WNOWAIT waits for the end but leaves the zombie unreaped. The id therefore stays taken, and
  // the next call is sure to meet the zombie.
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(torv::SignalIfStartedWith(pid, start, 0, use).outcome, torv::SignalOutcome::kGone);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  // Reaped: gone, not a failure.
  EXPECT_EQ(torv::SignalIfStartedWith(pid, start, SIGKILL, use).outcome,
            torv::SignalOutcome::kGone);
}

TEST_P(SignalIfStarted, AnIdThatNowNamesAThreadIsGone) {
  // A thread's id has its own /proc entry and start time, but is no process.
  std::atomic<bool> stop{false};
  // 0 means that the thread has not stored its id yet; no thread has that id.
  std::atomic<pid_t> running{0};
  std::thread sleeper([&] {
    running = static_cast<pid_t>(syscall(SYS_gettid));
    while (!stop) usleep(1000);
  });
  while (running == 0) usleep(1000);
  const torv::SignalResult r =
      torv::SignalIfStartedWith(static_cast<uint32_t>(running.load()), 0, SIGKILL, GetParam());
  // The thread may end only now, since its id had to stay in use during the call. It is joined
  // before the atomics it refers to go out of scope, and because destroying a joinable std::thread
  // ends the program.
  stop = true;
  sleeper.join();
  EXPECT_EQ(r.outcome, torv::SignalOutcome::kGone);
}

TEST_P(SignalIfStarted, AKernelThreadIsGone) {
  // kthreadd is pid 2 where /proc is the first pid namespace's.
  for (const torv::ProcessInfo& p : torv::CollectProcessTable(torv::TableDetail::kFull)) {
    // The name is checked too, as in another pid namespace pid 2 can be an ordinary process.
    if (p.pid != 2 || p.name != "kthreadd") continue;
    EXPECT_EQ(torv::SignalIfStartedWith(2, p.startTime, 0, GetParam()).outcome,
              torv::SignalOutcome::kGone);
    return;
  }
  GTEST_SKIP() << "no kthreadd as pid 2 in this pid namespace";
}

TEST_P(SignalIfStarted, NeverProcessGroupsOrIdsNoProcessCanHave) {
  // As a pid_t, 4294967295 is -1, which kill takes as every process it may signal; 0 is the
  // caller's own group, and INT_MAX + 1 turns negative. Signal 0 keeps a wrong send harmless.
  for (uint32_t pid : {0u, static_cast<uint32_t>(INT_MAX) + 1, 4294967295u}) {
    const torv::SignalResult r = torv::SignalIfStartedWith(pid, 0, 0, GetParam());
    EXPECT_EQ(r.outcome, torv::SignalOutcome::kGone) << pid;
  }
}

TEST_P(SignalIfStarted, ProcessOfAnotherUserIsAFailureWithItsErrno) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to start a process as another user";
  const torv::PidfdUse use = GetParam();
  // Read before the fork, while still root, so that the child has the right start time and only
  // the permission can fail.
  const double start = StartTimeOf(getpid());
  const pid_t child = fork();
  if (child == 0) {
    // As nobody, this test process (root's) may not be signalled.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    const torv::SignalResult r =
        torv::SignalIfStartedWith(static_cast<uint32_t>(getppid()), start, SIGTERM, use);
    // The exit status carries the verdict, as a failed expectation in the child would not reach
    // the parent: 0 for EPERM, 1 for another outcome, 2 if the user could not be changed. _exit
    // skips the exit handlers and buffers copied from the parent.
    _exit(r.outcome == torv::SignalOutcome::kFailed && r.error == EPERM ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Pidfd, SignalIfStarted,
                         testing::Values(torv::PidfdUse::kWhereAvailable, torv::PidfdUse::kNever),
                         [](const testing::TestParamInfo<torv::PidfdUse>& info) {
                           // gtest allows only letters, digits and underscores here, so the spaced
                           // texts of PrintTo cannot serve.
                           return info.param == torv::PidfdUse::kNever ? "KillAfterTheCheck"
                                                                       : "Pidfd";
                         });

}  // namespace

namespace {

// The state letter of /proc/PID/stat, or 0.
char StateOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(file)), {});
  torv::StatFields fields{};
  return torv::ParseStat(stat, &fields) ? fields.state : 0;
}

TEST(HoldIfStarted, StoppedWhenItReturnsThenContinued) {
  const pid_t child = StartSleeper();
  // Needed before the kill below: a failed fork gives -1, and kill(-1, SIGKILL) would reach every
  // process this user may signal.
  ASSERT_GT(child, 0);
  const double start = StartTimeOf(child);
  const uint32_t pid = static_cast<uint32_t>(child);
  EXPECT_EQ(torv::HoldIfStarted(pid, start + 10, torv::Hold::kStop).outcome,
            torv::SignalOutcome::kGone);
  EXPECT_NE(StateOf(child), 'T');
  EXPECT_EQ(torv::HoldIfStarted(pid, start, torv::Hold::kStop).outcome,
            torv::SignalOutcome::kSignalled);
  // Looks up to 1000 times, a millisecond apart, so a missing stop fails after about a second
  // instead of hanging.
  for (int i = 0; i < 1000 && StateOf(child) != 'T'; ++i) usleep(1000);
  EXPECT_EQ(StateOf(child), 'T');
  EXPECT_EQ(torv::HoldIfStarted(pid, start, torv::Hold::kContinue).outcome,
            torv::SignalOutcome::kSignalled);
  for (int i = 0; i < 1000 && StateOf(child) == 'T'; ++i) usleep(1000);
  EXPECT_NE(StateOf(child), 'T');
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // The child is reaped, so its old id and start time name no process any more.
  EXPECT_EQ(torv::HoldIfStarted(pid, start, torv::Hold::kStop).outcome, torv::SignalOutcome::kGone);
}

TEST(TableIdsAreOurs, HereTheyAre) { EXPECT_TRUE(torv::TableIdsAreOurs()); }

}  // namespace
