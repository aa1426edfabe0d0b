// process_tree CHILDREN GRANDCHILDREN MAX_SECONDS: a tree of sleeping
// processes for the benchmark's tree killers. It forks the tree's parent,
// which forks CHILDREN children, each of which forks GRANDCHILDREN
// grandchildren; all of them sleep in pause(). Once every process of the
// tree runs it prints "ready PARENT" and the pids of the whole tree on one
// line. It is the tree's subreaper, so every process of the tree that dies
// is reaped here whoever its parent was; when all are, it prints "gone" and
// exits 0. What is still alive after MAX_SECONDS it kills, prints "left N"
// and exits 1: a killer that missed a process is seen, and nothing outlives
// the run. It is not part of the tree, so a killer never signals it.
//
// Nothing in the tree dies with its parent (no PR_SET_PDEATHSIG there): a
// killer that signalled only the top would leave the rest alive, as it would
// on any machine. Each process of the tree ends itself at its own alarm, a
// little after MAX_SECONDS, should this process be killed first.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "arguments.h"

namespace {

constexpr long kMaxWidth = 100;
volatile sig_atomic_t timedOut = 0;

void OnAlarm(int) { timedOut = 1; }

// A process of the tree: tells the reaper its pid and sleeps until a signal
// ends it (or its alarm does).
[[noreturn]] void Sleep(int ready, unsigned maxSeconds) {
  const pid_t self = getpid();
  if (write(ready, &self, sizeof self) != sizeof self) _exit(1);
  close(ready);
  alarm(maxSeconds + 5);
  for (;;) pause();
}

// Forks a process of the tree that runs `body`, with default dispositions.
template <class Body>
pid_t Spawn(Body body) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    signal(SIGINT, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGALRM, SIG_DFL);
    body();
  }
  return child;
}

}  // namespace

int main(int argc, char** argv) {
  long values[3];
  if (!ParseArguments(argc, argv, "process_tree",
                      {{"CHILDREN", 0, kMaxWidth},
                       {"GRANDCHILDREN", 0, kMaxWidth},
                       {"MAX_SECONDS", 1, LONG_MAX}},
                      values))
    return 2;
  const long children = values[0];
  const long grandchildren = values[1];
  const long maxSeconds = values[2];
  const unsigned seconds = static_cast<unsigned>(maxSeconds);
  const size_t size = static_cast<size_t>(1 + children + children * grandchildren);
  // This process dies with the benchmark that started it; the tree does not
  // (see above).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
    perror("process_tree: PR_SET_CHILD_SUBREAPER");
    return 1;
  }
  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    perror("process_tree: pipe");
    return 1;
  }
  const int ready = pipeFds[1];
  // A fork that fails leaves the tree short, which the count below shows.
  const pid_t parent = Spawn([&] {
    for (long c = 0; c < children; ++c) {
      Spawn([&] {
        for (long g = 0; g < grandchildren; ++g) Spawn([&] { Sleep(ready, seconds); });
        Sleep(ready, seconds);
      });
    }
    Sleep(ready, seconds);
  });
  close(ready);
  if (parent < 0) {
    perror("process_tree: fork");
    return 1;
  }

  struct sigaction action = {};
  action.sa_handler = OnAlarm;  // no SA_RESTART: read() and waitpid() return at once
  sigaction(SIGALRM, &action, nullptr);
  alarm(seconds);

  // Each process of the tree writes its pid once it runs.
  std::vector<pid_t> tree;
  pid_t pid;
  while (tree.size() < size && !timedOut) {
    const ssize_t n = read(pipeFds[0], &pid, sizeof pid);
    if (n < 0 && errno == EINTR) continue;
    if (n != sizeof pid) break;
    tree.push_back(pid);
  }
  close(pipeFds[0]);
  if (tree.size() == size) {
    printf("ready %d", static_cast<int>(parent));
    for (pid_t p : tree) printf(" %d", static_cast<int>(p));
    printf("\n");
    fflush(stdout);
  } else {
    fprintf(stderr, "process_tree: only %zu of %zu processes started\n", tree.size(), size);
  }

  // The tree's processes not yet reaped.
  std::vector<pid_t> alive = tree;
  while (!alive.empty() && !timedOut) {
    const pid_t dead = waitpid(-1, nullptr, 0);
    if (dead < 0 && errno == EINTR) continue;
    if (dead < 0) break;
    alive.erase(std::remove(alive.begin(), alive.end(), dead), alive.end());
  }
  alarm(0);
  if (tree.size() == size && alive.empty()) {
    printf("gone\n");
    return 0;
  }
  printf("left %zu\n", size - (tree.size() - alive.size()));
  fflush(stdout);
  // Unreaped, so these ids still name the tree's processes.
  for (pid_t p : alive) kill(p, SIGKILL);
  while (waitpid(-1, nullptr, 0) > 0) {
  }
  return 1;
}
