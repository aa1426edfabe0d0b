'use strict';
// cpuPercent: the CPU use of each process between two tables read with
// cpuTime. Plain ES5: Node 7 loads it.
var errors = require('./errors');

var EXPECTED = 'a table read with the cpuTime field, as processTable gives it';

// A table read with cpuTime: it knows when it was read (readAt). Throws for
// anything else, saying why where it can: an array made from such a table
// (filter, slice, map, a spread, JSON) has its entries but not readAt.
function checkTimed(name, table) {
  if (table === null || typeof table !== 'object' || typeof table.length !== 'number') {
    throw errors.invalidArgType(name, EXPECTED, table);
  }
  if (typeof table.readAt === 'number') return;
  var first = table[0];
  if (first && typeof first === 'object' && 'cpuTime' in first) {
    throw errors.invalidArgType(name, EXPECTED + ' (this one has cpuTime but no readAt: an array made from ' +
      'such a table, by filter, slice, map, a spread or JSON, loses it; pass the table itself and pick from ' +
      'the result)', table);
  }
  throw errors.invalidArgType(name, EXPECTED + ' (this one has no readAt)', table);
}

/** @type {typeof import('../index').cpuPercent} */
function cpuPercent(before, after) {
  checkTimed('before', before);
  checkTimed('after', after);
  var elapsed = after.readAt - before.readAt;
  if (!(elapsed > 0)) throw errors.outOfRange('after.readAt', 'later than before.readAt (' + before.readAt + ')', after.readAt);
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
