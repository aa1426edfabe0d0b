'use strict';
// The process tree from one snapshot in the flat form [pid, parentPid, ...],
// without starting a process. Each helper reads the list once (linear time)
// and ends on any list: a parent id may name a process that has ended and
// whose id was reused, which can make a cycle, so no pid is listed twice and
// `pid` itself never among its own relatives. Plain ES5: Node 7 loads it.
var native = require('./native');

function snapshotOr(list) {
  if (list === undefined) return native.GetProcessListSnapshot();
  if (list === null || typeof list !== 'object' || typeof list.length !== 'number') {
    throw new TypeError('list must be a snapshot: [pid, parentPid, ...]');
  }
  return list;
}

function checkPid(pid) {
  if (typeof pid !== 'number') throw new TypeError('pid must be a number, not ' + typeof pid);
}

// pid -> parent pid; the first entry wins where a pid is listed twice.
function parents(list) {
  var map = new Map();
  for (var i = 0; i + 1 < list.length; i += 2) {
    if (!map.has(list[i])) map.set(list[i], list[i + 1]);
  }
  return map;
}

// The parent's pid, or undefined when `pid` is not listed.
function parentOf(pid, list) {
  checkPid(pid);
  list = snapshotOr(list);
  for (var i = 0; i + 1 < list.length; i += 2) {
    if (list[i] === pid) return list[i + 1];
  }
  return undefined;
}

// The direct children, in list order.
function childrenOf(pid, list) {
  checkPid(pid);
  list = snapshotOr(list);
  var seen = new Set([pid]);
  var children = [];
  for (var i = 0; i + 1 < list.length; i += 2) {
    if (list[i + 1] === pid && !seen.has(list[i])) {
      seen.add(list[i]);
      children.push(list[i]);
    }
  }
  return children;
}

// A bitmap of pids below this (Linux's largest pid_max) takes at most 512 KiB.
var BITMAP_PIDS = 1 << 22;

function isBitmapPid(pid) {
  return pid >= 0 && pid < BITMAP_PIDS && (pid | 0) === pid;
}

// Every descendant, breadth first, so each comes after its own parent.
// Children are chained in a typed array rather than held in an array per
// parent, and the pids found are marked in a bitmap where they are small
// whole numbers (always so on Linux): with thousands of processes a Set's
// look-ups cost more than all the rest.
function descendantsOf(pid, list) {
  checkPid(pid);
  list = snapshotOr(list);
  // The pairs that `i + 1 < list.length` reaches, as in the other helpers.
  var count = Math.max(0, Math.ceil((list.length - 1) / 2));
  // firstChild: parent pid -> its first child's pair; nextSibling[k]: the
  // next pair after k with the same parent, or -1. Built backwards, so each
  // chain is in list order; a run of pairs with one parent (as /proc lists
  // the children of one process) costs one look-up.
  var firstChild = new Map();
  var nextSibling = new Int32Array(count);
  var bitmap = isBitmapPid(pid);
  var maxPid = pid;
  var runParent = null;
  var runFirst = -1;
  for (var k = count - 1; k >= 0; k--) {
    var child = list[2 * k];
    var parent = list[2 * k + 1];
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
  var seen = bitmap ? null : new Set([pid]);
  if (bitmap) bits[pid >> 5] |= 1 << (pid & 31);
  var found = [];
  // `found` doubles as the queue: pid first, then each found pid in turn.
  for (var head = 0, current = pid; ; current = found[head++]) {
    var next = firstChild.get(current);
    for (var c = next === undefined ? -1 : next; c >= 0; c = nextSibling[c]) {
      var pidFound = list[2 * c];
      if (bitmap) {
        var bit = 1 << (pidFound & 31);
        if (bits[pidFound >> 5] & bit) continue;
        bits[pidFound >> 5] |= bit;
      } else {
        if (seen.has(pidFound)) continue;
        seen.add(pidFound);
      }
      found.push(pidFound);
    }
    if (head >= found.length) return found;
  }
}

// Parent, grandparent, ... up to the first pid whose parent is not listed
// (that pid is the last one: 0 on Linux for the kernel's own processes).
function ancestorsOf(pid, list) {
  checkPid(pid);
  var parentByPid = parents(snapshotOr(list));
  var seen = new Set([pid]);
  var found = [];
  for (var current = pid; parentByPid.has(current);) {
    current = parentByPid.get(current);
    if (seen.has(current)) break;
    seen.add(current);
    found.push(current);
  }
  return found;
}

module.exports = { parentOf: parentOf, childrenOf: childrenOf, descendantsOf: descendantsOf, ancestorsOf: ancestorsOf };
