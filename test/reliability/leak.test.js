'use strict';
// What calls leave behind: resident memory over 100,000 calls of each
// function, and the add-on built with AddressSanitizer (leak checking on)
// inside a plain Node.
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync, execFileSync } = require('node:child_process');
const h = require('../helpers');

const LEAK_CHILD = path.join(__dirname, 'fixtures', 'leak-child.js');
const PROPERTY_CHILD = path.join(__dirname, 'fixtures', 'affinity-property-child.js');
const ASAN_ADDON = process.env.TORV_ASAN_ADDON || path.join(h.ROOT, 'out', 'asan-addon', 'build', 'Release', 'torv_native.node');
const MiB = 1 << 20;
const mib = (bytes) => `${bytes >= 0 ? '+' : ''}${(bytes / MiB).toFixed(2)} MiB`;

// In a fresh pid namespace (root only) each snapshot lists a handful of
// processes, so 100,000 of them take seconds rather than minutes.
const canUnshare = process.getuid() === 0 &&
  spawnSync('unshare', ['--pid', '--fork', '--mount-proc', 'true']).status === 0;

// Runs `node NODEFLAGS... SCRIPT ARGS...` with `env` added; fd 3 is the
// child's report, stdout (the mask lines) is dropped.
function runChild(nodeFlags, script, args, env = {}) {
  const command = [process.execPath, ...nodeFlags, script, ...args];
  const assignments = Object.entries(env).map(([k, v]) => `${k}=${v}`);
  // env(1) sets the variables inside the namespace, so that LD_PRELOAD
  // reaches node and not unshare itself.
  const argv = canUnshare ? ['unshare', '--pid', '--fork', '--mount-proc', 'env', ...assignments, ...command]
    : ['env', ...assignments, ...command];
  return spawnSync(argv[0], argv.slice(1), { stdio: ['ignore', 'ignore', 'pipe', 'pipe'], encoding: 'utf8' });
}

test('resident memory stays flat over 100,000 calls of each function and 10,000 async snapshots', () => {
  const r = runChild(['--expose-gc'], LEAK_CHILD, ['100000', '10000']);
  assert.strictEqual(r.status, 0, r.stderr);
  const m = JSON.parse(r.output[3]);
  console.log(`leak: ${canUnshare ? 'own pid namespace' : 'host /proc'}, ${m.entries} processes per snapshot; ` +
    `RSS ${(m.warm / MiB).toFixed(1)} MiB after warm-up, ${mib(m.afterSnapshots - m.warm)} ` +
    `after 100,000 snapshots, ${mib(m.afterMasks - m.afterSnapshots)} after 100,000 masks, ` +
    `${mib(m.afterAsync - m.asyncWarm)} after 10,000 asynchronous snapshots`);
  assert.ok(m.entries >= 1);
  // About 0.1 MiB each here; 48 bytes kept per call would add 4.6 MiB.
  assert.ok(m.afterSnapshots - m.warm < 4 * MiB, `snapshots grew RSS by ${m.afterSnapshots - m.warm} bytes`);
  assert.ok(m.afterMasks - m.afterSnapshots < 4 * MiB, `masks grew RSS by ${m.afterMasks - m.afterSnapshots} bytes`);
  assert.ok(m.afterAsync - m.asyncWarm < 4 * MiB, `async snapshots grew RSS by ${m.afterAsync - m.asyncWarm} bytes`);
});

test('the add-on built with ASan and UBSan runs clean, leak check included', () => {
  h.requireBuilt(ASAN_ADDON, 'run tools/reliability.sh (it builds the ASan add-on)');
  const libasan = execFileSync('g++', ['-print-file-name=libasan.so'], { encoding: 'utf8' }).trim();
  const env = {
    LD_PRELOAD: libasan,
    ASAN_OPTIONS: 'detect_leaks=1:abort_on_error=0:exitcode=23',
    UBSAN_OPTIONS: 'print_stacktrace=1:halt_on_error=1',
    TORV_ADDON: ASAN_ADDON,
  };
  const runs = [[['--expose-gc'], LEAK_CHILD, ['20000']], [[], PROPERTY_CHILD, ['1', '5000']]];
  for (const [flags, script, args] of runs) {
    const r = runChild(flags, script, args, env);
    const label = path.basename(script);
    assert.doesNotMatch(r.stderr, /Sanitizer|runtime error/, `${label} under ASan:\n${r.stderr}`);
    assert.strictEqual(r.status, 0, `${label} under ASan: exit ${r.status}\n${r.stderr}`);
    assert.ok(r.output[3].length > 0, `${label} ran to its end`);
  }
});
