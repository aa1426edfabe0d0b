'use strict';
// The add-on's behaviour checks for every supported host, down to Node 7:
// plain assert and ES2015 only (no test runner, no BigInt literal, no
// optional catch binding). `npm run test:hosts` runs it in each host; the
// node:test suite beside it goes deeper where the host has a runner.
const assert = require('assert');
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { Reporter } = require('../tools/reporter');

const root = path.join(__dirname, '..', '..');
const affinityChild = path.join(root, 'test', 'fixtures', 'affinity-child.js');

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

check('a missing or undefined argument returns undefined and converts nothing', () => {
  let converted = 0;
  const spy = { valueOf: () => { converted++; return 1; } };
  const throws = { valueOf: () => { throw new Error('must not run'); } };
  [[], [4], [undefined, 4], [4, undefined], [spy], [spy, undefined], [undefined, spy], [throws]].forEach((args) => {
    assert.strictEqual(native.CreateAffinityMask.apply(null, args), undefined, JSON.stringify(args));
  });
  assert.strictEqual(converted, 0);
});

check('a conversion that throws reaches the caller after both conversions ran', () => {
  let secondRan = false;
  const boom = new Error('boom');
  assert.throws(() => native.CreateAffinityMask({ valueOf: () => { throw boom; } },
    { valueOf: () => { secondRan = true; return 4; } }), (e) => e === boom);
  assert.ok(secondRan);
  let firstRan = false;
  assert.throws(() => native.CreateAffinityMask({ valueOf: () => { firstRan = true; return 1; } }, Symbol('s')),
    TypeError);
  assert.ok(firstRan);
  // When both throw, the second's exception is the one that reaches the caller.
  const second = new Error('second');
  assert.throws(() => native.CreateAffinityMask({ valueOf: () => { throw boom; } },
    { valueOf: () => { throw second; } }), (e) => e === second);
  // Hosts without BigInt skip this one; the node:test suite covers it there.
  if (typeof BigInt === 'function') assert.throws(() => native.CreateAffinityMask(BigInt(1), 1), TypeError);
});

check('a throwing or undefined call writes nothing', () => {
  const script = 'var m = require(' + JSON.stringify(root) + ');' +
    'try { m.CreateAffinityMask({ valueOf: function () { throw 1; } }, 2); } catch (e) {}' +
    'try { m.CreateAffinityMask(2, Symbol()); } catch (e) {}' +
    'm.CreateAffinityMask(undefined, 2);';
  const r = childProcess.spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.strictEqual(r.stdout, '');
});

process.exitCode = reporter.end();
