'use strict';
// What continues the processes that killTree stopped when the thread that
// stopped them ends first. Inside the thread an 'exit' listener continues
// them (process.exit, an uncaught exception). For the endings that run no
// code of the thread (a signal, SIGKILL, a worker's terminate()), a small
// process outlives it: /bin/sh, one per thread, started at the thread's
// first stop and in a session of its own (a terminal's or a group's signal
// does not reach it). It is told each process before it is stopped and each
// one continued, one line each, through a pipe of which it holds the
// reading end; at the end of that file (this thread ended: the kernel closed
// the other end) it continues every process still listed, each only while it
// is the one it was told of (the same start time, which it reads itself
// when told), and exits. A process that its user had stopped is never listed:
// killTree does not stop it. Linux and macOS; Windows ends a tree without
// suspending it. Plain ES5.
var childProcess = require('child_process');
var fs = require('fs');

// "+ PID": about to be stopped; "- PID": continued; "0": none is stopped.
// The start time is stat's field 22 where /proc is, else ps's lstart.
var SCRIPT = [
  "trap '' HUP INT QUIT TERM PIPE",
  'set -f',
  'proc=; [ -r /proc/self/stat ] && proc=1',
  'token() {',
  '  t=',
  '  if [ -n "$proc" ]; then',
  '    IFS= read -r s < "/proc/$1/stat" || return 0',
  '    s=${s##*) }',
  '    set -- $s',
  '    t=${20-}',
  '  else',
  '    t=$(ps -o lstart= -p "$1")',
  '  fi',
  '} 2>/dev/null',
  'held=',
  'while read -r op p; do',
  '  case $p in *[!0-9]*) continue ;; esac',
  '  case $op in',
  '    0) for q in $held; do unset "h_$q"; done; held= ;;',
  '    +) [ -n "$p" ] && { token "$p"; eval "h_$p=\\$t"; held="$held $p"; } ;;',
  '    -) [ -n "$p" ] && unset "h_$p" ;;',
  '  esac',
  'done',
  'for q in $held; do',
  '  eval "w=\\${h_$q-}; listed=\\${h_$q+1}"',
  '  [ -n "$listed" ] || continue',
  '  unset "h_$q"',
  '  token "$q"',
  '  [ -n "$t" ] && [ "$t" = "$w" ] && kill -CONT "$q"',
  'done',
  ''
].join('\n');

var guardian = null;  // { child, fd }
// "pid start" -> { member, count } of every process this thread has stopped
// and not continued yet.
var stopped = new Map();
var resume = null;  // continues one member; set by the first guard()

function startGuardian() {
  var child;
  try {
    child = childProcess.spawn('/bin/sh', ['-c', SCRIPT], { stdio: ['pipe', 'ignore', 'ignore'], detached: true });
  } catch (err) {
    return null;
  }
  if (child.pid === undefined) return null;
  child.on('error', function () { guardian = null; });
  child.stdin.on('error', function () { guardian = null; });
  // Neither keeps this thread's loop alive (hosts other than Node may lack
  // the stream's unref).
  child.unref();
  var stdin = /** @type {any} */ (child.stdin);
  if (typeof stdin.unref === 'function') stdin.unref();
  var handle = stdin._handle;
  return { child: child, fd: handle && typeof handle.fd === 'number' ? handle.fd : -1 };
}

// Whether `text` reached the pipe now; a write that would wait goes
// through the stream, which writes what it can at once.
function write(text) {
  if (guardian === null) return false;
  if (guardian.fd < 0) return guardian.child.stdin.write(text) || true;
  try {
    fs.writeSync(guardian.fd, text);
    return true;
  } catch (err) {
    if (err.code === 'EAGAIN') return guardian.child.stdin.write(text) || true;
    guardian = null;
    return false;
  }
}

function lines(sign, members) {
  return members.map(function (m) { return sign + ' ' + m.pid + '\n'; }).join('');
}

function continueAll() {
  stopped.forEach(function (entry) { resume(entry.member); });
  stopped.clear();
  write('0\n');
}

// Lists `members` with the guardian before they are stopped: false when no
// guardian could be started (they must not be stopped then).
function guard(members, resumeMember) {
  if (resume === null) {
    resume = resumeMember;
    process.on('exit', continueAll);
  }
  if (guardian === null) {
    guardian = startGuardian();
    // A guardian that replaces one that ended is told what is stopped now.
    var now = [];
    stopped.forEach(function (entry) { now.push(entry.member); });
    if (!write(lines('+', now))) return false;
  }
  if (!write(lines('+', members))) return false;
  members.forEach(function (m) {
    var key = m.pid + ' ' + m.startTime;
    var entry = stopped.get(key);
    if (entry) entry.count++;
    else stopped.set(key, { member: m, count: 1 });
  });
  return true;
}

// After `members` were continued (or could not be stopped).
function unguard(members) {
  var continued = members.filter(function (m) {
    var key = m.pid + ' ' + m.startTime;
    var entry = stopped.get(key);
    if (!entry || --entry.count > 0) return false;
    stopped.delete(key);
    return true;
  });
  write(stopped.size === 0 ? '0\n' : lines('-', continued));
}

module.exports = { guard: guard, unguard: unguard };
