'use strict';
// The process tree from one look at the table, without starting a process.
// `list` is either the flat pairs [pid, parentPid, ...] or a process table
// ([{ pid, ppid, startTime, name }], as processTable() gives it). Each helper
// reads the list once (linear time) and ends on any list: a parent id may
// name a process that has ended and whose id was reused, which can make a
// cycle, so no pid is listed twice and `pid` itself never among its own
// relatives. A table tells more than the pairs: a process that started
// after another cannot be that one's parent, so such an edge is no edge
// (equal times keep it: Linux counts in 10 ms ticks). Plain ES5: Node 7 loads
// it.
var native = require('./native');
var table = require('./table');

var MAX_SAFE_INTEGER = 9007199254740991;

function describe(value) {
  return typeof value === 'number' ? String(value) : typeof value;
}

// Without a list: a fresh table where the module is there, else the pairs.
function freshList() {
  return table.tableAvailable() ? table.processTable() : native.GetProcessListSnapshot();
}

// The list as the helpers read it: `at` holds `stride` numbers per process,
// its pid, its parent's pid and, for a table (`timed`), its start time (NaN
// where the table gives none, which keeps every edge). `count` processes.
function viewOf(list) {
  if (list === undefined) list = freshList();
  if (list === null || typeof list !== 'object') {
    throw new TypeError('list must be a snapshot [pid, parentPid, ...] or a process table, not ' +
      (list === null ? 'null' : typeof list));
  }
  var length = list.length;
  if (typeof length !== 'number' || !(length >= 0 && length <= MAX_SAFE_INTEGER) || length % 1 !== 0) {
    throw new TypeError('list.length must be a whole number from 0 to 2^53 - 1, not ' + describe(length));
  }
  if (length > 0 && typeof list[0] === 'object' && list[0] !== null) return tableView(list, length);
  return { at: list, count: Math.floor(length / 2), stride: 2, timed: false };
}

function tableView(list, length) {
  var at = new Float64Array(3 * length);
  for (var k = 0; k < length; k++) {
    var p = list[k];
    if (p === null || typeof p !== 'object' || typeof p.pid !== 'number' || typeof p.ppid !== 'number') {
      throw new TypeError('list[' + k + '] must be a process { pid, ppid, startTime }, as in list[0]');
    }
    at[3 * k] = p.pid;
    at[3 * k + 1] = p.ppid;
    at[3 * k + 2] = typeof p.startTime === 'number' ? p.startTime : NaN;
  }
  return { at: at, count: length, stride: 3, timed: true };
}

function checkPid(pid) {
  if (typeof pid !== 'number' || !isFinite(pid)) throw new TypeError('pid must be a finite number, not ' + describe(pid));
}

// The start time of the first entry of each of `pids` (NaN where none).
function startsOf(pids, view) {
  var starts = [];
  for (var r = 0; r < pids.length; r++) starts.push(NaN);
  if (!view.timed) return starts;
  var at = view.at;
  var s = view.stride;
  if (pids.length === 1) {
    for (var i = 0; i < view.count; i++) {
      if (at[s * i] === pids[0]) {
        starts[0] = at[s * i + 2];
        break;
      }
    }
    return starts;
  }
  var wanted = new Map();
  for (r = pids.length - 1; r >= 0; r--) wanted.set(pids[r], r);
  for (var k = 0; k < view.count && wanted.size > 0; k++) {
    var index = wanted.get(at[s * k]);
    if (index === undefined) continue;
    starts[index] = at[s * k + 2];
    wanted.delete(at[s * k]);
  }
  return starts;
}

// The parent's pid, or undefined when `pid` is not listed or, in a table,
// when the process of its parent id started after it (its parent has ended
// and a newer process holds the id).
function parentOf(pid, list) {
  checkPid(pid);
  var view = viewOf(list);
  var at = view.at;
  var s = view.stride;
  for (var k = 0; k < view.count; k++) {
    if (at[s * k] !== pid) continue;
    var parent = at[s * k + 1];
    if (view.timed && startsOf([parent], view)[0] > at[s * k + 2]) return undefined;
    return parent;
  }
  return undefined;
}

// The direct children, in list order.
function childrenOf(pid, list) {
  checkPid(pid);
  var view = viewOf(list);
  var at = view.at;
  var s = view.stride;
  var start = startsOf([pid], view)[0];
  var seen = new Set([pid]);
  var children = [];
  for (var k = 0; k < view.count; k++) {
    var child = at[s * k];
    if (at[s * k + 1] !== pid || seen.has(child)) continue;
    if (view.timed && at[s * k + 2] < start) continue;
    seen.add(child);
    children.push(child);
  }
  return children;
}

// A bitmap of pids below this (Linux's largest pid_max) takes at most 512 KiB.
var BITMAP_PIDS = 1 << 22;

function isBitmapPid(pid) {
  return pid >= 0 && pid < BITMAP_PIDS && (pid | 0) === pid;
}

// Every descendant of the processes `roots` (none of them among them),
// breadth first, so each comes after its own parent; the entry of each found
// is pushed to `entries` where it is given. Children are chained in a typed
// array rather than held in an array per parent, and the pids found are
// marked in a bitmap where they are small whole numbers (always so on
// Linux): with thousands of processes a Set's look-ups cost more than all
// the rest.
function descend(roots, view, entries) {
  var at = view.at;
  var s = view.stride;
  var timed = view.timed;
  var count = view.count;
  // firstChild: parent pid -> its first child's entry; nextSibling[k]: the
  // next entry after k with the same parent, or -1. Built backwards, so each
  // chain is in list order; a run of entries with one parent (as /proc lists
  // the children of one process) costs one look-up.
  var firstChild = new Map();
  var nextSibling = new Int32Array(count);
  var bitmap = true;
  var maxPid = 0;
  for (var r = 0; r < roots.length; r++) {
    if (!isBitmapPid(roots[r])) bitmap = false;
    else if (roots[r] > maxPid) maxPid = roots[r];
  }
  var runParent = null;
  var runFirst = -1;
  for (var k = count - 1; k >= 0; k--) {
    var child = at[s * k];
    var parent = at[s * k + 1];
    if (!isBitmapPid(child)) bitmap = false;
    else if (child > maxPid) maxPid = child;
    if (runFirst < 0 || parent !== runParent) {
      if (runFirst >= 0) firstChild.set(runParent, runFirst);
      var first = firstChild.get(parent);
      runParent = parent;
      runFirst = first === undefined ? -1 : first;
    }
    nextSibling[k] = runFirst;
    runFirst = k;
  }
  if (runFirst >= 0) firstChild.set(runParent, runFirst);

  var bits = bitmap ? new Int32Array((maxPid >> 5) + 1) : null;
  var seen = bitmap ? null : new Set();
  for (r = 0; r < roots.length; r++) {
    if (bitmap) bits[roots[r] >> 5] |= 1 << (roots[r] & 31);
    else seen.add(roots[r]);
  }
  var found = [];
  // Start times of the roots, then of each found (tables only).
  var starts = timed ? startsOf(roots, view) : null;

  function expand(current, start) {
    var next = firstChild.get(current);
    for (var c = next === undefined ? -1 : next; c >= 0; c = nextSibling[c]) {
      var pidFound = at[s * c];
      // Started before its parent: not its child.
      if (timed && at[s * c + 2] < start) continue;
      if (bitmap) {
        var bit = 1 << (pidFound & 31);
        if (bits[pidFound >> 5] & bit) continue;
        bits[pidFound >> 5] |= bit;
      } else {
        if (seen.has(pidFound)) continue;
        seen.add(pidFound);
      }
      found.push(pidFound);
      if (timed) starts.push(at[s * c + 2]);
      if (entries) entries.push(c);
    }
  }

  for (r = 0; r < roots.length; r++) expand(roots[r], timed ? starts[r] : NaN);
  // `found` doubles as the queue.
  for (var head = 0; head < found.length; head++) expand(found[head], timed ? starts[roots.length + head] : NaN);
  return found;
}

// Every descendant, breadth first, so each comes after its own parent.
function descendantsOf(pid, list) {
  checkPid(pid);
  return descend([pid], viewOf(list));
}

// Parent, grandparent, ... up to the first pid whose parent is not listed
// (that pid is the last one: 0 on Linux for the kernel's own processes), or
// in a table to the last one whose parent started before it.
function ancestorsOf(pid, list) {
  checkPid(pid);
  var view = viewOf(list);
  var at = view.at;
  var s = view.stride;
  // pid -> its entry; the first entry wins where a pid is listed twice.
  var entryOf = new Map();
  for (var k = 0; k < view.count; k++) {
    if (!entryOf.has(at[s * k])) entryOf.set(at[s * k], k);
  }
  var seen = new Set([pid]);
  var found = [];
  for (var current = entryOf.get(pid); current !== undefined;) {
    var parent = at[s * current + 1];
    var parentEntry = entryOf.get(parent);
    if (view.timed && parentEntry !== undefined && at[s * parentEntry + 2] > at[s * current + 2]) break;
    if (seen.has(parent)) break;
    seen.add(parent);
    found.push(parent);
    current = parentEntry;
  }
  return found;
}

module.exports = {
  parentOf: parentOf,
  childrenOf: childrenOf,
  descendantsOf: descendantsOf,
  ancestorsOf: ancestorsOf,
  // For killTree.
  checkPid: checkPid,
  viewOf: viewOf,
  descend: descend
};
