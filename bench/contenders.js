'use strict';
// What is timed in-process, and how to call it. A contender either yields
// the table when called (`bind` gives that function once the libraries are
// loaded; `async` ones return a promise) or, with `own`, times itself in a
// process of its own and gives per-call nanoseconds. `native` ones do all
// their work on the calling thread, so their batches also get its CPU time.
// A group's order is the report's column order, and its first is what the
// others' ratios are taken against, unless a contender names another as
// `against`. Contenders that take an argument (a pid, a list) get it from
// the phase through withArgument.
const fs = require('fs');
const { root, helper, run } = require('./common');

function parsePairs(text) {
  const pairs = [];
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const f = lines[i].trim().split(/\s+/);
    if (f.length === 2) pairs.push(Number(f[0]), Number(f[1]));
  }
  return pairs;
}

// What a user writes without a package: the same pairs from /proc in JavaScript.
function jsProcPairs() {
  const pairs = [];
  const names = fs.readdirSync('/proc');
  for (let i = 0; i < names.length; i++) {
    const name = names[i];
    const c = name.charCodeAt(0);
    if (c < 49 || c > 57) continue;
    let stat;
    try {
      stat = fs.readFileSync('/proc/' + name + '/stat', 'latin1');
    } catch (err) {
      continue;  // ended meanwhile
    }
    const end = stat.lastIndexOf(')');
    pairs.push(Number(name), parseInt(stat.slice(end + 4), 10));
  }
  return pairs;
}

const psArgs = ['-e', '-o', 'pid=,ppid='];

function floorOwnProcess(calls) {
  return run(helper('floor'), [String(calls)]).trim().split('\n').map((l) => {
    const f = l.split(' ');
    return { wall: Number(f[0]), cpu: Number(f[1]) };
  });
}

// The whole table, by each way there is to get it. processTable gives more
// per process (start time and name) than the pairs, as ps-list does.
const SNAPSHOT = [
  { key: 'addon', label: 'GetProcessListSnapshot', native: true, bind: (lib) => lib.native.GetProcessListSnapshot },
  // The same function from the Node-API module, which serves hosts that
  // have no add-on.
  { key: 'napi', label: 'GetProcessListSnapshot (Node-API module)', native: true,
    bind: (lib) => lib.napi.GetProcessListSnapshot },
  { key: 'table', label: 'processTable', native: true, bind: (lib) => lib.native.processTable },
  { key: 'floor', label: 'floor (in-process)', native: true, bind: (lib) => lib.floor.walk },
  { key: 'floorOwn', label: 'floor (own process)', native: true, own: floorOwnProcess },
  { key: 'jsProc', label: 'JavaScript /proc reader', bind: () => jsProcPairs },
  { key: 'ps', label: 'ps -e -o pid=,ppid=', bind: () => () => parsePairs(run('ps', psArgs)) },
  { key: 'pidtree', label: 'pidtree(-1, {advanced})', async: true,
    bind: ({ pidtree }) => () => pidtree(-1, { advanced: true }) },
  { key: 'psList', label: 'ps-list', async: true, bind: ({ psList }) => () => psList() }
];

// The package's async calls, whose walk runs on libuv's thread pool (shared
// by as many pool threads as there are cores, up to four), each against the
// same table read on this thread alone. The first timed (warm-up) call
// starts the pool's threads.
const ASYNC = [
  { key: 'sync', label: 'GetProcessListSnapshot', native: true, bind: (lib) => lib.native.GetProcessListSnapshot },
  { key: 'async', label: 'await GetProcessListSnapshotAsync()', async: true,
    bind: (lib) => lib.native.GetProcessListSnapshotAsync },
  { key: 'table', label: 'processTable', native: true, bind: (lib) => lib.native.processTable },
  { key: 'tableAsync', label: 'await processTableAsync()', async: true, against: 'table',
    bind: (lib) => lib.native.processTableAsync }
];

// The table with fields against the plain one: the fields of the stat line
// every table reads, memory (statm), every field; then ps-list against the
// table with the fields that answer what it gives (command line, path,
// uid, memory, CPU), alone, as above.
const PS_LIST_FIELDS = ['commandLine', 'exe', 'uid', 'memory', 'cpuTime'];
const withFields = (fields) => (lib) => () => lib.native.processTable({ fields });
const FIELDS = [
  { key: 'plain', label: 'processTable()', native: true, bind: (lib) => () => lib.native.processTable() },
  { key: 'statLine', label: 'cpuTime, threads, state', native: true, bind: withFields(['cpuTime', 'threads', 'state']) },
  { key: 'memory', label: 'memory', native: true, bind: withFields(['memory']) },
  { key: 'all', label: 'every field', native: true,
    bind: withFields(['argv', 'commandLine', 'exe', 'uid', 'user', 'memory', 'cpuTime', 'threads', 'state']) },
  { key: 'psListFields', label: 'ps-list\'s fields', native: true, bind: withFields(PS_LIST_FIELDS) },
  { key: 'psList', label: 'ps-list', async: true, against: 'psListFields', bind: ({ psList }) => () => psList() },
  // The floor of every field (bench/floor_walk.cc: the same files, nothing
  // made of them), and the asynchronous table's parallel walk with ps-list's
  // fields against ps-list, each pair alone.
  { key: 'fieldsFloor', label: 'the fields\' floor (C)', bind: ({ floor }) => () => floor.fieldsWalk() },
  { key: 'allVsFloor', label: 'every field', native: true, against: 'fieldsFloor',
    bind: withFields(['argv', 'commandLine', 'exe', 'uid', 'user', 'memory', 'cpuTime', 'threads', 'state']) },
  { key: 'psListFieldsAsync', label: 'await processTableAsync(ps-list\'s fields)', async: true,
    bind: (lib) => () => lib.native.processTableAsync({ fields: PS_LIST_FIELDS }) },
  { key: 'psListVsAsync', label: 'ps-list', async: true, against: 'psListFieldsAsync', bind: ({ psList }) => () => psList() }
];

// One process's CPU time and memory: (pid) => its figures.
const INFO = [
  { key: 'processInfo', label: 'processInfo(pid, cpuTime and memory)', native: true,
    bind: (lib) => (pid) => lib.native.processInfo(pid, { fields: ['cpuTime', 'memory'] }) },
  { key: 'pidusage', label: 'pidusage(pid)', async: true, bind: ({ pidusage }) => (pid) => pidusage(pid) }
];

// killTree's floor: what it cannot do without on a tree at rest, checking
// nothing. Two reads of the table with the states (the first finds the
// tree, the second sees it stopped and nothing new), and kill(2) three times
// for each process: SIGSTOP from the top, SIGTERM deepest first, SIGCONT.
// (A stopped process that SIGTERM ends ends at once: it may be reaped
// before its SIGCONT.)
function send(pid, signal) {
  try {
    process.kill(pid, signal);
  } catch (err) {
    if (err.code !== 'ESRCH') throw err;
  }
}

async function killFloor(native, pid) {
  const options = { fields: ['state'] };
  const members = [pid, ...native.descendantsOf(pid, await native.processTableAsync(options))];
  for (const member of members) send(member, 'SIGSTOP');
  await native.processTableAsync(options);
  const signalled = members.slice().reverse();
  for (const member of signalled) send(member, 'SIGTERM');
  for (const member of members) send(member, 'SIGCONT');
  return signalled;
}

// A process tree ended: (pid) => a promise, settled once every process of
// it was sent SIGTERM. tree-kill asks `ps --ppid` for each process's
// children, one ps per process of the tree, so its cost is the machine's
// (its cores, how fast it starts a program); the floor is this machine's
// too, timed in the same run.
const KILL = [
  { key: 'killTree', label: 'killTree(pid)', async: true, bind: (lib) => (pid) => lib.native.killTree(pid) },
  { key: 'floor', label: 'floor (2 table reads, 3 signals each)', async: true,
    bind: (lib) => (pid) => killFloor(lib.native, pid) },
  { key: 'treeKill', label: 'tree-kill', async: true, bind: ({ treeKill }) => (pid) => new Promise((resolve, reject) => {
    treeKill(pid, 'SIGTERM', (err) => (err ? reject(err) : resolve()));
  }) }
];

// A process's descendants, each from a fresh look at the table: (pid) => pids.
const DESCENDANTS = [
  { key: 'descendantsOf', label: 'descendantsOf(pid)', bind: (lib) => (pid) => lib.native.descendantsOf(pid) },
  { key: 'pidtree', label: 'pidtree(pid)', async: true, bind: ({ pidtree }) => (pid) => pidtree(pid) }
];

// The tree's walk alone, over a snapshot taken beforehand: (list) => pids.
const IN_LIST = [
  { key: 'descendantsOf', label: 'descendantsOf(1, list)', bind: (lib) => (list) => lib.native.descendantsOf(1, list) }
];

// A loaded group whose functions are called with `arg`.
function withArgument(group, arg) {
  return group.map((c) => ({ ...c, fn: () => c.fn(arg) }));
}

let libraries = null;

async function loadLibraries() {
  if (libraries) return libraries;
  // The package: its native modules' functions and the JavaScript around them.
  const native = require(root);
  const napi = require(require('path').join(root, 'lib', 'load')).napi().module;
  const floor = require(helper('floor.node'));
  let psList, pidtree, treeKill, pidusage;
  try {
    psList = (await import('ps-list')).default;
    pidtree = (await import('pidtree')).default;
    treeKill = require('tree-kill');
    pidusage = require('pidusage');
  } catch (err) {
    throw new Error('ps-list, pidtree, tree-kill or pidusage is missing: `npm install` installs them (devDependencies; ps-list needs Node >= 20)\n' +
      err.message, { cause: err });
  }
  libraries = { native, napi, floor, psList, pidtree, treeKill, pidusage };
  return libraries;
}

// A group's contenders, ready to be timed.
async function load(group) {
  const lib = await loadLibraries();
  return group.map(({ bind, ...c }) => (bind ? { ...c, fn: bind(lib) } : c));
}

module.exports = { SNAPSHOT, ASYNC, FIELDS, INFO, KILL, DESCENDANTS, IN_LIST, load, withArgument };
