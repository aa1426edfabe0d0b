'use strict';
// `npm start`, after the source build and proclist's: the process tree
// rebuilt from one snapshot, then the affinity mask of this machine's
// processors. Names come from proclist's report, which
// already shows every character that could steer a terminal as '?'.
var os = require('os');
var native = require('..');
var parseReport = require('./report').parseReport;
var run = require('./run').run;

var locate = require('../lib/locate');

// pid -> name from a proclist run, or an empty map (and a note) without one.
function namesByPid() {
  var names = new Map();
  var program = locate.proclist();
  if (program === null) {
    console.log('(no names: proclist is not built)');
    return names;
  }
  var r = run(program, [], { output: 'capture' });
  var report = r.error ? null : parseReport(r.stdout);
  if (!report || report.error || report.warning) {
    console.log('(no names: ' + (r.error ? r.why : report.error ||
      report.warning.what + ' failed with error ' + report.warning.code) + ')');
    return names;
  }
  report.entries.forEach(function (e) { names.set(e.pid, e.name); });
  return names;
}

var list = native.GetProcessListSnapshot();
var names = namesByPid();
var children = new Map();
var listed = new Set();
for (var i = 0; i < list.length; i += 2) listed.add(list[i]);
var roots = [];
for (var k = 0; k < list.length; k += 2) {
  var pid = list[k], parent = list[k + 1];
  if (parent === pid || !listed.has(parent)) {
    roots.push(pid);
  } else {
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(pid);
  }
}

function print(pid, depth) {
  var name = names.get(pid);
  console.log('  '.repeat(depth) + pid + (name ? ' ' + name : '') + (pid === process.pid ? '  <- this process' : ''));
  (children.get(pid) || []).forEach(function (child) { print(child, depth + 1); });
}

console.log('Process tree (' + list.length / 2 + ' processes):');
roots.forEach(function (pid) { print(pid, 0); });

var cpus = os.cpus().length;
var mask = native.CreateAffinityMask(0, cpus);
console.log('\nAffinity mask of block 0 of ' + cpus + ' processors: ' + mask +
  ' (0x' + BigInt(mask).toString(16) + ')');
