'use strict';
// killTree: a process and everything it started, from the process table,
// signalled deepest first and the process itself last. Each process is
// signalled only while it is still the one the table listed (same id, same
// start time: the module's signalIfStarted), so a process that ended and
// whose id went to another is never hit.
//
// A tree must not grow while it is being ended (a supervisor replaces the
// workers it sees end; a loop keeps starting children). On Linux and macOS,
// where a process whose parent ended is reparented at once and so leaves
// the tree unseen, the tree is stopped from the top first (the module's
// holdIfStarted: SIGSTOP), the table read again until a read finds no
// member new and every member stopped is seen stopped (state T), and only
// then signalled and continued. Each member is listed with the guardian
// (./guardian) before it is stopped, so that it is continued however this
// thread ends; one that its user had stopped is neither stopped nor
// continued. Windows keeps an ended parent's id in its children, so there
// the tree is ended without suspending it: each read's new members are
// signalled at once, until a read finds none new and every member
// signalled has ended. Every wait is a read of the table on libuv's pool,
// and each is bounded: a member that does not stop (an uninterruptible
// wait, such as a vfork parent's) is signalled after STOP_WAIT all the
// same, and named in the result's `notStopped`. Plain ES5: Node 7 loads it
// (and gets TORV_NO_NODE_API from killTree).
var os = require('os');
var errors = require('./errors');
var guardian = require('./guardian');
var table = require('./table');
var tree = require('./tree');
var wait = require('./wait');

var SIGNALS = os.constants.signals;
// Linux's kernel takes every number from 1 to 64, the real-time signals
// among them, which os.constants.signals does not name.
var LINUX_SIGNALS = 64;
// Signals that end no process, so that a tree cannot outgrow them, and that
// a stop and a continuation would undo or disturb: these are sent without
// stopping the tree first.
var UNHELD = ['SIGCONT', 'SIGSTOP', 'SIGTSTP', 'SIGTTIN', 'SIGTTOU'].map(function (name) {
  return SIGNALS[name];
}).filter(function (number) { return number !== undefined; });
// Whether a tree is stopped before it is signalled (see above).
var HOLDS = process.platform !== 'win32';
// What ends a Windows process (the module's SignalIfStarted terminates it).
var ENDS_ON_WINDOWS = ['SIGINT', 'SIGQUIT', 'SIGKILL', 'SIGTERM'].map(function (name) { return SIGNALS[name]; });
// Reads of the table that find new members, after the first: a tree whose
// members the caller cannot stop may go on growing, and the call must end
// all the same.
var MAX_READS = 64;
// How long a member may take to be seen stopped (or, without a hold,
// ended) after its stop or signal. A process stops when it is next
// scheduled; one in the middle of a fork (copying a large process's page
// tables) or on a loaded machine may take many milliseconds, and giving up
// early would let that fork's child escape the next read.
var STOP_WAIT = 1000;
// The pause between reads that only wait for members to settle: doubles
// from 1 ms up to this.
var MAX_PAUSE = 16;
// Under Wine a process that a parent was creating when it was terminated
// is listed only once its first thread runs, tens of milliseconds later
// (Windows lists it from its creation on, when its parent's CreateProcess
// is one system call): there the rounds end only after this long without
// a new member. Wine names itself in the variables it adds to every
// process's environment.
var LATE_START = process.platform === 'win32' && process.env.WINELOADER !== undefined ? 250 : 0;

function isSignalNumber(number) {
  if (number === 0) return true;
  if (process.platform === 'linux') return number >= 1 && number <= LINUX_SIGNALS;
  return Object.keys(SIGNALS).some(function (name) { return SIGNALS[name] === number; });
}

// A signal's number: a name of os.constants.signals, or a number of the
// platform's signals; null and undefined are SIGTERM, as for process.kill.
function signalNumber(signal) {
  if (signal === undefined || signal === null) return SIGNALS.SIGTERM;
  if (typeof signal === 'number' && signal % 1 === 0 && isSignalNumber(signal)) return signal;
  if (typeof signal === 'string' && Object.prototype.hasOwnProperty.call(SIGNALS, signal)) return SIGNALS[signal];
  throw errors.unknownSignal(signal);
}

var coded = errors.coded;

function refused(pid, why) {
  return 'killTree(' + pid + ') refused: ' + why;
}

function notSignalled(pid, failures, signalled, notStopped) {
  return coded(errors.codes.NOT_SIGNALLED, 'killTree(' + pid + ') could not signal ' + failures.map(function (f) {
    return f.pid + ' (' + f.reason + ')';
  }).join(', ') + (signalled.length > 0 ? '; it signalled ' + signalled.join(', ') : ''),
  { failures: failures, signalled: signalled, notStopped: notStopped || [] });
}

// The pids signalled, with `notStopped` beside them (not enumerable: the
// result compares as the plain array).
function result(signalled, notStopped) {
  return Object.defineProperty(signalled, 'notStopped', { value: notStopped });
}

function pause(ms) {
  return new Promise(function (resolve) { setTimeout(resolve, ms); });
}

// A table read with the states where the hold needs them.
function read() {
  return table.processTableAsync(HOLDS ? { fields: ['state'] } : undefined);
}

function isStopped(state) {
  return state === 'T' || state === 't';
}

// pid -> start time of its first entry in a table.
function startTimes(processes) {
  var starts = new Map();
  for (var k = 0; k < processes.length; k++) {
    if (!starts.has(processes[k].pid)) starts.set(processes[k].pid, processes[k].startTime);
  }
  return starts;
}

// `pid` is not in the table: gone, or (Linux, hidepid) hidden from this
// process, which kill(pid, 0) tells apart by EPERM.
function unlisted(native, pid) {
  if (process.platform !== 'win32' && pid >= 1 && pid <= 0x7fffffff && pid % 1 === 0) {
    try {
      process.kill(pid, 0);
    } catch (err) {
      if (err.code === 'EPERM') {
        var eperm = os.constants.errno.EPERM;
        throw notSignalled(pid, [{ pid: pid, errno: eperm, reason: native.errorText(eperm) }], []);
      }
    }
  }
  return [];
}

// Ends the tree of `pid` as `first`, a table, shows it.
function endTree(native, pid, number, first) {
  var now = startTimes(first);
  var rootStart = now.get(pid);
  // Pid 0 (Windows lists its idle process under it) is never signalled: its
  // tree would be every process.
  if (rootStart === undefined || pid === 0) return result(unlisted(native, pid), []);
  if (tree.ancestorsOf(process.pid, first).indexOf(pid) >= 0) {
    throw coded(errors.codes.CALLER_IN_TREE, refused(pid, 'it is an ancestor of this process, which it would end too'));
  }
  var members = [];  // each after its parent
  var known = new Map();
  var held = [];  // stopped by this call
  var pending = [];  // stopped but not seen stopped yet, or signalled but not ended yet
  var notStopped = [];
  var signalled = [];
  var failures = [];
  var pauseMs = 1;
  var lastFound = Date.now();
  var startingSince = 0;
  // 'hold': stopped, then signalled; 'rounds': signalled as found; 'once':
  // signals that end no process, which a tree cannot outgrow.
  var mode = number === 0 || UNHELD.indexOf(number) >= 0 ? 'once' :
    HOLDS ? 'hold' : ENDS_ON_WINDOWS.indexOf(number) >= 0 ? 'rounds' : 'once';

  function add(p) {
    known.set(p.pid, p.startTime);
    var member = { pid: p.pid, startTime: p.startTime, state: p.state, sent: false, since: 0 };
    members.push(member);
    return member;
  }

  // Members in `list` not met before, each after its parent: below any
  // member that is still listed as the same process, or below one that is
  // no longer listed and started after it (Windows: a child keeps its ended
  // parent's id).
  function addFrom(list, starts) {
    var fresh = [];
    var roots = [];
    var gone = new Map();
    for (var i = 0; i < members.length; i++) {
      var start = starts.get(members[i].pid);
      if (start === members[i].startTime) roots.push(members[i].pid);
      else if (start === undefined) gone.set(members[i].pid, members[i].startTime);
    }
    for (var k = 0; gone.size > 0 && k < list.length; k++) {
      var p = list[k];
      var parentStart = gone.get(p.ppid);
      if (parentStart === undefined || p.startTime < parentStart || known.get(p.pid) === p.startTime) continue;
      fresh.push(add(p));
      roots.push(p.pid);
    }
    var entries = [];
    tree.internal.descend(roots, tree.internal.viewOf(list), entries);
    for (var e = 0; e < entries.length; e++) {
      if (known.get(list[entries[e]].pid) !== list[entries[e]].startTime) fresh.push(add(list[entries[e]]));
    }
    return fresh;
  }

  function send(member) {
    member.sent = true;
    var outcome = native.signalIfStarted(member.pid, member.startTime, number);
    // -1: gone (or a zombie, or a kernel thread), or its id now names
    // another process; skipped.
    if (outcome === 0) signalled.push(member.pid);
    else if (outcome > 0) failures.push({ pid: member.pid, errno: outcome, reason: native.errorText(outcome) });
    return outcome === 0;
  }

  function resume(member) {
    native.holdIfStarted(member.pid, member.startTime, false);
  }

  // Signals `fresh` now, deepest first; each is awaited until it has ended.
  function signalNow(fresh) {
    for (var i = fresh.length - 1; i >= 0; i--) {
      if (send(fresh[i])) {
        fresh[i].since = Date.now();
        pending.push(fresh[i]);
      }
    }
  }

  // Stops `fresh`, top down, each listed with the guardian first; a member
  // that its user had stopped (it starts nothing) is left as it is.
  function stopNow(fresh) {
    var running = fresh.filter(function (m) { return !isStopped(m.state); });
    if (running.length === 0) return;
    if (!guardian.guard(running, resume)) {
      // Nothing could outlive this thread to continue them: not stopped.
      mode = 'rounds';
      signalNow(fresh);
      return;
    }
    var unstopped = running.filter(function (m) {
      if (native.holdIfStarted(m.pid, m.startTime, true) !== 0) return true;
      m.since = Date.now();
      held.push(m);
      pending.push(m);
      return false;
    });
    if (unstopped.length > 0) guardian.unguard(unstopped);
  }

  // Drops from `pending` what has settled by `list`: a member held is seen
  // stopped or gone, one signalled has ended. One that takes longer than
  // STOP_WAIT is given up (named in `notStopped` when it was held).
  function settle(list, starts) {
    var states = new Map();
    for (var k = 0; k < list.length; k++) {
      if (starts.get(list[k].pid) === list[k].startTime) states.set(list[k].pid, list[k].state);
    }
    var time = Date.now();
    pending = pending.filter(function (m) {
      var settled;
      if (m.sent) {
        settled = native.signalIfStarted(m.pid, m.startTime, 0) < 0;
      } else {
        var state = starts.get(m.pid) === m.startTime ? states.get(m.pid) : undefined;
        settled = state === undefined || isStopped(state) || state === 'Z' || state === 'X';
      }
      if (settled) return false;
      if (time - m.since <= STOP_WAIT) return true;
      if (!m.sent) notStopped.push(m.pid);
      return false;
    });
  }

  function startingBelow(list) {
    var pids = new Set(members.map(function (m) { return m.pid; }));
    return list.some(function (p) { return p.startTime === 0 && p.pid !== 0 && pids.has(p.ppid); });
  }

  // Reads again until a read finds no member new and nothing is pending.
  function step(list, reads) {
    var starts = startTimes(list);
    var fresh = addFrom(list, starts);
    if (mode === 'hold') stopNow(fresh);
    else signalNow(fresh);
    settle(list, starts);
    if (fresh.length > 0) lastFound = Date.now();
    // Wine lists a process that is starting before it has its creation time
    // (0): below a member, it is waited for (up to STOP_WAIT) until its time
    // tells whether it is a member.
    if (mode === 'rounds' && LATE_START > 0 && startingBelow(list)) {
      if (startingSince === 0) startingSince = Date.now();
      if (Date.now() - startingSince <= STOP_WAIT) lastFound = Date.now();
    } else {
      startingSince = 0;
    }
    if (fresh.length > 0 && reads >= MAX_READS) return undefined;
    var late = mode === 'rounds' && Date.now() - lastFound < LATE_START;
    if (fresh.length === 0 && pending.length === 0 && !late) return undefined;
    var wait = 0;
    if (fresh.length === 0) {
      wait = pauseMs;
      pauseMs = Math.min(2 * pauseMs, MAX_PAUSE);
    }
    return pause(wait).then(read).then(function (next) {
      return step(next, reads + (fresh.length > 0 ? 1 : 0));
    });
  }

  function release() {
    for (var i = held.length - 1; i >= 0; i--) resume(held[i]);
    if (held.length > 0) guardian.unguard(held);
    held = [];
  }

  var root = add(first.filter(function (p) { return p.pid === pid && p.startTime === rootStart; })[0]);
  return new Promise(function (resolve) {
    if (mode === 'once') {
      addFrom(first, now);
      return resolve(undefined);
    }
    // The first read's new members: the root, then what addFrom finds.
    var fresh = [root].concat(addFrom(first, now));
    if (mode === 'hold') stopNow(fresh);
    else signalNow(fresh);
    var wait = pending.length > 0 || (mode === 'rounds' && LATE_START > 0) ?
      pause(0).then(read).then(function (list) { return step(list, 1); }) : undefined;
    return resolve(wait);
  }).then(function () {
    try {
      for (var i = members.length - 1; i >= 0; i--) {
        if (!members[i].sent) send(members[i]);
      }
    } finally {
      release();
    }
    if (failures.length > 0) throw notSignalled(pid, failures, signalled, notStopped);
    return result(signalled, notStopped);
  }, function (err) {
    release();
    throw err;
  });
}

/** @type {typeof import('../index').killTree} */
function killTree(pid, signal, options) {
  return new Promise(function (resolve) {
    errors.checkPid(pid);
    var number = signalNumber(signal);
    var timeout = wait.killTimeout(options);
    var native = table.internal.tableModule();
    if (pid === process.pid) throw coded(errors.codes.CALLER_IN_TREE, refused(pid, 'it is this process'));
    if (!native.tableIdsAreOurs()) {
      throw coded(errors.codes.FOREIGN_PROC, refused(pid, '/proc belongs to another pid namespace (it does not show ' +
        'this process as ' + process.pid + '): its ids do not name the processes that signals reach'));
    }
    resolve(read().then(function (first) {
      return wait.ending(native, timeout, function (module) { return endTree(module, pid, number, first); });
    }));
  });
}

module.exports = { killTree: killTree };
