'use strict';
// killTree: a process and everything it started, from the process table,
// signalled deepest first and the process itself last. Each process is
// signalled only while it is still the one the table listed (same id, same
// start time: the module's signalIfStarted), so a process that ended and
// whose id went to another is never hit. Plain ES5: Node 7 loads it (and
// gets TORV_NO_NODE_API from killTree).
var os = require('os');
var table = require('./table');
var tree = require('./tree');

// A signal's number: a name of os.constants.signals, or a number as
// process.kill takes it.
function signalNumber(signal) {
  if (typeof signal === 'number' && signal >= 0 && signal <= 0x7fffffff && signal % 1 === 0) return signal;
  if (typeof signal === 'string' && Object.prototype.hasOwnProperty.call(os.constants.signals, signal)) {
    return os.constants.signals[signal];
  }
  throw Object.assign(new TypeError('Unknown signal: ' + (typeof signal === 'string' || typeof signal === 'number' ?
    signal : typeof signal)), { code: 'ERR_UNKNOWN_SIGNAL' });
}

// pid -> start time of its first entry in a table.
function startTimes(processes) {
  var starts = new Map();
  for (var k = 0; k < processes.length; k++) {
    if (!starts.has(processes[k].pid)) starts.set(processes[k].pid, processes[k].startTime);
  }
  return starts;
}

// The descendants of `roots` in a table (their entries), deepest first.
function deepestFirst(roots, processes) {
  var entries = [];
  tree.descend(roots, tree.viewOf(processes), entries);
  var out = [];
  for (var i = entries.length - 1; i >= 0; i--) out.push(processes[entries[i]]);
  return out;
}

/** @type {typeof import('../index').killTree} */
function killTree(pid, signal) {
  tree.checkPid(pid);
  var number = signalNumber(signal === undefined ? 'SIGTERM' : signal);
  var native = table.tableModule();
  var sent = new Map();  // pid -> start time of each process tried
  var signalled = [];
  var failures = [];

  function send(p, startTime) {
    sent.set(p, startTime);
    var result = native.signalIfStarted(p, startTime, number);
    // -1: gone, or its id now names another process; skipped.
    if (result === 0) signalled.push(p);
    else if (result > 0) failures.push({ pid: p, errno: result, reason: native.errorText(result) });
  }

  function settle() {
    if (failures.length === 0) return signalled;
    throw Object.assign(new Error('torv_native: killTree(' + pid + ') could not signal ' + failures.map(function (f) {
      return f.pid + ' (' + f.reason + ')';
    }).join(', ') + (signalled.length > 0 ? '; it signalled ' + signalled.join(', ') : '')),
    { code: 'TORV_NOT_SIGNALLED', failures: failures, signalled: signalled });
  }

  return table.processTableAsync().then(function (first) {
    var rootStart = startTimes(first).get(pid);
    if (rootStart === undefined) return settle();
    deepestFirst([pid], first).forEach(function (p) { send(p.pid, p.startTime); });
    // One more look, for children that processes of the tree started
    // meanwhile (a supervisor replacing its workers, say): below `pid` or
    // below any process tried that is still the same process.
    return table.processTableAsync().then(function (second) {
      var now = startTimes(second);
      var roots = [];
      if (now.get(pid) === rootStart) roots.push(pid);
      sent.forEach(function (startTime, p) {
        if (now.get(p) === startTime) roots.push(p);
      });
      deepestFirst(roots, second).forEach(function (p) {
        if (sent.get(p.pid) !== p.startTime) send(p.pid, p.startTime);
      });
      send(pid, rootStart);
      return settle();
    });
  });
}

module.exports = { killTree: killTree };
