'use strict';
// The package as an install leaves it (node_modules/torv_native in a
// temporary project): nothing ran at install, so what is shipped must serve.
// Its source build (`npm run build:addon` there) runs a stand-in for node-gyp
// that records what it was given and leaves the files a case asks for, so no
// case compiles; and proclist's launcher.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { run } = require('../scripts/run');
const libc = require('../lib/libc');
const { names, prebuiltPath } = require('../lib/locate');
const { ROOT, PROCLIST } = require('./helpers');

const PREBUILT_PROCLIST = prebuiltPath('linux-x64', names.proclist('linux'));
const skip = process.platform !== 'linux' ? 'Linux only' : !fs.existsSync(PROCLIST) && `not built: ${PROCLIST}`;

// node-gyp's stand-in: records its arguments and environment, fails where
// TORV_TEST_NO_COMPILER asks, else leaves TORV_TEST_BUILT (a JSON map of
// name in build/Release to the file it copies).
const FAKE_NODE_GYP = `
const fs = require('fs');
fs.writeFileSync(process.env.TORV_TEST_RECORD, JSON.stringify({ argv: process.argv.slice(2), env: process.env,
  cwd: process.cwd() }));
if (process.env.TORV_TEST_NO_COMPILER) process.exit(1);
fs.mkdirSync('build/Release', { recursive: true });
for (const [name, from] of Object.entries(JSON.parse(process.env.TORV_TEST_BUILT || '{}'))) {
  fs.copyFileSync(from, 'build/Release/' + name);
}
`;

// npm's stand-in for the fetch of the headers: records its arguments and
// leaves each named package's header where --prefix says.
const FAKE_NPM = `
const fs = require('fs');
const path = require('path');
const args = process.argv.slice(2);
fs.writeFileSync(process.env.TORV_TEST_NPM_RECORD, JSON.stringify(args));
const headers = { nan: 'nan.h', 'node-addon-api': 'napi.h' };
for (const arg of args) {
  const name = arg.replace(/@[^@]*$/, '');
  if (!headers[name]) continue;
  const dir = path.join(args[args.indexOf('--prefix') + 1], 'node_modules', name);
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, headers[name]), '');
}
`;

// A Node without Node-API, as Node 7 is.
const NO_NODE_API = "Object.defineProperty(process.versions, 'napi', { value: undefined });";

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

// A project with the package installed in node_modules as the tarball has
// it (its JavaScript, src/binding.gyp and its source lists, package.json),
// with the files that `files` gives (path in the package -> file to copy).
function installed(t, files = {}) {
  const project = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-install-'));
  t.after(() => fs.rmSync(project, { recursive: true, force: true }));
  const pkg = path.join(project, 'node_modules', 'torv_native');
  for (const part of ['bin', 'lib', 'scripts', 'package.json', 'src/binding.gyp', 'src/sources.gypi']) {
    fs.cpSync(path.join(ROOT, part), path.join(pkg, part), { recursive: true });
  }
  for (const [name, from] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(pkg, name)), { recursive: true });
    fs.copyFileSync(from, path.join(pkg, name));
  }
  const helpers = path.join(project, 'helpers');
  fs.mkdirSync(helpers);
  fs.writeFileSync(path.join(helpers, 'node-gyp.js'), FAKE_NODE_GYP);
  fs.writeFileSync(path.join(helpers, 'npm-cli.js'), FAKE_NPM);
  fs.writeFileSync(path.join(helpers, 'no-node-api.js'), NO_NODE_API);
  const record = path.join(helpers, 'node-gyp.json');
  const npmRecord = path.join(helpers, 'npm.json');
  const read = (file) => (fs.existsSync(file) ? JSON.parse(fs.readFileSync(file, 'utf8')) : null);
  return {
    project,
    pkg,
    helpers,
    file: (name) => path.join(pkg, name),
    // The source build as `npm run build:addon` runs it there: `built` is
    // what node-gyp leaves, `preload` helpers run first, `env` adds to the
    // environment (PATH: this one's unless given).
    build({ built = {}, preload = [], env = {}, args = [] } = {}) {
      fs.rmSync(record, { force: true });
      fs.rmSync(npmRecord, { force: true });
      const r = run(process.execPath, preload.flatMap((p) => ['--require', path.join(helpers, p)])
        .concat([path.join(pkg, 'scripts', 'build.js')], args), {
        cwd: pkg,
        output: 'capture',
        env: {
          // Not npm's settings of this run (`npm test` passes them on).
          ...Object.fromEntries(Object.entries(process.env).filter(([key]) => !/^npm_(config_|execpath)/i.test(key))),
          npm_config_node_gyp: path.join(helpers, 'node-gyp.js'),
          npm_execpath: path.join(helpers, 'npm-cli.js'),
          TORV_TEST_RECORD: record,
          TORV_TEST_NPM_RECORD: npmRecord,
          TORV_TEST_BUILT: JSON.stringify(built),
          ...env,
        },
      });
      r.nodeGyp = read(record);
      r.npm = read(npmRecord);
      return r;
    },
  };
}

// The program TOOL on PATH, or ''.
function which(tool) {
  return run('sh', ['-c', `command -v ${tool}`], { output: 'capture' }).stdout.trim();
}

// A temporary folder for one test's own fixtures.
function scratch(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-fixture-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  return dir;
}

test('the shipped package runs nothing at install and has no binding.gyp at its root', () => {
  const pkg = JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8'));
  const lifecycle = ['preinstall', 'install', 'postinstall', 'prepare', 'preprepare', 'postprepare'];
  assert.deepStrictEqual(Object.keys(pkg.scripts).filter((s) => lifecycle.includes(s)), []);
  assert.ok(!fs.existsSync(path.join(ROOT, 'binding.gyp')));
  assert.ok(!pkg.files.includes('binding.gyp'));
  assert.strictEqual(pkg.dependencies, undefined, 'nan serves a source build alone: an optional peer');
});

test('the source build: node-gyp in a folder of its own, its build/ then the package\'s, which the loader takes',
  { skip }, (t) => {
  const napi = require('../lib/locate').built(names.builtNapi);
  const p = installed(t);
  const r = p.build({ built: { 'torv_native_napi.node': napi, proclist: PROCLIST } });
  assert.strictEqual(r.status, 0, r.stdout + r.stderr);
  assert.strictEqual(r.nodeGyp.cwd, p.file('out/gyp'));
  assert.ok(r.nodeGyp.argv.includes('rebuild'));
  // No nan here and Node-API at hand: no add-on, and node-addon-api alone
  // fetched.
  assert.ok(r.nodeGyp.argv.includes('--torv_build_addon=false'), r.nodeGyp.argv.join(' '));
  assert.deepStrictEqual(r.npm.filter((a) => /@\^/.test(a)).map((a) => a.split('@')[0]), ['node-addon-api']);
  assert.ok(!fs.existsSync(p.file('binding.gyp')), 'the package keeps no binding.gyp at its root');
  const loaded = run(process.execPath, ['-e', `process.stdout.write(require(${JSON.stringify(p.file('lib/load.js'))})
    .functions().file)`], { output: 'capture' });
  assert.strictEqual(loaded.stdout, p.file('build/Release/torv_native_napi.node'), loaded.stderr);
  const proclist = run(p.file('bin/proclist'), [], { output: 'capture' });
  assert.match(proclist.stdout, /PROCESS NAME: {2}proclist/, proclist.stderr);
});

test('the add-on is built where nan is at hand or the host lacks Node-API 8; missing headers come from npm', { skip },
  async (t) => {
  // [case, packages in the project, preload, node-gyp's option, packages fetched]
  const cases = [
    ['nan and node-addon-api at hand', ['nan', 'node-addon-api'], [], '--torv_build_addon=true', []],
    ['no Node-API 8, node-addon-api at hand', ['node-addon-api'], ['no-node-api.js'], '--torv_build_addon=true',
      ['nan']],
    ['no Node-API 8, nothing at hand', [], ['no-node-api.js'], '--torv_build_addon=true', ['node-addon-api', 'nan']],
  ];
  const headers = { nan: 'nan.h', 'node-addon-api': 'napi.h' };
  for (const [what, present, preload, option, fetched] of cases) {
    await t.test(what, (t) => {
      const p = installed(t);
      for (const name of present) {
        fs.mkdirSync(path.join(p.project, 'node_modules', name), { recursive: true });
        fs.writeFileSync(path.join(p.project, 'node_modules', name, headers[name]), '');
      }
      const r = p.build({ preload });
      assert.strictEqual(r.status, 0, r.stdout + r.stderr);
      assert.ok(r.nodeGyp.argv.includes(option), r.nodeGyp.argv.join(' '));
      if (fetched.length === 0) return assert.strictEqual(r.npm, null);
      assert.ok(r.npm.includes('--ignore-scripts'), r.npm.join(' '));
      assert.deepStrictEqual(r.npm.filter((a) => /@\^/.test(a)).map((a) => a.split('@')[0]), fetched);
      assert.strictEqual(r.npm[r.npm.indexOf('--prefix') + 1], p.file('out'));
    });
  }
});

test('a missing tool is said in one line, with the commands that install them; node-gyp is not run', { skip },
  async (t) => {
  const tools = ['python3', 'make', 'c++', 'sh'].filter((tool) => which(tool) !== '');
  // [case, tools on PATH, what is said missing]
  const cases = [
    ['no compiler', ['python3', 'make'], ['a C++ compiler']],
    ['no make and no Python', ['c++'], ['python3', 'make']],
    ['nothing', [], ['python3', 'make', 'a C++ compiler']],
  ];
  for (const [what, present, missing] of cases) {
    await t.test(what, (t) => {
      if (present.some((tool) => !tools.includes(tool))) return t.skip(`${present} not all here`);
      const bin = scratch(t);
      for (const tool of present) fs.symlinkSync(which(tool), path.join(bin, tool));
      const p = installed(t);
      const r = p.build({ env: { PATH: bin, CXX: '', PYTHON: '' } });
      assert.strictEqual(r.status, 1, r.stdout + r.stderr);
      assert.strictEqual(r.nodeGyp, null);
      const lines = r.stderr.trim().split('\n');
      assert.strictEqual(lines.length, 1, r.stderr);
      assert.match(lines[0], new RegExp(`missing here: ${missing.map((m) => m.replace(/\+/g, '\\+')).join('.*, ')}`));
      for (const command of ['apt-get install python3 make g\\+\\+', 'apk add python3 make g\\+\\+',
        'dnf install python3 make gcc-c\\+\\+']) {
        assert.match(lines[0], new RegExp(command));
      }
    });
  }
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
  const kept = { npm_config_python: which('python3'), npm_config_msvs_version: '2022', npm_config_jobs: '1' };
  const r = p.build({ env: { ...moving, ...kept } });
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

test('the JavaScript launcher\'s statuses are proclist\'s: a report it could not write is 1 and one line', { skip }, (t) => {
  const p = installed(t, { [PREBUILT_PROCLIST]: PROCLIST });
  // [how standard output is set up, the line on stderr]. Node ignores
  // SIGPIPE, so under the launcher a reader gone is a write error whatever
  // the shell's SIGPIPE; Node's /dev/null in place of a closed output is
  // told from a redirection to it.
  const cases = [
    ['exec "$0" "$1" > /dev/full', 'proclist: write error: No space left on device\n', 1],
    ['exec "$0" "$1" >&-', 'proclist: write error: Bad file descriptor\n', 1],
    ['(trap "" PIPE; sleep 0.3; "$0" "$1"; echo "status $?" >&2) | true', 'proclist: write error: Broken pipe\n', 1],
    ['(sleep 0.3; "$0" "$1"; echo "status $?" >&2) | true', 'proclist: write error: Broken pipe\n', 1],
    ['exec "$0" "$1" > /dev/null', '', 0],
  ];
  for (const [shell, line, expected] of cases) {
    const r = spawnSync('sh', ['-c', shell, process.execPath, p.file('bin/proclist')], { encoding: 'utf8' });
    const status = /status (\d+)\n$/.exec(r.stderr);
    assert.strictEqual(r.stderr.replace(/status \d+\n$/, ''), line, shell);
    assert.strictEqual(status ? Number(status[1]) : r.status, expected, shell);
  }
});
