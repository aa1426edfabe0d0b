'use strict';
// `npm run test:hosts`: the add-on built for Node 7.10.1, which has no
// Node-API, against its own headers and checked in it; the Node-API module
// built once per arch and checked in every other host, which it alone serves
// (Node, Bun, Deno).
//
// The hosts are those of tools/hosts.json with "linux" steps, per arch:
// "build" (the add-on), "napi" (the arch's Node-API module), "check"
// (test/portable/check.js), "suite" (the node:test suite, for hosts that have
// the runner and BigInt). Each comes from its npm
// package (node-linux-<ARCH>@VERSION holds bin/node and include/node; Bun's
// and Deno's packages their program), fetched and verified by tools/hosts.js. node-gyp runs with the installed Node
// (npm's node-gyp does not run on Node 7) and --nodedir at the host's
// folder, cross-compiling for a foreign arch (tools/linux-arches.js); the
// result goes to prebuilds/linux-<ARCH>/torv_native.abi<N>.node, where
// lib/load.js finds it. A foreign arch's host runs under qemu-user. The
// installed Node is a host too, the first: its build is the ordinary
// build/Release (scripts/build.js), and `npm test` runs the suite in it.
//
// The Node-API module (on Node-API 8) comes from the installed Node's build
// for x64 and from a host's "napi" step for another arch: one build serves
// every host of an arch that has Node-API 8. It is installed as
// prebuilds/linux-<ARCH>/torv_native.napi.node, and the portable check runs in
// every host of the arch with that file loaded. It is kept only when every
// host of the arch that has Node-API 8 passed its checks.
//
// The portable check runs in a copy of the package as an install from the
// tarball has it (out/hosts/package-VERSION-ARCH: its JavaScript, the check
// and its fixtures, and the host's prebuilt files alone), so that the files
// loaded are the prebuilt ones, not a build/ of this checkout.
//
// Staged builds and logs are kept in out/hosts/ (outside build/, which
// node-gyp removes on every rebuild), the packages in out/node-packages/,
// so reruns only build and check.
//
// Usage: node tools/test-hosts.js [VERSION | RUNTIME | ARCH]...   (default:
// every host; a version or runtime and an arch together pick those hosts in
// that arch)
const fs = require('fs');
const path = require('path');
const hostList = require('./hosts');
const linuxArches = require('./linux-arches');
const { run: runProgram, failure } = require('../scripts/run');
const { builtInterfaceVersion, names, prebuiltPath } = require('../lib/locate');
const { NODE_API_VERSION: TABLE_NODE_API } = require('../lib/load');
const { Reporter, parseSummary } = require('../test/tools/reporter');

const root = path.join(__dirname, '..');
const work = path.join(root, 'out', 'hosts');

const HOSTS = hostList.linuxBuilds().map((b) => Object.assign({}, b.host, {
  runtime: b.host.runtime || 'node', modules: b.host.modules && String(b.host.modules), arch: b.arch, steps: b.steps,
}));

const INSTALLED = {
  runtime: 'node', version: process.versions.node, modules: process.versions.modules, arch: process.arch,
  steps: ['napi', 'check'], installed: true,
};

// Prints what a host says of itself: the version of its runtime, the add-on
// interface version, the arch and the Node-API version. A file, since Deno
// runs no -e; CommonJS by the package's "type".
const REPORT = 'var v = process.versions; var runtime = v.bun ? "bun" : v.deno ? "deno" : "node";' +
  'process.stdout.write([runtime, v[runtime], v.modules, process.arch, v.napi || 0].join(" "));';

// Per arch, the Node-API file of this run: { file, from } (the host whose
// build made it).
const tableFiles = {};

const MINUTE = 60 * 1000;

class StepError extends Error {}

function log(line) {
  process.stdout.write(line + '\n');
}

// The environment for node-gyp and the hosts: npm's settings (nodedir,
// target, dist-url...) would change node-gyp's target, and NODE_OPTIONS
// meant for the installed Node may not parse in an older one.
function cleanEnv() {
  const env = {};
  for (const [key, value] of Object.entries(process.env)) {
    if (!/^npm_config_/i.test(key) && key !== 'NODE_OPTIONS') env[key] = value;
  }
  return env;
}

// Runs a command with its output in a log file; throws StepError with the
// log's tail when it fails.
function run(what, file, args, { cwd = root, env = cleanEnv(), timeout = 10 * MINUTE, logFile, arch = process.arch } = {}) {
  const r = linuxArches.runRetryingEmulatorCrash(arch, () => runProgram(file, args, { cwd, env, timeout, output: 'capture' }),
    (why) => log('  ' + what + ': ' + why));
  const output = r.stdout + r.stderr;
  if (logFile) fs.writeFileSync(logFile, '$ ' + [file].concat(args).join(' ') + '\n' + output);
  if (!r.ok) throw new StepError(failure(what + (logFile ? ' (log: ' + path.relative(root, logFile) + ')' : ''), r));
  return output;
}

// The host's program from its verified package: { dir, file, run }
// (tools/hosts.js: linuxProgram); a Node's dir holds include/node too.
function fetchHost(host) {
  try {
    return hostList.linuxProgram(host, host.arch, { log: (line) => log('  ' + line) });
  } catch (err) {
    throw new StepError(err.message);
  }
}

// The host's own name for its files: [RUNTIME-]VERSION-ARCH.
function hostId(host) {
  return (host.runtime === 'node' ? '' : host.runtime + '-') + host.version + '-' + host.arch;
}

// Throws when the host's node cannot start another program of its arch, as
// the portable check and the suite have it do.
function needSpawn(host, what) {
  const problem = linuxArches.spawnProblem(host.arch);
  if (problem) throw new StepError('cannot run ' + what + ' in Node ' + host.version + ' ' + host.arch + ': ' + problem);
}

// Runs the host's program (under qemu for a foreign arch): PROGRAM is
// { file, run }, ARGS a script and its arguments.
function runHostProgram(what, host, program, args, options) {
  const [file, fileArgs] = linuxArches.command(host.arch, program.file, program.run.concat(args));
  return run(what, file, fileArgs, Object.assign({ env: linuxArches.env(host.arch, cleanEnv()), arch: host.arch }, options));
}

// Builds against the host's headers in out/hosts/addon-VERSION-ARCH (a copy
// of src/binding.gyp beside a link to src): for "build" the add-on, installed
// as the host's prebuild, which it returns; for "napi" the Node-API module,
// installed as the arch's unless the arch has one already (null then). The
// installed Node's is the ordinary build/Release (the add-on too, for `npm
// test`).
function buildFor(host, hostDir) {
  const logFile = path.join(work, 'logs', hostId(host) + '-build.log');
  if (host.installed) {
    run('build for the installed Node', process.execPath, [path.join(root, 'scripts', 'build.js')], { logFile });
    offerTable(host, path.join(root, 'build', 'Release', 'torv_native_napi.node'));
    return null;
  }
  const addon = host.steps.includes('build');
  const stage = path.join(work, 'addon-' + hostId(host));
  const cross = linuxArches.gyp(host.arch);
  run('node-gyp for Node ' + host.version + ' ' + host.arch, process.execPath,
    [path.join(root, 'scripts', 'build.js'), '--stage=' + stage, hostDir, '--torv_build_addon=' + addon]
      .concat(cross.args), { logFile, env: Object.assign(cleanEnv(), cross.env) });
  if (!addon) {
    offerTable(host, path.join(stage, 'build', 'Release', 'torv_native_napi.node'));
    return null;
  }

  const built = builtInterfaceVersion(path.join(stage, 'build'));
  if (built !== host.modules) {
    throw new StepError('node-gyp built for interface version ' + built + ', expected ' + host.modules);
  }
  const target = path.join(root, prebuiltPath(linuxArches.tag(host.arch), names.addon(host.modules)));
  fs.mkdirSync(path.dirname(target), { recursive: true });
  // A rename, so that a host already running the old file keeps it intact.
  fs.copyFileSync(path.join(stage, 'build', 'Release', 'torv_native.node'), target + '.tmp');
  strip(host.arch, target + '.tmp');
  fs.renameSync(target + '.tmp', target);
  return target;
}

// A prebuilt file ships without the symbols that loading it does not need
// (its dynamic symbols stay), by the arch's binutils; the checks run on it
// so.
function strip(arch, file) {
  const { triplet } = linuxArches.ARCHS[arch];
  run('strip ' + path.basename(file), triplet ? triplet + '-strip' : 'strip', ['--strip-unneeded', file]);
}

function testFiles() {
  return fs.readdirSync(path.join(root, 'test'))
    .filter((name) => name.endsWith('.test.js'))
    .map((name) => path.join('test', name));
}

// Installs the Node-API module of the host's build as its arch's
// prebuilt file, unless an earlier build of the run gave the arch one.
function offerTable(host, built) {
  if (tableFiles[host.arch] || !fs.existsSync(built)) return;
  const target = path.join(root, prebuiltPath(linuxArches.tag(host.arch), names.napi));
  fs.mkdirSync(path.dirname(target), { recursive: true });
  fs.copyFileSync(built, target + '.tmp');
  strip(host.arch, target + '.tmp');
  fs.renameSync(target + '.tmp', target);
  tableFiles[host.arch] = { file: target, from: host };
  log('  built ' + path.relative(root, target) + ' (Node-API ' + TABLE_NODE_API + ', for every host of ' +
    host.arch + ')');
}

// A copy of the package as an install from the tarball has it, for the
// portable check: package.json, lib/, the check and its fixtures, and the
// host's prebuilt files: its add-on (ADDON; null where the Node-API module
// alone serves the host) and the arch's Node-API file.
function stagePackage(host, addon) {
  const dir = path.join(work, 'package-' + hostId(host));
  fs.rmSync(dir, { recursive: true, force: true });
  for (const part of ['package.json', 'lib', 'test/portable', 'test/fixtures', 'test/tools']) {
    fs.cpSync(path.join(root, part), path.join(dir, part), { recursive: true });
  }
  const tag = linuxArches.tag(host.arch);
  fs.mkdirSync(path.join(dir, prebuiltPath(tag, '')), { recursive: true });
  if (addon) fs.copyFileSync(addon, path.join(dir, prebuiltPath(tag, names.addon(host.modules))));
  const table = path.join(root, prebuiltPath(tag, names.napi));
  if (fs.existsSync(table)) fs.copyFileSync(table, path.join(dir, prebuiltPath(tag, names.napi)));
  return dir;
}

// Whether the host's check needs the Node-API module: the host has
// Node-API 8, or it did not get as far as saying.
function needsTable(result) {
  return result.host.steps.includes('check') && (result.napi === undefined || Number(result.napi) >= TABLE_NODE_API);
}

function hostLine(host) {
  const notes = (host.steps.includes('build') ? ['the add-on, interface version ' + host.modules] : ['Node-API module'])
    .concat(host.installed ? ['installed'] : []);
  return hostList.hostName(host) + ' ' + host.arch + ' (' + notes.join(', ') + ')';
}

function runHost(host) {
  const result = { host, steps: [], ok: true };
  const step = (name, fn) => {
    if (!result.ok) return result.steps.push({ name, text: 'skipped' });
    const start = Date.now();
    try {
      const text = fn();
      result.steps.push({ name, text: text + ' ' + ((Date.now() - start) / 1000).toFixed(1) + 's' });
    } catch (err) {
      if (!(err instanceof StepError)) throw err;
      result.ok = false;
      result.steps.push({ name, text: 'FAILED' });
      log(err.message.replace(/^/gm, '  '));
    }
  };

  log('\n== ' + hostLine(host));
  let program = { dir: null, file: process.execPath, run: [] };
  step('get', () => {
    if (host.installed) {
      result.napi = process.versions.napi;
      return 'installed';
    }
    program = fetchHost(host);
    const report = path.join(work, 'report.js');
    fs.writeFileSync(report, REPORT);
    const reported = runHostProgram('running ' + program.file, host, program, [report]).trim().split(' ');
    // Bun and Deno report the interface version of the Node they stand in
    // for: it is never used.
    const expected = [host.runtime, host.version, host.runtime === 'node' ? host.modules : reported[2], host.arch];
    if (reported.slice(0, 4).join(' ') !== expected.join(' ')) {
      throw new StepError(program.file + ' reports "' + reported.join(' ') + '", expected ' + expected.join(' '));
    }
    result.napi = reported[4];
    return 'ok';
  });
  if (host.steps.includes('build') || host.steps.includes('napi')) {
    step('build', () => {
      const file = buildFor(host, program.dir);
      result.file = file;
      if (file) log('  built ' + path.relative(root, file));
      return 'ok';
    });
  } else {
    result.steps.push({ name: 'build', text: '-' });
  }
  if (host.steps.includes('check')) {
    step('check', () => {
      needSpawn(host, 'the portable check');
      const stage = stagePackage(host, result.file);
      const output = runHostProgram('test/portable/check.js in ' + hostList.hostName(host), host, program,
        [path.join(stage, 'test', 'portable', 'check.js'), '--prebuilt'],
        { timeout: 5 * MINUTE, logFile: path.join(work, 'logs', hostId(host) + '-check.log') });
      log(output.trimEnd().replace(/^/gm, '  '));
      const counts = parseSummary(output);
      if (counts === null) throw new StepError('test/portable/check.js ended without its closing line');
      return counts.passed + ' passed';
    });
  } else {
    result.steps.push({ name: 'check', text: '-' });
  }
  if (host.steps.includes('suite')) {
    step('node:test', () => {
      needSpawn(host, 'the node:test suite');
      const logFile = path.join(work, 'logs', hostId(host) + '-suite.log');
      const output = runHostProgram('the node:test suite in Node ' + host.version, host, program,
        ['--test', '--test-reporter=tap'].concat(testFiles()), { timeout: 10 * MINUTE, logFile });
      const pass = /^# pass (\d+)$/m.exec(output);
      log('  node:test: ' + (pass ? pass[1] : '?') + ' passed (log: ' + path.relative(root, logFile) + ')');
      return (pass ? pass[1] : '?') + ' passed';
    });
  } else {
    result.steps.push({ name: 'node:test', text: host.installed ? 'in npm test' : '-' });
  }
  // A prebuilt file is kept only when its host's checks passed.
  if (!result.ok && result.file && !host.installed) fs.rmSync(result.file, { force: true });
  return result;
}

// Keeps each arch's Node-API file only when every host of the arch that
// needs it passed its checks with it.
function settleTables(results, reporter) {
  for (const [arch, made] of Object.entries(tableFiles)) {
    const users = results.filter((r) => r.host.arch === arch && needsTable(r));
    const failed = users.filter((r) => !r.ok).map((r) => hostList.hostName(r.host));
    if (failed.length > 0) fs.rmSync(made.file, { force: true });
    reporter.check(path.relative(root, made.file) + ' (from the build for Node ' + made.from.version +
      '), checked in ' + users.map((r) => hostList.hostName(r.host)).join(', '), failed.length === 0,
      'not kept: the checks failed in ' + failed.join(', '));
  }
}

function main(argv) {
  // The installed Node first: its build gives x64 its Node-API file.
  const all = [INSTALLED].concat(HOSTS);
  const unknown = argv.filter((v) => !all.some((h) => h.version === v || h.arch === v || h.runtime === v));
  if (unknown.length > 0) {
    log('test-hosts: unknown host, runtime or arch ' + unknown.join(', ') + '; known: ' +
      all.map((h) => hostList.hostName(h) + ' ' + h.arch).join(', '));
    return 2;
  }
  const versions = argv.filter((v) => all.some((h) => h.version === v || h.runtime === v));
  const arches = argv.filter((v) => all.some((h) => h.arch === v));
  const hosts = all.filter((h) => (versions.length === 0 || versions.includes(h.version) ||
    versions.includes(h.runtime)) && (arches.length === 0 || arches.includes(h.arch)));
  if (process.platform !== 'linux' || process.arch !== 'x64') {
    log('test-hosts: the matrix runs on linux-x64 (it cross-builds for the other arches and runs them under ' +
      'qemu); this is ' + process.platform + '-' + process.arch);
    return 1;
  }
  fs.mkdirSync(path.join(work, 'logs'), { recursive: true });

  const started = Date.now();
  const results = hosts.map(runHost);

  log('\nHost matrix (' + ((Date.now() - started) / 1000).toFixed(0) + 's):');
  const header = ['host', 'get', 'build', 'check', 'node:test'];
  const rows = results.map((r) => [hostList.hostName(r.host) + ' ' + r.host.arch +
    (r.host.steps.includes('build') ? ' (abi ' + r.host.modules + ')' : '')]
    .concat(r.steps.map((s) => s.text)));
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((row) => (row[i] || '').length)));
  for (const row of [header].concat(rows)) {
    log('  ' + row.map((cell, i) => (cell || '').padEnd(widths[i])).join('  ').trimEnd());
  }
  // One check per host: every step of it passed.
  const reporter = new Reporter(log);
  for (const r of results) {
    const failedStep = r.steps.find((s) => s.text === 'FAILED');
    reporter.check(hostLine(r.host), r.ok, failedStep && failedStep.name + ' failed (see above)');
  }
  settleTables(results, reporter);
  return reporter.end();
}

process.exitCode = main(process.argv.slice(2));
