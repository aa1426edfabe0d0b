// Process churn for the reliability tests: churn SECONDS MAX_FORKS forks and
// reaps short-lived processes as fast as possible: most exit at once, one in
// eight lives up to 2 ms (at most 32 such at a time), and a third of those
// leave an orphan behind that is reparented. Stops at the first limit or on
// SIGTERM and prints "forks N failures M". It stays in its own process group
// and dies with its parent (PR_SET_PDEATHSIG).
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile sig_atomic_t stop;
static void OnTerm(int sig) { (void)sig; stop = 1; }

static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A child that exits at once, reaped; false when none could be made. On its
// own so that vfork's shared stack frame holds no caller's variables.
__attribute__((noinline)) static int QuickChild(void) {
  const pid_t pid = vfork();
  if (pid == 0) _exit(0);
  if (pid < 0) return 0;
  waitpid(pid, NULL, 0);
  return 1;
}

static int Churn(double seconds, long maxForks) {
  const double end = Now() + seconds;
  long forks = 0, live = 0, failures = 0;
  unsigned seed = (unsigned)getpid();
  while (!stop && forks < maxForks && Now() < end) {
    if (live >= 32) {
      if (waitpid(-1, NULL, 0) > 0) live--;
      continue;
    }
    const int r = rand_r(&seed);
    if (r % 8 != 0) {
      // Most are born and gone at once. vfork: a full fork costs about 25
      // times more here, and the point is the rate of pids coming and going.
      if (QuickChild()) {
        forks++;
      } else {
        failures++;
        usleep(1000);
      }
      continue;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      // Out of processes for a moment (the machine is shared): back off.
      failures++;
      if (waitpid(-1, NULL, 0) > 0) live--; else usleep(1000);
      continue;
    }
    if (pid == 0) {
      if (r % 3 == 0) {
        // An orphan: the grandchild outlives its parent and is reparented.
        if (fork() == 0) {
          usleep((useconds_t)(r % 2000));
          _exit(0);
        }
        _exit(0);
      }
      usleep((useconds_t)(r % 2000));
      _exit(0);
    }
    forks++;
    live++;
    while (live > 0 && waitpid(-1, NULL, WNOHANG) > 0) live--;
  }
  while (live > 0 && waitpid(-1, NULL, 0) > 0) live--;
  printf("forks %ld failures %ld\n", forks, failures);
  return 0;
}

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  setpgid(0, 0);
  signal(SIGTERM, OnTerm);
  if (argc == 4 && strcmp(argv[1], "churn") == 0) return Churn(atof(argv[2]), atol(argv[3]));
  fprintf(stderr, "usage: %s churn SECONDS MAX_FORKS\n", argv[0]);
  return 2;
}
