'use strict';
// killTree: a process and everything it started, from the process table,
// signalled deepest first and the process itself last. Each process is
// signalled only while it is still the one the table listed (same id, same
// start time: the module's signalIfStarted), so a process that ended and
// whose id went to another is never hit.
//
// A tree must not grow while it is being ended (a supervisor replaces the
// workers it sees end; a loop keeps starting children): before any signal
// the tree is stopped from the top (the module's holdIfStarted: SIGSTOP on
// Linux, every thread suspended on Windows), the table read again until a
// read finds no member that is not stopped yet, and only then signalled;
// whatever was stopped is continued afterwards on every path, so that the
// signal is delivered. Plain ES5: Node 7 loads it (and gets TORV_NO_NODE_API
// from killTree).
var os = require('os');
var errors = require('./errors');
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
// Whether a signal that a process was sent ends it while it is stopped
// (Windows: every signal it takes terminates the process), so that it is
// not continued afterwards; a stopped Linux process takes its signal only
// once continued.
var ENDS_SUSPENDED = process.platform === 'win32';
// Reads of the table after the first: a tree whose members the caller
// cannot stop may go on growing, and the call must end all the same.
var MAX_READS = 64;
// Waits (of up to a second each) for a member stopped to have stopped.
var UNSETTLED_WAITS = 2;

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

function notSignalled(pid, failures, signalled) {
  return coded(errors.codes.NOT_SIGNALLED, 'killTree(' + pid + ') could not signal ' + failures.map(function (f) {
    return f.pid + ' (' + f.reason + ')';
  }).join(', ') + (signalled.length > 0 ? '; it signalled ' + signalled.join(', ') : ''),
  { failures: failures, signalled: signalled });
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
  if (rootStart === undefined || pid === 0) return unlisted(native, pid);
  if (tree.ancestorsOf(process.pid, first).indexOf(pid) >= 0) {
    throw coded(errors.codes.CALLER_IN_TREE, refused(pid, 'it is an ancestor of this process, which it would end too'));
  }
  var members = [{ pid: pid, startTime: rootStart }];  // each after its parent
  var known = new Map([[pid, rootStart]]);
  var held = [];
  var unsettled = [];  // held, but not yet seen stopped
  var signalled = [];
  var failures = [];

  // Members in `list` not met before: below `pid` or below any member that
  // is still the same process (one whose parent ended is still a member).
  function addFrom(list, starts) {
    var roots = members.filter(function (m) { return starts.get(m.pid) === m.startTime; }).map(function (m) {
      return m.pid;
    });
    var entries = [];
    tree.internal.descend(roots, tree.internal.viewOf(list), entries);
    var found = [];
    for (var i = 0; i < entries.length; i++) {
      var p = list[entries[i]];
      if (known.get(p.pid) === p.startTime) continue;
      known.set(p.pid, p.startTime);
      var member = { pid: p.pid, startTime: p.startTime };
      members.push(member);
      found.push(member);
    }
    return found;
  }

  function stop(member) {
    if (native.holdIfStarted(member.pid, member.startTime, true) !== 0) return false;
    held.push(member);
    return true;
  }

  // Stops `more` and the members new in `list`, top down, all before it
  // waits for any to have stopped; how many it stopped, and how many of
  // those stopped before (a fork still copying, a loaded machine) have not
  // stopped yet: such a member may still start a process after this read.
  // Each is awaited at most UNSETTLED_WAITS times: one that never stops (an
  // uninterruptible wait) must not hold the call for a second every read.
  function holdFrom(list, starts, more) {
    var stopped = more.concat(addFrom(list, starts)).filter(stop);
    unsettled = unsettled.concat(stopped).filter(function (member) {
      member.waits = (member.waits || 0) + 1;
      return !native.awaitStopped(member.pid, member.startTime) && member.waits < UNSETTLED_WAITS;
    });
    return stopped.length + unsettled.length;
  }

  // Reads again until a read finds no member to stop and every member
  // stopped has stopped.
  function holdRest(reads) {
    return table.processTableAsync().then(function (list) {
      if (holdFrom(list, startTimes(list), []) > 0 && reads < MAX_READS) return holdRest(reads + 1);
      return undefined;
    });
  }

  function send(member) {
    var result = native.signalIfStarted(member.pid, member.startTime, number);
    // -1: gone, or its id now names another process; skipped.
    if (result === 0) {
      signalled.push(member.pid);
      // Windows ends a suspended process as it ends any other: one that is
      // ending needs no resuming (and Wine's server crashes on the resume).
      if (ENDS_SUSPENDED) member.ended = true;
    } else if (result > 0) {
      failures.push({ pid: member.pid, errno: result, reason: native.errorText(result) });
    }
  }

  function release() {
    for (var i = held.length - 1; i >= 0; i--) {
      if (!held[i].ended) native.holdIfStarted(held[i].pid, held[i].startTime, false);
    }
    held = [];
  }

  var holds = number !== 0 && UNHELD.indexOf(number) < 0;
  return new Promise(function (resolve) {
    if (!holds) {
      addFrom(first, now);
      return resolve(undefined);
    }
    holdFrom(first, now, [members[0]]);
    return resolve(holdRest(1));
  }).then(function () {
    try {
      for (var i = members.length - 1; i >= 0; i--) send(members[i]);
    } finally {
      release();
    }
    if (failures.length > 0) throw notSignalled(pid, failures, signalled);
    return signalled;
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
    resolve(table.processTableAsync().then(function (first) {
      return wait.ending(native, timeout, function (module) { return endTree(module, pid, number, first); });
    }));
  });
}

module.exports = { killTree: killTree };
