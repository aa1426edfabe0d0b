'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const native = require('..');

test('exports are the two functions, CreateAffinityMask first', () => {
  assert.deepStrictEqual(Object.keys(native), ['CreateAffinityMask', 'GetProcessListSnapshot']);
  for (const name of Object.keys(native)) {
    const d = Object.getOwnPropertyDescriptor(native, name);
    assert.strictEqual(typeof d.value, 'function', name);
    assert.ok(d.writable && d.enumerable && d.configurable, `${name} is a plain data property`);
  }
});

test('each load of the file registers and fills a fresh exports object', () => {
  // A copy under another name is a new load: its registration runs again.
  const fs = require('node:fs');
  const os = require('node:os');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-load-'));
  const file = path.join(dir, 'copy.node');
  // The file the entry picked for this host: build/Release or a per-host build.
  const loaded = Object.keys(require.cache).find((k) => k.endsWith('.node') && require.cache[k].exports === native);
  assert.ok(loaded, 'the loaded build is in require.cache');
  fs.copyFileSync(loaded, file);
  const mod = { exports: {} };
  process.dlopen(mod, file);
  fs.rmSync(dir, { recursive: true, force: true });
  assert.deepStrictEqual(Object.keys(mod.exports), ['CreateAffinityMask', 'GetProcessListSnapshot']);
  assert.strictEqual(mod.exports.GetProcessListSnapshot().length % 2, 0);
});

test('a missing build gives an error that says how to build it', () => {
  // A copy of the loader with no build beside it.
  const fs = require('node:fs');
  const os = require('node:os');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-loader-'));
  fs.mkdirSync(path.join(dir, 'lib'));
  fs.copyFileSync(path.join(__dirname, '..', 'lib', 'index.js'), path.join(dir, 'lib', 'index.js'));
  const r = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(dir)} + '/lib/index.js')`], { encoding: 'utf8' });
  fs.rmSync(dir, { recursive: true, force: true });
  assert.notStrictEqual(r.status, 0);
  assert.match(r.stderr, /no native build for this Node/);
  assert.match(r.stderr, new RegExp(`interface version ${process.versions.modules}`));
  assert.match(r.stderr, /build[\\/]Release[\\/]torv_native\.node \(missing\)/);
  assert.match(r.stderr, /npm run build/);
  assert.doesNotMatch(r.stderr, /Cannot find module/);
});
