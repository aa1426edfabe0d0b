// sleepers COUNT MAX_SECONDS: grows the process table for the benchmark.
// Forks COUNT children that sleep in pause(), prints "ready COUNT" and waits
// until its standard input closes, a SIGINT/SIGTERM/SIGHUP arrives or
// MAX_SECONDS pass; then kills and reaps every child and exits. The children
// also die with it if it is killed (PR_SET_PDEATHSIG), so nothing outlives
// the benchmark that started it.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "arguments.h"

namespace {

constexpr long kMaxCount = 20000;
volatile sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

void KillAll(const std::vector<pid_t>& children) {
  for (pid_t child : children) kill(child, SIGKILL);
  for (pid_t child : children) {
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long values[2];
  if (!ParseArguments(argc, argv, "sleepers",
                      {{"COUNT", 0, kMaxCount}, {"MAX_SECONDS", 1, LONG_MAX}}, values))
    return 2;
  const long count = values[0];
  const long maxSeconds = values[1];
  setpgid(0, 0);
  // Dies with the benchmark that started it, and its children with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);

  struct sigaction action = {};
  action.sa_handler = RequestStop;  // no SA_RESTART: poll() returns at once
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGALRM, &action, nullptr);
  alarm(static_cast<unsigned>(maxSeconds));

  const pid_t self = getpid();
  std::vector<pid_t> children;
  children.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count && !stopRequested; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != self) _exit(0);  // the parent is already gone
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      signal(SIGHUP, SIG_DFL);
      for (;;) pause();
    }
    if (child < 0) {
      perror("sleepers: fork");
      KillAll(children);
      return 1;
    }
    children.push_back(child);
  }
  if (!stopRequested) {
    printf("ready %zu\n", children.size());
    fflush(stdout);
    pollfd in = {STDIN_FILENO, POLLIN, 0};
    char buffer[64];
    while (!stopRequested) {
      const int ready = poll(&in, 1, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
  }
  KillAll(children);
  return 0;
}
