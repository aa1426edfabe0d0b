// Process load for the reliability tests. Both modes stay in their own
// process group and die with their parent (PR_SET_PDEATHSIG).
//
//   churn SECONDS MAX_FORKS  fork and reap short-lived processes as fast as
//                            possible: most exit at once, one in eight lives
//                            up to 2 ms (at most 32 such at a time), and a
//                            third of those leave an orphan behind that is
//                            reparented. Stops at the first limit or on
//                            SIGTERM and prints "forks N failures M".
//   hold N                   fork N children that sleep until this process
//                            ends; prints "ready" once all are there, then
//                            waits for end of input or a signal.
#define _GNU_SOURCE
#include <errno.h>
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

static int Hold(long n) {
  const pid_t self = getpid();
  for (long i = 0; i < n; i++) {
    const pid_t pid = fork();
    if (pid < 0) {
      fprintf(stderr, "hold: fork %ld of %ld: %s\n", i + 1, n, strerror(errno));
      return 1;  // the children die with us
    }
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != self) _exit(0);
      for (;;) pause();
    }
  }
  printf("ready\n");
  fflush(stdout);
  char buffer[64];
  while (!stop && read(0, buffer, sizeof buffer) > 0) {
  }
  return 0;
}

int main(int argc, char** argv) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  setpgid(0, 0);
  signal(SIGTERM, OnTerm);
  if (argc == 4 && strcmp(argv[1], "churn") == 0) return Churn(atof(argv[2]), atol(argv[3]));
  if (argc == 3 && strcmp(argv[1], "hold") == 0) return Hold(atol(argv[2]));
  fprintf(stderr, "usage: %s churn SECONDS MAX_FORKS | hold N\n", argv[0]);
  return 2;
}
