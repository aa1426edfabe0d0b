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
var errors = require('./errors');
var load = require('./load');
var table = require('./table');

var MAX_SAFE_INTEGER = 9007199254740991;

// Without a list: a fresh table. Only where this host has no Node-API module
// to read it (Node 7, a build without one) the pairs, which say nothing of
// why they are empty: a live table lists this process, so none is a table
// that could not be read. A module that is there but did not load now (no
// free descriptor) is that error, not the pairs of a read that fails alike.
function freshList() {
  if (load.hasNodeApi()) {
    try {
      return table.processTable();
    } catch (err) {
      if (!err || err.code !== errors.codes.NATIVE_NOT_BUILT) throw err;
    }
  }
  var pairs = load.functions().module.GetProcessListSnapshot();
  if (pairs.length === 0) {
    throw errors.coded(errors.codes.TABLE_UNREADABLE, 'the process table could not be read (the snapshot is empty)');
  }
  return pairs;
}

// The list as the helpers read it: `at` the flat pairs, `count` of them, and
// for a table (`timed`) `starts`, the start time of each (NaN where the table
// gives none, which keeps every edge). A table's pairs go into a plain array
// as the snapshot's are, so that the helpers' loops see one kind of list.
function viewOf(list) {
  if (list === undefined) list = freshList();
  if (list === null || typeof list !== 'object') {
    throw errors.invalidArgType('list', 'a snapshot [pid, parentPid, ...] or a process table', list);
  }
  var length = list.length;
  if (typeof length !== 'number') throw errors.invalidArgType('list.length', 'of type number', length);
  if (!(length >= 0 && length <= MAX_SAFE_INTEGER) || length % 1 !== 0) {
    throw errors.outOfRange('list.length', 'a whole number from 0 to 2^53 - 1', length);
  }
  if (length > 0 && typeof list[0] === 'object' && list[0] !== null) return tableView(list, length);
  return { at: list, count: Math.floor(length / 2), timed: false, starts: null };
}

function tableView(list, length) {
  var at = new Array(2 * length);
  var starts = new Float64Array(length);
  for (var k = 0; k < length; k++) {
    var p = list[k];
    if (p === null || typeof p !== 'object' || typeof p.pid !== 'number' || typeof p.ppid !== 'number') {
      throw errors.invalidArgType('list[' + k + ']', 'a process { pid, ppid, startTime }, as list[0] is', p);
    }
    at[2 * k] = p.pid;
    at[2 * k + 1] = p.ppid;
    starts[k] = typeof p.startTime === 'number' ? p.startTime : NaN;
  }
  return { at: at, count: length, timed: true, starts: starts };
}


// The start time of the first entry of each of `pids` (NaN where none).
function startsOf(pids, view) {
  var found = [];
  for (var r = 0; r < pids.length; r++) found.push(NaN);
  if (!view.timed) return found;
  var at = view.at;
  if (pids.length === 1) {
    for (var i = 0; i < view.count; i++) {
      if (at[2 * i] === pids[0]) {
        found[0] = view.starts[i];
        break;
      }
    }
    return found;
  }
  var wanted = new Map();
  for (r = pids.length - 1; r >= 0; r--) wanted.set(pids[r], r);
  for (var k = 0; k < view.count && wanted.size > 0; k++) {
    var index = wanted.get(at[2 * k]);
    if (index === undefined) continue;
    found[index] = view.starts[k];
    wanted.delete(at[2 * k]);
  }
  return found;
}

// The parent's pid, or undefined when `pid` is not listed or, in a table,
// when the process of its parent id started after it (its parent has ended
// and a newer process holds the id).
/** @type {typeof import('../index').parentOf} */
function parentOf(pid, list) {
  errors.checkPid(pid);
  var view = viewOf(list);
  var at = view.at;
  for (var k = 0; k < view.count; k++) {
    if (at[2 * k] !== pid) continue;
    var parent = at[2 * k + 1];
    if (view.timed && startsOf([parent], view)[0] > view.starts[k]) return undefined;
    return parent;
  }
  return undefined;
}

// The direct children, in list order.
/** @type {typeof import('../index').childrenOf} */
function childrenOf(pid, list) {
  errors.checkPid(pid);
  var view = viewOf(list);
  var at = view.at;
  var start = startsOf([pid], view)[0];
  var seen = new Set([pid]);
  var children = [];
  for (var k = 0; k < view.count; k++) {
    var child = at[2 * k];
    if (at[2 * k + 1] !== pid || seen.has(child)) continue;
    if (view.timed && view.starts[k] < start) continue;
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
  var timed = view.timed;
  var starts = view.starts;
  var count = view.count;
  // firstChild: parent pid -> its first child's entry; nextSibling[k]: the
  // next entry after k with the same parent, or -1. Built backwards, so each
  // chain is in list order; a run of entries with one parent (as /proc lists
  // the children of one process) costs one look-up.
  var firstChild = new Map();
  var nextSibling = new Int32Array(count);
  var bitmap = true;
  var maxPid = 0;
  for (var i = 0; i < roots.length; i++) {
    if (!isBitmapPid(roots[i])) bitmap = false;
    else if (roots[i] > maxPid) maxPid = roots[i];
  }
  var runParent = null;
  var runFirst = -1;
  for (var k = count - 1; k >= 0; k--) {
    var child = at[2 * k];
    var parent = at[2 * k + 1];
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
  for (i = 0; i < roots.length; i++) {
    if (bitmap) bits[roots[i] >> 5] |= 1 << (roots[i] & 31);
    else seen.add(roots[i]);
  }
  var found = [];
  // Tables: the start times of the roots, then of each found.
  var queueStarts = timed ? startsOf(roots, view) : null;
  // The roots, then `found`, which doubles as the queue.
  for (var r = 0, head = 0; ;) {
    var current;
    var start = NaN;
    if (r < roots.length) {
      current = roots[r];
      if (timed) start = queueStarts[r];
      r++;
    } else if (head < found.length) {
      current = found[head];
      if (timed) start = queueStarts[roots.length + head];
      head++;
    } else {
      return found;
    }
    var next = firstChild.get(current);
    for (var c = next === undefined ? -1 : next; c >= 0; c = nextSibling[c]) {
      // Started before its parent: not its child.
      if (timed && starts[c] < start) continue;
      var pidFound = at[2 * c];
      if (bitmap) {
        var bit = 1 << (pidFound & 31);
        if (bits[pidFound >> 5] & bit) continue;
        bits[pidFound >> 5] |= bit;
      } else {
        if (seen.has(pidFound)) continue;
        seen.add(pidFound);
      }
      found.push(pidFound);
      if (timed) queueStarts.push(starts[c]);
      if (entries) entries.push(c);
    }
  }
}

// Every descendant, breadth first, so each comes after its own parent.
/** @type {typeof import('../index').descendantsOf} */
function descendantsOf(pid, list) {
  errors.checkPid(pid);
  return descend([pid], viewOf(list));
}

// Parent, grandparent, ... up to the first pid whose parent is not listed
// (that pid is the last one: 0 on Linux for the kernel's own processes), or
// in a table to the last one whose parent started before it.
/** @type {typeof import('../index').ancestorsOf} */
function ancestorsOf(pid, list) {
  errors.checkPid(pid);
  var view = viewOf(list);
  var at = view.at;
  // pid -> its entry; the first entry wins where a pid is listed twice.
  var entryOf = new Map();
  for (var k = 0; k < view.count; k++) {
    if (!entryOf.has(at[2 * k])) entryOf.set(at[2 * k], k);
  }
  var seen = new Set([pid]);
  var found = [];
  for (var current = entryOf.get(pid); current !== undefined;) {
    var parent = at[2 * current + 1];
    var parentEntry = entryOf.get(parent);
    if (view.timed && parentEntry !== undefined && view.starts[parentEntry] > view.starts[current]) break;
    if (seen.has(parent)) break;
    seen.add(parent);
    found.push(parent);
    current = parentEntry;
  }
  return found;
}

module.exports = {
  parentOf: parentOf, childrenOf: childrenOf, descendantsOf: descendantsOf, ancestorsOf: ancestorsOf,
  // For killTree.
  internal: { viewOf: viewOf, descend: descend }
};
