'use strict';
// cpuPercent: the CPU use of each process between two tables read with
// cpuTime. Plain ES5: Node 7 loads it.
var errors = require('./errors');

// A table read with cpuTime: it knows when it was read.
function timed(table) {
  return table !== null && typeof table === 'object' && typeof table.readAt === 'number' &&
    typeof table.length === 'number';
}

/** @type {typeof import('../index').cpuPercent} */
function cpuPercent(before, after) {
  if (!timed(before) || !timed(after)) {
    throw errors.invalidArgument(timed(before) ? 'after' : 'before', 'a table read with the cpuTime field',
      timed(before) ? after : before);
  }
  var elapsed = after.readAt - before.readAt;
  if (!(elapsed > 0)) throw errors.outOfRange('after', 'a table read after `before`', after.readAt - before.readAt);
  var earlier = new Map();
  var i;
  for (i = 0; i < before.length; i++) {
    if (before[i].cpuTime) earlier.set(before[i].pid, before[i]);
  }
  var percent = new Map();
  for (i = 0; i < after.length; i++) {
    var now = after[i];
    var then = earlier.get(now.pid);
    // The same process: a reused pid has a later start time.
    if (then === undefined || then.startTime !== now.startTime || !now.cpuTime) continue;
    var used = now.cpuTime.user + now.cpuTime.system - then.cpuTime.user - then.cpuTime.system;
    percent.set(now.pid, Math.max(0, used) / elapsed * 100);
  }
  return percent;
}

module.exports = { cpuPercent: cpuPercent };
