'use strict';
// `npm start`: the process tree rebuilt from one snapshot, then the affinity
// mask of this machine's processors.
var fs = require('fs');
var os = require('os');
var native = require('..');

function nameOf(pid) {
  try {
    return fs.readFileSync('/proc/' + pid + '/comm', 'utf8').trim();
  } catch (err) {
    return '';
  }
}

var list = native.GetProcessListSnapshot();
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
  var name = nameOf(pid);
  console.log('  '.repeat(depth) + pid + (name ? ' ' + name : '') + (pid === process.pid ? '  <- this process' : ''));
  (children.get(pid) || []).forEach(function (child) { print(child, depth + 1); });
}

console.log('Process tree (' + list.length / 2 + ' processes):');
roots.forEach(function (pid) { print(pid, 0); });

var cpus = os.cpus().length;
var mask = native.CreateAffinityMask(0, cpus);
console.log('\nAffinity mask of block 0 of ' + cpus + ' processors: ' + mask +
  ' (0x' + BigInt(mask).toString(16) + ')');
