#!/usr/bin/env node
'use strict';
// proclist's JavaScript launcher: runs the native proclist of this platform
// (built from source, or prebuilt) with the same arguments and streams, and
// ends as it ended: with its status, or by its signal. bin/proclist runs this
// file; the package manager links that one into node_modules/.bin (on
// Windows through a command shim that starts Node, so it must be JavaScript).
// Where Node can replace itself by the program (process.execve: Node 22.15,
// 23.11 and later, not on Windows), it does, and proclist then is this
// process; elsewhere it passes on to proclist every signal that Node lets it
// catch, and waits. Plain ES5: Node 7 runs it.
var fs = require('fs');
var os = require('os');
var path = require('path');
var locate = require(path.join(__dirname, '..', 'lib', 'locate'));
var start = require(path.join(__dirname, '..', 'scripts', 'run')).start;

// Not passed on: SIGKILL and SIGSTOP, which no process can catch; the job
// control signals, which a terminal sends to proclist's process group as it
// is and whose handlers would keep the launcher from stopping with it;
// SIGCHLD and SIGPIPE, which concern the launcher alone; SIGUSR1, Node's
// own (its inspector); the faults, after which Node runs no listener safely;
// SIGPROF, V8's profiler. Each signal once (SIGIOT is SIGABRT, SIGPOLL
// SIGIO). Windows' console events (Ctrl+C, Ctrl+Break, the console's close)
// reach proclist as they reach the launcher; the launcher waits for it.
var KEPT = ['SIGKILL', 'SIGSTOP', 'SIGTSTP', 'SIGTTIN', 'SIGTTOU', 'SIGCONT', 'SIGCHLD', 'SIGPIPE', 'SIGUSR1',
  'SIGSEGV', 'SIGBUS', 'SIGFPE', 'SIGILL', 'SIGTRAP', 'SIGPROF'];
var FORWARDED = process.platform === 'win32' ? ['SIGINT', 'SIGBREAK', 'SIGHUP'] :
  Object.keys(os.constants.signals).filter(function (name, i, names) {
    var number = os.constants.signals[name];
    return KEPT.indexOf(name) < 0 && names.every(function (other, j) {
      return j >= i || os.constants.signals[other] !== number;
    });
  });

// proclist's line for a report it could not write (src/proclist/main.cc),
// with the C library's text of the error, and its status.
function writeError(text) {
  console.error('proclist: write error: ' + text);
  process.exit(1);
}

// Whether standard output was closed when the launcher started. Node opens
// /dev/null for reading and writing in place of a closed standard stream, so
// proclist would write its report there and succeed; a redirection to
// /dev/null opens it for writing only. (Node's `stdio: 'ignore'` gives a
// child the same /dev/null: such an output counts as closed too.) Linux
// alone can tell: /proc/self/fdinfo gives the descriptor's flags.
function outputClosed() {
  if (process.platform !== 'linux') return false;
  try {
    var flags = /^flags:\s*([0-7]+)$/m.exec(fs.readFileSync('/proc/self/fdinfo/1', 'utf8'));
    var out = fs.fstatSync(1);
    var devNull = fs.statSync('/dev/null');
    return flags !== null && (parseInt(flags[1], 8) & 3) === fs.constants.O_RDWR && out.isCharacterDevice() &&
      out.rdev === devNull.rdev;
  } catch (err) {
    return false;
  }
}

if (outputClosed()) writeError('Bad file descriptor');

var program = locate.proclist();
if (program === null) {
  console.error('proclist: no native program for ' + locate.platformTag + '. Tried:\n  ' +
    locate.proclistCandidates().join('\n  ') + '\nBuild it with `npm start` in ' + locate.root +
    ' (CMake and a C++17 compiler).');
  process.exit(127);
}

if (typeof process.execve === 'function' && process.platform !== 'win32') {
  try {
    process.execve(program, [program].concat(process.argv.slice(2)));
  } catch (err) {
    // Started below instead, which says why it cannot start.
  }
}

// A signal that reaches the launcher alone (a supervisor's SIGTERM, a
// closed terminal) reaches proclist too; the launcher waits for its end.
// The handlers come first: proclist may be running before the next line is.
var child = null;
FORWARDED.forEach(function (signal) {
  process.on(signal, function () {
    try {
      child.kill(signal);
    } catch (err) {
      // Windows: libuv sends SIGINT, SIGTERM, SIGKILL and SIGQUIT alone
      // (each ends the process) and throws for the rest.
      child.kill();
    }
  });
});

child = start(program, process.argv.slice(2), function (result) {
  FORWARDED.forEach(function (signal) {
    process.removeAllListeners(signal);
  });
  if (result.error) {
    console.error('proclist: ' + result.error.message);
    process.exit(126);
  }
  // Node ignores SIGPIPE, so the launcher's SIGPIPE is ignored whatever its
  // caller's was, and proclist ends as it does with SIGPIPE ignored: a
  // reader that went away is a write error. (Its child gets SIGPIPE at its
  // default, and the signal ended it.)
  if (result.signal === 'SIGPIPE') writeError('Broken pipe');
  if (result.signal) {
    // Ends this process the same way where Node lets it; else the shell's code.
    process.kill(process.pid, result.signal);
    process.exit(128 + (os.constants.signals[result.signal] || 0));
  }
  process.exit(result.status);
});
