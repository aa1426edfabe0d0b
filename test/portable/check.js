'use strict';
// The add-on's behaviour checks for every supported host, down to Node 7:
// plain assert and ES2015 only (no test runner, no BigInt literal, no
// optional catch binding). `npm run test:hosts` runs it in each host; the
// node:test suite beside it goes deeper where the host has a runner.
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');

const root = path.join(__dirname, '..', '..');
const affinityChild = path.join(root, 'test', 'fixtures', 'affinity-child.js');

const { Reporter } = require('../tools/reporter');
const { argumentCases, runCase } = require('../fixtures/argument-cases');

const reporter = new Reporter();
const check = (name, fn) => reporter.run(name, fn);

// The entry must pick this host's build; any load error fails the whole run.
const native = require(root);

// The native module behind the package's exports, found in require.cache by
// the functions that the package passes on.
function loadedNative() {
  const keys = Object.keys(require.cache);
  for (let i = 0; i < keys.length; i++) {
    const m = require.cache[keys[i]];
    if (/\.node$/.test(keys[i]) && m.exports.CreateAffinityMask === native.CreateAffinityMask) {
      return { file: keys[i], exports: m.exports };
    }
  }
  throw new Error('the loaded build is not in require.cache');
}

console.log('# node ' + process.version + ', add-on interface version ' + process.versions.modules +
  ', loaded ' + path.relative(root, loadedNative().file));

check('the module exports the two functions, CreateAffinityMask first, as plain data properties; ' +
  'the package passes them on', () => {
  const own = loadedNative().exports;
  assert.deepStrictEqual(Object.keys(own), ['CreateAffinityMask', 'GetProcessListSnapshot']);
  Object.keys(own).forEach((name) => {
    const d = Object.getOwnPropertyDescriptor(own, name);
    assert.strictEqual(typeof d.value, 'function', name);
    assert.ok(d.writable && d.enumerable && d.configurable, name);
    assert.strictEqual(native[name], own[name], name);
  });
});

function pairsOf(list) {
  const pairs = new Map();
  for (let i = 0; i < list.length; i += 2) pairs.set(list[i], list[i + 1]);
  return pairs;
}

check('the snapshot is an even array of uint32 numbers, no pid twice, arguments ignored', () => {
  [[], [1], ['x'], [{}]].forEach((args) => {
    const list = native.GetProcessListSnapshot.apply(null, args);
    assert.ok(Array.isArray(list));
    assert.ok(list.length >= 2 && list.length % 2 === 0, 'length ' + list.length);
    list.forEach((v) => assert.ok(Number.isInteger(v) && v >= 0 && v <= 0xffffffff, String(v)));
    assert.strictEqual(pairsOf(list).size, list.length / 2);
  });
});

// Node 7 has no process.ppid.
function parentOf(pid) {
  const m = /^PPid:\s*(\d+)$/m.exec(fs.readFileSync('/proc/' + pid + '/status', 'utf8'));
  return Number(m[1]);
}

check('own pid stands with its parent pid; a child stands with this pid', () => {
  const child = childProcess.spawn('sleep', ['30'], { stdio: 'ignore' });
  try {
    assert.ok(child.pid > 0, 'sleep did not start');
    const pairs = pairsOf(native.GetProcessListSnapshot());
    assert.strictEqual(pairs.get(process.pid), process.ppid === undefined ? parentOf(process.pid) : process.ppid);
    assert.strictEqual(pairs.get(child.pid), process.pid);
  } finally {
    child.kill('SIGKILL');
  }
});

// [index, count, the lines written: index, count, mask (twice)]; the mask is
// also the returned string.
const CASES = require('../fixtures/affinity-cases');

// Both endings: the C library's stdout must reach the pipe whether the
// script runs to its end or calls process.exit().
['return', 'exit'].forEach((ending) => {
  check('mask table: four lines each on a piped stdout and the returned strings (' + ending + ')', () => {
    const input = JSON.stringify(CASES.map((c) => [c[0], c[1]]));
    const r = childProcess.spawnSync(process.execPath, [affinityChild, input, ending], { encoding: 'utf8' });
    assert.strictEqual(r.status, 0, r.stderr);
    const expected = CASES.map((c) => c[2][0] + '\n' + c[2][1] + '\n' + c[2][2] + '\n' + c[2][2] + '\n').join('');
    assert.strictEqual(r.stdout, expected);
    assert.deepStrictEqual(JSON.parse(r.stderr), CASES.map((c) => c[2][2]));
  });
});

check('argument cases: undefined without converting, or the exception after both conversions', () => {
  const table = argumentCases();
  table.cases.forEach((c) => assert.strictEqual(runCase(native.CreateAffinityMask, c, table.ran), null, c.what));
});

check('no argument case writes a line', () => {
  const script = 'var m = require(' + JSON.stringify(root) + ');' +
    'var t = require(' + JSON.stringify(require.resolve('../fixtures/argument-cases')) + ');' +
    'var table = t.argumentCases();' +
    'table.cases.forEach(function (c) { t.runCase(m.CreateAffinityMask, c, table.ran); });';
  const r = childProcess.spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.strictEqual(r.stdout, '');
});

check('tree helpers: a list with a cycle, a missing parent, pid 0 and a pid listed twice', () => {
  assert.deepStrictEqual(require('../fixtures/tree-cases').failingTreeCases(native), []);
});

check('tree helpers on the live table: this process and a child', () => {
  const child = childProcess.spawn('sleep', ['30'], { stdio: 'ignore' });
  try {
    const list = native.GetProcessListSnapshot();
    const parent = process.ppid === undefined ? parentOf(process.pid) : process.ppid;
    assert.strictEqual(native.parentOf(process.pid, list), parent);
    // Earlier checks' children may linger as zombies until they are reaped.
    assert.ok(native.childrenOf(process.pid, list).indexOf(child.pid) >= 0);
    assert.ok(native.descendantsOf(process.pid, list).indexOf(child.pid) >= 0);
    assert.strictEqual(native.ancestorsOf(child.pid, list)[1], parent);
  } finally {
    child.kill('SIGKILL');
  }
});

// Hosts without worker threads resolve it at once, with a synchronous snapshot.
native.GetProcessListSnapshotAsync().then((list) => {
  check('GetProcessListSnapshotAsync resolves with a snapshot that lists this process', () => {
    assert.ok(Array.isArray(list) && list.length % 2 === 0);
    assert.strictEqual(pairsOf(list).get(process.pid), process.ppid === undefined ? parentOf(process.pid) : process.ppid);
  });
}, (err) => reporter.check('GetProcessListSnapshotAsync resolves', false, String(err && err.stack))).then(() => {
  process.exitCode = reporter.end();
});
