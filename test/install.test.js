'use strict';
// The install script and proclist's launcher in an installed copy of the
// package (node_modules/torv_native in a temporary project). node-gyp is a
// stand-in that records what it was given and leaves the file a case asks
// for, so no case compiles; faults of the file system are injected into the
// install's own fs calls, or made real with mounts where root can.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { run } = require('../scripts/run');
const libc = require('../lib/libc');
const { names, prebuiltPath, abi } = require('../lib/locate');
const { ROOT, PROCLIST, loadedNative, addonServes } = require('./helpers');

// The add-on and the Node-API module that this Node loads (the host
// matrix runs this file in other Nodes too).
const ADDON = loadedNative(require('..')).file;
const TABLE = (() => {
  const table = require('../lib/table').internal;
  if (!table.tableAvailable()) return path.join(ROOT, 'build', 'Release', 'torv_native_napi.node');
  const exported = table.tableModule();
  return Object.keys(require.cache).find((k) => require.cache[k].exports === exported);
})();
const PREBUILT_ADDON = prebuiltPath('linux-x64', names.addon(abi));
const PREBUILT_TABLE = prebuiltPath('linux-x64', names.napi);
const PREBUILT_PROCLIST = prebuiltPath('linux-x64', names.proclist('linux'));
const missing = [ADDON, TABLE, PROCLIST].filter((f) => !fs.existsSync(f));
const skip = process.platform !== 'linux' ? 'Linux only' : missing.length > 0 && `not built: ${missing.join(', ')}`;

const FAKE_NODE_GYP = `
const fs = require('fs');
fs.writeFileSync(process.env.TORV_TEST_RECORD, JSON.stringify({ argv: process.argv.slice(2), env: process.env }));
if (process.env.TORV_TEST_NO_COMPILER) process.exit(1);
fs.mkdirSync('build/Release', { recursive: true });
for (const [from, name] of [[process.env.TORV_TEST_BUILT_ADDON, 'torv_native.node'], [process.env.TORV_TEST_BUILT_PROCLIST, 'proclist'],
  [process.env.TORV_TEST_BUILT_TABLE, 'torv_native_napi.node']]) {
  if (from) fs.copyFileSync(from, 'build/Release/' + name);
}
// A build that fails part way, after some of its files were made.
if (process.env.TORV_TEST_BUILD_FAILS) process.exit(1);
`;

// Makes fs calls on files in the package's bin/ fail: TORV_TEST_FAULTS is
// "call:CODE,...". A write runs before it fails, so it leaves its partial file.
const FAULTS = `
const fs = require('fs');
const bin = process.env.TORV_TEST_BIN;
for (const fault of process.env.TORV_TEST_FAULTS.split(',')) {
  const [call, code] = fault.split(':');
  const real = fs[call];
  fs[call] = function () {
    if (![...arguments].some((a) => typeof a === 'string' && a.startsWith(bin))) return real.apply(fs, arguments);
    if (call !== 'linkSync') real.apply(fs, arguments);
    throw Object.assign(new Error(code + ': injected, ' + call), { code });
  };
}
`;

// The injected C library check: the running Node is said to use musl.
const MUSL = `require(process.env.TORV_TEST_LIBC).family = () => 'musl';`;

// A Node without Node-API, as Node 7 is.
const NO_NODE_API = `Object.defineProperty(process.versions, 'napi', { value: undefined });`;

// A real program whose ELF headers name INTERPRETER: a copy of /bin/true
// with its interpreter's path rewritten in place.
function withInterpreter(file, interpreter) {
  const bytes = fs.readFileSync('/bin/true');
  const old = libc.interpreterOf('/bin/true');
  const at = bytes.indexOf(Buffer.from(old + '\0', 'latin1'));
  assert.ok(at > 0 && interpreter.length <= old.length);
  Buffer.from(interpreter.padEnd(old.length, '\0'), 'latin1').copy(bytes, at);
  fs.writeFileSync(file, bytes, { mode: 0o755 });
  return file;
}

// A project with the package installed in node_modules: its shipped
// JavaScript, the add-on, the Node-API module and proclist as prebuilt
// files (or what `files` gives instead, by their paths in the package: null
// leaves one out).
function installed(t, files = {}) {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-install-'));
  t.after(() => fs.rmSync(project, { recursive: true, force: true }));
  const pkg = path.join(project, 'node_modules', 'torv_native');
  for (const dir of ['bin', 'lib', 'scripts']) fs.cpSync(path.join(ROOT, dir), path.join(pkg, dir), { recursive: true });
  fs.copyFileSync(path.join(ROOT, 'package.json'), path.join(pkg, 'package.json'));
  const all = { [PREBUILT_ADDON]: ADDON, [PREBUILT_TABLE]: TABLE, [PREBUILT_PROCLIST]: PROCLIST, ...files };
  for (const [name, from] of Object.entries(all)) {
    if (from === null) continue;
    fs.mkdirSync(path.dirname(path.join(pkg, name)), { recursive: true });
    fs.copyFileSync(from, path.join(pkg, name));
  }
  const helpers = path.join(project, 'helpers');
  fs.mkdirSync(helpers);
  fs.writeFileSync(path.join(helpers, 'node-gyp.js'), FAKE_NODE_GYP);
  fs.writeFileSync(path.join(helpers, 'faults.js'), FAULTS);
  fs.writeFileSync(path.join(helpers, 'musl.js'), MUSL);
  fs.writeFileSync(path.join(helpers, 'no-node-api.js'), NO_NODE_API);
  const record = path.join(helpers, 'node-gyp.json');
  return {
    project,
    pkg,
    file: (name) => path.join(pkg, name),
    // Runs the install script; `built` is what node-gyp leaves, `preload`
    // helpers run first in each Node it starts, `env` adds to the environment.
    install({ built = {}, preload = [], env = {}, command } = {}) {
      fs.rmSync(record, { force: true });
      const args = [path.join(pkg, 'scripts', 'install.js')];
      const r = run(command ? command[0] : process.execPath, command ? command.slice(1).concat(args) : args, {
        cwd: pkg,
        output: 'capture',
        env: {
          // Not npm's settings of this run (`npm test` passes them on).
          ...Object.fromEntries(Object.entries(process.env).filter(([key]) => !/^npm_config_/i.test(key))),
          npm_config_node_gyp: path.join(helpers, 'node-gyp.js'),
          TORV_TEST_RECORD: record,
          TORV_TEST_BUILT_ADDON: built.addon || '',
          TORV_TEST_BUILT_PROCLIST: built.proclist || '',
          TORV_TEST_BUILT_TABLE: built.table || '',
          TORV_TEST_LIBC: path.join(pkg, 'lib', 'libc.js'),
          TORV_TEST_BIN: path.join(pkg, 'bin') + path.sep,
          // In every Node that the install starts too (the loader's probe).
          NODE_OPTIONS: preload.map((p) => `--require ${path.join(helpers, p)}`).join(' '),
          ...env,
        },
      });
      r.nodeGyp = fs.existsSync(record) ? JSON.parse(fs.readFileSync(record, 'utf8')) : null;
      return r;
    },
  };
}

// A temporary folder for one test's own fixtures.
function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-fixture-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

const inode = (file) => fs.statSync(file).ino;
const leftovers = (dir) => fs.readdirSync(dir).filter((f) => f !== 'proclist');
const isLauncher = (file) => fs.readFileSync(file).subarray(0, 2).toString() === '#!';

test('the install takes the prebuilt add-on and puts proclist in bin/ as a hard link to it', { skip }, (t) => {
  const p = installed(t);
  for (const round of ['install', 'again (npm rebuild)']) {
    const r = p.install();
    assert.strictEqual(r.status, 0, `${round}: ${r.stdout}${r.stderr}`);
    assert.match(r.stdout, new RegExp(`using the prebuilt ${PREBUILT_ADDON}\n.*using the prebuilt ${PREBUILT_TABLE}\n`), round);
    assert.strictEqual(r.nodeGyp, null, `${round}: nothing is built`);
    assert.strictEqual(inode(p.file('bin/proclist')), inode(p.file(PREBUILT_PROCLIST)), round);
    assert.deepStrictEqual(leftovers(p.file('bin')), [], round);
  }
});

test('a launcher swap that cannot be done is one line, and the install goes on', { skip }, async (t) => {
  // [faults, what bin/proclist is afterwards]. A failed link falls back to a
  // copy only where the file system has no hard links (EXDEV, EPERM...).
  const cases = [
    ['linkSync:EACCES', 'launcher'],
    ['linkSync:EROFS', 'launcher'],
    ['linkSync:ENOSPC', 'launcher'],
    ['linkSync:EXDEV,writeFileSync:ENOSPC', 'launcher'],
    ['linkSync:EPERM', 'copy'],
  ];
  for (const [faults, after] of cases) {
    await t.test(faults, (t) => {
      const p = installed(t);
      const r = p.install({ preload: ['faults.js'], env: { TORV_TEST_FAULTS: faults } });
      assert.strictEqual(r.status, 0, r.stdout + r.stderr);
      const lines = r.stdout.split('\n').filter((l) => /bin\/proclist/.test(l));
      const launcher = p.file('bin/proclist');
      if (after === 'launcher') {
        assert.strictEqual(lines.length, 1, r.stdout);
        assert.match(lines[0], new RegExp(`could not put ${PREBUILT_PROCLIST} in place of bin/proclist \\(${faults.split(':').pop()}`));
        assert.ok(isLauncher(launcher));
      } else {
        assert.deepStrictEqual(lines, []);
        assert.deepStrictEqual(fs.readFileSync(launcher), fs.readFileSync(PROCLIST));
        assert.notStrictEqual(inode(launcher), inode(p.file(PREBUILT_PROCLIST)));
        assert.ok(fs.statSync(launcher).mode & 0o100, 'executable');
      }
      assert.deepStrictEqual(leftovers(p.file('bin')), []);
    });
  }
});

test('a read-only bin/ (a real EROFS): one line, status 0', { skip: skip || (process.getuid() !== 0 && 'needs root') }, (t) => {
  const p = installed(t);
  const bin = p.file('bin');
  const r = p.install({
    command: ['unshare', '--mount', 'sh', '-c', 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && exec "$@"', bin,
      process.execPath],
  });
  if (/unshare: |mount: /.test(r.stderr)) return t.skip(`no mount namespace: ${r.stderr}`);
  assert.strictEqual(r.status, 0, r.stdout + r.stderr);
  assert.match(r.stdout, /could not put .* in place of bin\/proclist \(EROFS/);
  assert.ok(isLauncher(p.file('bin/proclist')));
});

test('what does not load is reported with the loader\'s own reason', { skip }, async (t) => {
  const garbage = path.join(os.tmpdir(), `torv-not-elf-${process.pid}.node`);
  fs.writeFileSync(garbage, 'not a shared object\n');
  t.after(() => fs.rmSync(garbage, { force: true }));
  const reason = /invalid ELF header|file too short/;

  await t.test('a prebuilt add-on that does not load: passed over, and the Node-API module serves', (t) => {
    const p = installed(t, { [PREBUILT_ADDON]: garbage });
    const r = p.install({ built: { addon: ADDON, proclist: PROCLIST, table: TABLE } });
    assert.strictEqual(r.status, 0, r.stdout + r.stderr);
    const line = r.stdout.split('\n').find((l) => l.includes('passed over'));
    assert.match(line, new RegExp(`^torv_native: passed over ${PREBUILT_ADDON} \\(.*`));
    assert.match(line, reason);
    assert.match(r.stdout, new RegExp(`using the prebuilt ${PREBUILT_TABLE} \\(it serves GetProcessListSnapshot`));
    assert.strictEqual(r.nodeGyp, null);
  });

  await t.test('a source build that does not load fails the install', (t) => {
    const p = installed(t, { [PREBUILT_ADDON]: null, [PREBUILT_TABLE]: null });
    const r = p.install({ built: { addon: garbage, proclist: PROCLIST } });
    assert.strictEqual(r.status, 1, r.stdout + r.stderr);
    assert.match(r.stdout, /build\/Release\/torv_native.node does not load \(/);
    assert.match(r.stdout, reason);
  });

  await t.test('without this Node\'s headers, npm\'s settings reach node-gyp; a build they aimed elsewhere only warns', (t) => {
    // This Node in a folder without include/node.
    const node = path.join(scratch(t), 'node');
    try {
      fs.linkSync(process.execPath, node);
    } catch {
      fs.copyFileSync(process.execPath, node);
    }
    const cases = [
      [{}, 1, /build\/Release\/torv_native.node does not load \(/],
      [{ npm_config_nodedir: '/usr', npm_config_target: process.version }, 1, /build\/Release\/torv_native.node does not load \(/],
      [{ npm_config_runtime: 'electron', npm_config_target: '30.0.0' }, 0,
        /build\/Release\/torv_native.node was built as npm's settings ask and does not load in Node/],
    ];
    for (const [settings, status, message] of cases) {
      const p = installed(t);
      const r = p.install({ command: [node], built: { addon: garbage, proclist: PROCLIST },
        env: { npm_config_build_from_source: 'true', ...settings } });
      assert.strictEqual(r.status, status, r.stdout + r.stderr);
      assert.match(r.stdout, message);
      assert.match(r.stdout, reason);
      for (const key of Object.keys(settings)) assert.strictEqual(r.nodeGyp.env[key], settings[key]);
      assert.ok(!r.nodeGyp.argv.some((a) => a.startsWith('--nodedir')), r.nodeGyp.argv.join(' '));
    }
  });

  await t.test('a prebuilt proclist that does not run stays in place, with the reason', (t) => {
    const p = installed(t, { [PREBUILT_PROCLIST]: withInterpreter(path.join(scratch(t), 'proclist'), '/lib/ld-none.so.1') });
    const r = p.install();
    assert.strictEqual(r.status, 0, r.stdout + r.stderr);
    assert.match(r.stdout, new RegExp(`${PREBUILT_PROCLIST} does not run here \\(.*ENOENT.*\\)`));
    assert.ok(isLauncher(p.file('bin/proclist')));
  });
});

// What the installed package loads afterwards, from a Node of its own: the
// add-on's file and the Node-API module's, or the code of the error
// that processTable throws.
function loadedAfter(p) {
  const script = `const torv = require(${JSON.stringify(p.pkg)}); torv.GetProcessListSnapshot();
    let table; try { torv.processTable(); } catch (err) { table = err.code; }
    const loaded = (name) => Object.keys(require.cache).find((k) => k.endsWith('.node') && name in require.cache[k].exports);
    process.stdout.write(JSON.stringify([loaded('CreateAffinityMask'), table || loaded('tableSlice')]));`;
  const r = run(process.execPath, ['-e', script], { output: 'capture' });
  assert.strictEqual(r.status, 0, r.stderr);
  return JSON.parse(r.stdout).map((f) => (f.startsWith(p.pkg) ? path.relative(p.pkg, f) : f));
}

// Where the Node-API module serves this Node's two functions, it stands in
// for the add-on too, and the table cannot be told apart from it.
test('the Node-API module: the prebuilt file after its load check, else a source build, which never fails ' +
  'the install', { skip: skip || (!addonServes() && 'no add-on serves this Node') }, async (t) => {
  const garbage = path.join(scratch(t), 'garbage.node');
  fs.writeFileSync(garbage, 'not a shared object\n');
  const BUILT_ADDON = 'build/Release/torv_native.node';
  const BUILT_TABLE = 'build/Release/torv_native_napi.node';
  const without = 'processTable, processTableAsync, processInfo and killTree will throw until it can be had: ' +
    '`npm rebuild torv_native --build-from-source` builds them from source, with Python 3';
  const built = { addon: ADDON, proclist: PROCLIST, table: TABLE };
  // [case, prebuilt table, what node-gyp leaves, env, preload, lines said in order, loaded afterwards]
  const cases = [
    ['missing: built from source', null, built, {}, [],
      [`no shipped file serves the process table \\(.*${PREBUILT_TABLE} \\(missing\\)\\); building from source: .*Python 3`,
        `built ${BUILT_ADDON}`, `built ${BUILT_TABLE}`], [BUILT_ADDON, BUILT_TABLE]],
    ['does not load: built from source', garbage, built, {}, [],
      [`${PREBUILT_TABLE} \\(.*(invalid ELF header|file too short)\\)\\); building from source`,
        `built ${BUILT_TABLE}`], [BUILT_ADDON, BUILT_TABLE]],
    // The failed build's add-on (garbage) must not shadow the prebuilt one.
    ['does not load, and the build fails: the prebuilt add-on serves alone', garbage, { addon: garbage },
      { TORV_TEST_BUILD_FAILS: '1' }, [], [`${PREBUILT_TABLE} \\(.*\\); building from source`,
        `the source build failed; ${without}`], [PREBUILT_ADDON, 'TORV_NATIVE_LOAD_FAILED']],
    ['a source build whose table does not load', null, { ...built, table: garbage }, {}, [],
      [`built ${BUILT_ADDON}`, `${BUILT_TABLE} does not load \\(.*; ${without}`], [BUILT_ADDON, 'TORV_NATIVE_LOAD_FAILED']],
    ['without Node-API 8 it is not needed', null, built, {}, ['no-node-api.js'], [`using the prebuilt ${PREBUILT_ADDON}`],
      [PREBUILT_ADDON, 'TORV_NATIVE_NOT_BUILT']],
  ];
  for (const [what, prebuiltTable, leaves, env, preload, said, after] of cases) {
    await t.test(what, (t) => {
      const p = installed(t, { [PREBUILT_TABLE]: prebuiltTable });
      const r = p.install({ built: leaves, env, preload });
      assert.strictEqual(r.status, 0, r.stdout + r.stderr);
      assert.match(r.stdout, new RegExp(said.join('.*\n(?:.*\n)*.*')));
      if (preload.length > 0) {
        assert.doesNotMatch(r.stdout, /process table|torv_table/);
        assert.strictEqual(r.nodeGyp, null);
      }
      assert.deepStrictEqual(loadedAfter(p), after);
    });
  }
});

test('a node_modules mounted noexec: the install fails with the loader\'s reason', { skip: skip || (process.getuid() !== 0 && 'needs root') }, (t) => {
  const p = installed(t);
  const modules = path.join(p.project, 'node_modules');
  const r = p.install({
    built: { addon: ADDON, proclist: PROCLIST },
    command: ['unshare', '--mount', 'sh', '-c',
      'cp -a "$0" "$0.copy" && mount -t tmpfs -o noexec tmpfs "$0" && cp -a "$0.copy/." "$0" && exec "$@"', modules,
      process.execPath],
  });
  if (/unshare: |mount: /.test(r.stderr)) return t.skip(`no mount namespace: ${r.stderr}`);
  assert.strictEqual(r.status, 1, r.stdout + r.stderr);
  assert.match(r.stdout, new RegExp(`${PREBUILT_ADDON} \\(.*failed to map segment`));
  assert.match(r.stdout, /build\/Release\/torv_native.node does not load \(.*failed to map segment/);
});

test('a source build keeps from node-gyp only the npm settings that move the target', { skip }, (t) => {
  const headers = ['..', '.'].some((up) => fs.existsSync(path.join(path.dirname(process.execPath), up, 'include', 'node', 'node.h')));
  if (!headers) return t.skip('no Node headers beside this Node: npm\'s settings all reach node-gyp then');
  const p = installed(t);
  const moving = {
    npm_config_nodedir: '/elsewhere', npm_config_target: '1.2.3', npm_config_target_arch: 'ia32', npm_config_arch: 'ia32',
    npm_config_dist_url: 'https://example.invalid', npm_config_disturl: 'https://example.invalid', 'npm_config_dist-url': 'x',
    npm_config_runtime: 'electron', npm_config_devdir: '/elsewhere', npm_config_tarball: '/x.tgz', npm_config_debug: 'true',
  };
  const kept = { npm_config_python: '/opt/python3/bin/python3', npm_config_msvs_version: '2022', npm_config_jobs: '1',
    npm_config_build_from_source: 'true' };
  const r = p.install({ built: { addon: ADDON, proclist: PROCLIST }, env: { ...moving, ...kept } });
  assert.strictEqual(r.status, 0, r.stdout + r.stderr);
  const received = Object.keys(r.nodeGyp.env).filter((k) => /^npm_config_/i.test(k));
  for (const key of Object.keys(kept)) assert.ok(received.includes(key), `${key} reaches node-gyp`);
  for (const key of Object.keys(moving)) assert.ok(!received.includes(key), `${key} is kept from node-gyp`);
  assert.ok(r.nodeGyp.argv.some((a) => a.startsWith('--nodedir=') && a !== '--nodedir=/elsewhere'), r.nodeGyp.argv.join(' '));
});

test('the C library is read from the ELF interpreter of Node', { skip }, (t) => {
  const dir = scratch(t);
  const cases = [
    [process.execPath, 'glibc'],
    [withInterpreter(path.join(dir, 'musl'), '/lib/ld-musl-x86_64.so.1'), 'musl'],
    [withInterpreter(path.join(dir, 'musl-arm'), '/lib/ld-musl-aarch64.so.1'), 'musl'],
    [path.join(ROOT, 'package.json'), null],
    [path.join(dir, 'missing'), null],
  ];
  for (const [file, family] of cases) assert.strictEqual(libc.family(file), family, file);
});

test('under musl the glibc prebuilt file is not tried: a source build, and what it needs', { skip }, async (t) => {
  await t.test('the source build succeeds', (t) => {
    const p = installed(t);
    const r = p.install({ preload: ['musl.js'], built: { addon: ADDON, proclist: PROCLIST } });
    assert.strictEqual(r.status, 0, r.stdout + r.stderr);
    assert.doesNotMatch(r.stdout, /prebuilt .*\.node/, 'the prebuilt add-on is not tried');
    assert.match(r.stdout, /this host uses musl.*building from source.*apk add python3 make g\+\+/);
    assert.ok(r.nodeGyp !== null);
    // proclist too is the source build's, found before the prebuilt one.
    assert.strictEqual(inode(p.file('bin/proclist')), inode(p.file('build/Release/proclist')));
  });
  await t.test('no compiler: the install fails and says what it needs', (t) => {
    const p = installed(t);
    const r = p.install({ preload: ['musl.js'], env: { TORV_TEST_NO_COMPILER: '1' } });
    assert.strictEqual(r.status, 1, r.stdout + r.stderr);
    assert.match(r.stdout, /the source build failed; .*apk add python3 make g\+\+/);
  });
});

test('on Windows the install puts the JavaScript launcher back where a Linux program is', { skip }, (t) => {
  // The Linux install's swap, then the Windows install's repair.
  const p = installed(t);
  assert.strictEqual(p.install().status, 0);
  assert.ok(!isLauncher(p.file('bin/proclist')));
  const restore = `require(${JSON.stringify(p.file('scripts/install.js'))}).javaScriptLauncher()`;
  for (const round of ['restore', 'nothing to do']) {
    const r = run(process.execPath, ['-e', restore], { output: 'capture' });
    assert.strictEqual(r.status, 0, r.stderr);
    assert.strictEqual(r.stdout.includes('put it back'), round === 'restore', r.stdout);
    assert.deepStrictEqual(fs.readFileSync(p.file('bin/proclist')), fs.readFileSync(p.file('lib/launcher.js')));
    assert.deepStrictEqual(leftovers(p.file('bin')), []);
  }
  const r = run(process.execPath, [p.file('bin/proclist')], { output: 'capture' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.match(r.stdout, /PROCESS NAME: {2}proclist/);
});

// Starts the launcher in a package whose proclist is the shell script BODY;
// resolves { code, signal, output } when it ends.
function launcher(t, body) {
  const dir = scratch(t);
  const program = path.join(dir, 'proclist');
  fs.writeFileSync(program, `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  const p = installed(t, { [PREBUILT_PROCLIST]: program });
  const child = spawn(process.execPath, [p.file('bin/proclist')], { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  return {
    child,
    ready: () => new Promise((resolve) => {
      const poll = () => output.includes('ready') && resolve();
      child.stdout.on('data', poll);
      poll();
    }),
    ended: new Promise((resolve) => child.on('close', (code, signal) => resolve({ code, signal, output }))),
  };
}

test('the JavaScript launcher passes the signals it can catch on to proclist and waits for it', { skip }, async (t) => {
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGUSR2', 'SIGWINCH', 'SIGALRM']) {
    await t.test(signal, async (t) => {
      const name = signal.slice(3);
      // The sleep's output goes elsewhere: our pipe closes when proclist ends.
      const l = launcher(t, `trap 'echo "got ${name}"; kill $pid; exit 7' ${name}\n` +
        'sleep 30 > /dev/null & pid=$!\necho ready\nwait $pid');
      await l.ready();
      l.child.kill(signal);  // the launcher alone, not its process group
      const end = await l.ended;
      assert.match(end.output, new RegExp(`got ${name}`));
      assert.deepStrictEqual([end.code, end.signal], [7, null]);
    });
  }
});

test('the JavaScript launcher ends as proclist ended: its status, or its signal', { skip }, async (t) => {
  const cases = [
    ['exit 3', { code: 3, signal: null }],
    ['kill -TERM $$', { code: null, signal: 'SIGTERM' }],
  ];
  for (const [body, expected] of cases) {
    const end = await launcher(t, body).ended;
    assert.deepStrictEqual({ code: end.code, signal: end.signal }, expected, body);
  }
});
