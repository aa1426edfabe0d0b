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

// Every descendant, breadth first, so each comes after its own parent.
function descendantsOf(pid, list) {
  checkPid(pid);
  list = snapshotOr(list);
  var childrenByParent = new Map();
  for (var i = 0; i + 1 < list.length; i += 2) {
    var parent = list[i + 1];
    var siblings = childrenByParent.get(parent);
    if (siblings === undefined) childrenByParent.set(parent, [list[i]]);
    else siblings.push(list[i]);
  }
  var seen = new Set([pid]);
  var found = [];
  // `found` doubles as the queue: pid first, then each found pid in turn.
  for (var head = 0, current = pid; ; current = found[head++]) {
    var children = childrenByParent.get(current) || [];
    for (var k = 0; k < children.length; k++) {
      if (!seen.has(children[k])) {
        seen.add(children[k]);
        found.push(children[k]);
      }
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
