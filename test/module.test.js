'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const native = require('..');
const { loadedNative } = require('./helpers');

test('the module exports the two functions, CreateAffinityMask first; the package passes them on', () => {
  const own = loadedNative(native).exports;
  assert.deepStrictEqual(Object.keys(own), ['CreateAffinityMask', 'GetProcessListSnapshot']);
  for (const name of Object.keys(own)) {
    const d = Object.getOwnPropertyDescriptor(own, name);
    assert.strictEqual(typeof d.value, 'function', name);
    assert.ok(d.writable && d.enumerable && d.configurable, `${name} is a plain data property`);
    assert.strictEqual(native[name], own[name], name);
  }
});

test('each load of the file registers and fills a fresh exports object', () => {
  // A copy under another name is a new load: its registration runs again.
  const fs = require('node:fs');
  const os = require('node:os');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-load-'));
  const file = path.join(dir, 'copy.node');
  // The file the entry picked for this host: build/Release or a per-host build.
  fs.copyFileSync(loadedNative(native).file, file);
  const mod = { exports: {} };
  process.dlopen(mod, file);
  fs.rmSync(dir, { recursive: true, force: true });
  assert.deepStrictEqual(Object.keys(mod.exports), ['CreateAffinityMask', 'GetProcessListSnapshot']);
  assert.strictEqual(mod.exports.GetProcessListSnapshot().length % 2, 0);
});

// Requires a copy of the loader, with build/ as BUILD gives it (a
// config.gypi's variables and the add-on's contents), or none.
function loadCopy(build) {
  const fs = require('node:fs');
  const os = require('node:os');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-loader-'));
  fs.cpSync(path.join(__dirname, '..', 'lib'), path.join(dir, 'lib'), { recursive: true });
  if (build) {
    fs.mkdirSync(path.join(dir, 'build', 'Release'), { recursive: true });
    fs.writeFileSync(path.join(dir, 'build', 'config.gypi'), JSON.stringify({ variables: build.variables }, null, 2));
    fs.writeFileSync(path.join(dir, 'build', 'Release', 'torv_native.node'), build.addon);
  }
  const r = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(dir)} + '/lib/index.js')`], { encoding: 'utf8' });
  fs.rmSync(dir, { recursive: true, force: true });
  return r;
}

test('a missing build gives an error that says how to build it', () => {
  const r = loadCopy(null);
  assert.notStrictEqual(r.status, 0);
  assert.match(r.stderr, /no native build for this Node/);
  assert.match(r.stderr, new RegExp(`interface version ${process.versions.modules}`));
  assert.match(r.stderr, /build[\\/]Release[\\/]torv_native\.node \(missing\)/);
  assert.match(r.stderr, /npm run build:addon/);
  assert.doesNotMatch(r.stderr, /Cannot find module/);
});

test('a build of another interface version or arch is passed over and named', () => {
  const modules = Number(process.versions.modules);
  const cases = [
    [{ node_module_version: modules + 1, target_arch: process.arch }, `interface version ${modules + 1}`],
    [{ node_module_version: modules, target_arch: 'arm64-elsewhere' }, 'arm64-elsewhere'],
  ];
  for (const [variables, why] of cases) {
    // Not a loadable file: requiring it would fail with another message.
    const r = loadCopy({ variables, addon: 'not an add-on' });
    assert.match(r.stderr, /no native build for this Node/, why);
    assert.ok(r.stderr.includes(`torv_native.node (built for ${why})`), r.stderr);
  }
});
