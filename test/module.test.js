'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const native = require('..');
const { loadedNative, addonServes, builtAddon, functionModules } = require('./helpers');

// The exports of the module that serves the two functions: the add-on's
// alone, the Node-API module's first.
const served = (keys) => (addonServes() ? keys : keys.slice(0, 2));

test('the module exports the two functions, CreateAffinityMask first; the package passes them on', () => {
  const own = loadedNative(native).exports;
  assert.deepStrictEqual(served(Object.keys(own)), ['CreateAffinityMask', 'GetProcessListSnapshot']);
  for (const name of served(Object.keys(own))) {
    const d = Object.getOwnPropertyDescriptor(own, name);
    assert.strictEqual(typeof d.value, 'function', name);
    assert.ok(d.writable && d.enumerable && d.configurable, `${name} is a plain data property`);
    assert.strictEqual(native[name], own[name], name);
  }
});

test('the Node-API module exports the same two functions first, its internals after them', () => {
  for (const [label, file] of functionModules()) {
    const keys = Object.keys(require(file));
    assert.deepStrictEqual(keys.slice(0, 2), ['CreateAffinityMask', 'GetProcessListSnapshot'], label);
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
  assert.deepStrictEqual(served(Object.keys(mod.exports)), ['CreateAffinityMask', 'GetProcessListSnapshot']);
  assert.strictEqual(mod.exports.GetProcessListSnapshot().length % 2, 0);
});

// The Node-API module of this checkout's build (it may be missing: Node 7).
const NAPI = require('../lib/locate').built(require('../lib/locate').names.builtNapi);
const locate = require('../lib/locate');

// Requires a copy of the package's JavaScript with the native files that
// FILES gives (path in the package -> contents, or a file to copy), after
// SETUP (code run first in the child, where $DIR names the copy); prints what the loader took, or the
// error's code and message.
function loadCopy(files = {}, setup = '') {
  const fs = require('node:fs');
  const os = require('node:os');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-loader-'));
  try {
    fs.cpSync(path.join(__dirname, '..', 'lib'), path.join(dir, 'lib'), { recursive: true });
    fs.copyFileSync(path.join(__dirname, '..', 'package.json'), path.join(dir, 'package.json'));
    for (const [name, content] of Object.entries(files)) {
      fs.mkdirSync(path.dirname(path.join(dir, name)), { recursive: true });
      if (content.file) fs.copyFileSync(content.file, path.join(dir, name));
      else fs.writeFileSync(path.join(dir, name), content);
    }
    const script = `${setup.replace(/\$DIR/g, JSON.stringify(dir))};
      let out;
      try {
        const torv = require(${JSON.stringify(dir)} + '/lib/index.js');
        const file = require(${JSON.stringify(dir)} + '/lib/load.js').functions().file;
        out = { file: require('path').relative(${JSON.stringify(dir)}, file), mask: torv.CreateAffinityMask(1, 4) };
      } catch (err) { out = { code: err.code, message: err.message }; }
      process.stderr.write(JSON.stringify(out));`;
    const r = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
    assert.strictEqual(r.status, 0, r.stderr);
    return { ...JSON.parse(r.stderr), stdout: r.stdout };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const config = (variables) => JSON.stringify({ variables }, null, 2);

test('the loader takes the Node-API module where the host has Node-API 8, else the add-on; else says what it tried',
  { skip: !require('node:fs').existsSync(NAPI) && 'no Node-API module in this build' }, async (t) => {
  const modules = Number(process.versions.modules);
  const here = { node_module_version: modules, target_arch: process.arch };
  const prebuiltAddon = locate.prebuiltPath(locate.platformTag, locate.names.addon(modules));
  const prebuiltNapi = locate.prebuiltPath(locate.platformTag, locate.names.napi);
  // The add-on of this checkout's build, where it was built for this Node.
  const addon = builtAddon() && { file: builtAddon() };
  const napi = { file: NAPI };
  const BUN = "process.versions.bun = '1.4.4'";
  // A Node without Node-API, as Node 7 is.
  const NO_NAPI = "Object.defineProperty(process.versions, 'napi', { value: undefined })";
  const MUSL = "require($DIR + '/lib/libc.js')";
  const SOURCE_BUILD = 'npm explore torv_native -- npm run build:addon';
  // [case, files, setup, the file taken or [code, lines the message holds]]
  const cases = [
    ['the Node-API module of this folder\'s build, never the add-on', { 'build/config.gypi': config(here),
      'build/Release/torv_native.node': addon || 'not an add-on', 'build/Release/torv_native_napi.node': napi,
      [prebuiltAddon]: addon || 'not an add-on' }, '', 'build/Release/torv_native_napi.node'],
    ['the prebuilt Node-API module', { [prebuiltAddon]: 'not an add-on', [prebuiltNapi]: napi }, '', prebuiltNapi],
    ['a host that is not Node takes the Node-API module', { [prebuiltNapi]: napi }, BUN, prebuiltNapi],
    ['nothing built', {}, '', ['TORV_NATIVE_NOT_BUILT', 'Node-API',
      'build/Release/torv_native_napi.node (missing)', `${prebuiltNapi} (missing)`, SOURCE_BUILD, 'npm run build:addon']],
    ['a build of another arch is named', {
      'build/config.gypi': config({ ...here, target_arch: 'arm64-elsewhere' }),
      'build/Release/torv_native_napi.node': 'not a module' }, '', ['TORV_NATIVE_NOT_BUILT',
      'build/Release/torv_native_napi.node (built for arm64-elsewhere)']],
    ['what fits but does not load is named with its reason', { [prebuiltNapi]: 'not a module' }, '',
      ['TORV_NATIVE_LOAD_FAILED', `${prebuiltNapi} (`, 'a later call tries again']],
    ['without Node-API, nothing built', { [prebuiltNapi]: napi }, NO_NAPI, ['TORV_NATIVE_NOT_BUILT',
      `interface version ${modules}`, 'build/Release/torv_native.node (missing)', `${prebuiltAddon} (missing)`, SOURCE_BUILD]],
    ['without Node-API, in a host that is not Node, the add-on is not tried', { [prebuiltAddon]: 'not an add-on' },
      `${BUN}; ${NO_NAPI}`, ['TORV_NATIVE_NOT_BUILT', 'bun 1.4.4',
        `${prebuiltAddon} (an add-on for Node itself, not tried in bun)`]],
  ];
  if (addon) {
    cases.push(
      ['without Node-API, the add-on of this folder\'s build', { 'build/config.gypi': config(here),
        'build/Release/torv_native.node': addon, [prebuiltNapi]: napi }, NO_NAPI, 'build/Release/torv_native.node'],
      ['without Node-API, the prebuilt add-on', { [prebuiltAddon]: addon, [prebuiltNapi]: napi }, NO_NAPI, prebuiltAddon],
      ['without Node-API, a build of another interface version is passed over', {
        'build/config.gypi': config({ ...here, node_module_version: modules + 1 }),
        'build/Release/torv_native.node': 'not an add-on', [prebuiltAddon]: addon }, NO_NAPI, prebuiltAddon]);
  }
  if (process.platform === 'linux') {
    cases.push(['under musl no prebuilt glibc file is tried', { [prebuiltNapi]: napi },
      `${MUSL}.family = () => 'musl'`, ['TORV_NATIVE_NOT_BUILT', `${prebuiltNapi} (built for glibc; this host uses musl)`,
        SOURCE_BUILD]]);
    const muslNapi = locate.prebuiltPath(locate.platformTagOf('linux', process.arch, 'musl'), locate.names.napi);
    cases.push(['under musl the musl build of the Node-API module', { [prebuiltNapi]: napi, [muslNapi]: napi },
      `${MUSL}.family = () => 'musl'`, muslNapi]);
    cases.push(['under glibc the musl build is never tried', { [muslNapi]: napi }, '',
      ['TORV_NATIVE_NOT_BUILT', `${prebuiltNapi} (missing)`]]);
  }
  for (const [what, files, setup, expected] of cases) {
    await t.test(what, () => {
      const got = loadCopy(files, setup);
      if (typeof expected === 'string') {
        assert.deepStrictEqual([got.file, got.mask], [expected, '240'], got.message);
        assert.strictEqual(got.stdout, '1\n4\n240\n240\n');
      } else {
        assert.strictEqual(got.code, expected[0], got.message);
        for (const line of expected.slice(1)) assert.ok(got.message.includes(line), `${line}\n${got.message}`);
      }
    });
  }
});
