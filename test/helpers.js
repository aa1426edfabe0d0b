'use strict';
// Shared by the Linux test suites: where the built programs are, a strict
// reader of proclist's report and of a snapshot, and the check of parent pids
// against /proc.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const assert = require('node:assert');
const { spawn, spawnSync } = require('node:child_process');
const { parseReport: parseProclistReport } = require('../scripts/report');
const contract = require('./fixtures/snapshot-contract');

const ROOT = path.join(__dirname, '..');
// Programs of the CMake tree out/release.
const PROCLIST = process.env.TORV_PROCLIST || path.join(ROOT, 'out', 'release', 'proclist');
const CHURN = process.env.TORV_CHURN || path.join(ROOT, 'out', 'release', 'test', 'torv-churn-helper');
// The benchmark's process-table grower (bench/sleepers.cc).
const SLEEPERS = process.env.TORV_SLEEPERS || path.join(ROOT, 'out', 'release', 'bench', 'sleepers');

function requireBuilt(file, how) {
  assert.ok(fs.existsSync(file), `${file} is missing: ${how}`);
  return file;
}

// The report's blocks [{ name, pid, parentPid }]; anything else (a cut block,
// a stray byte, a missing rule, a warning) fails the test.
function parseReport(text) {
  const report = parseProclistReport(text);
  if (report.error !== null || report.warning !== null) {
    throw new assert.AssertionError({ message: report.error || `warning: ${JSON.stringify(report.warning)}` });
  }
  return report.entries;
}

// The native module behind the package's exports: { file, exports }, found in
// require.cache by the functions that the package passes on.
function loadedNative(pkg) {
  const file = Object.keys(require.cache).find((k) => k.endsWith('.node') &&
    require.cache[k].exports.CreateAffinityMask === pkg.CreateAffinityMask);
  assert.ok(file, 'the loaded build is in require.cache');
  return { file, exports: require.cache[file].exports };
}

// Whether the add-on serves the package's two functions in this host (a
// host without Node-API 8); elsewhere the Node-API module does, with the
// package's internals after them.
function addonServes() {
  return !require('../lib/load').functions().module.tableSlice;
}

// This checkout's build of the add-on where it was built for this Node, else
// null: where the Node-API module serves the package, the suites still run
// over the add-on through it.
function builtAddon() {
  const locate = require('../lib/locate');
  const file = locate.built(locate.names.builtAddon);
  const fits = !process.versions.bun && !process.versions.deno && fs.existsSync(file) &&
    locate.builtInterfaceVersion() === process.versions.modules && locate.builtSetting('target_arch') === process.arch;
  return fits ? file : null;
}

// The native modules that serve GetProcessListSnapshot and CreateAffinityMask
// here, as [label, file]: the one the package loaded and, beside it, the
// Node-API module where this host has Node-API and this checkout's add-on
// where it fits, so that a suite runs over both and a child process can
// require either.
function functionModules() {
  const load = require('../lib/load');
  const label = (file) => (require(file).tableSlice ? 'the Node-API module' : 'the add-on');
  const chosen = load.functions().file;
  const modules = [[label(chosen), chosen]];
  if (load.napiAvailable() && load.napi().file !== chosen) modules.push([label(load.napi().file), load.napi().file]);
  const addon = builtAddon();
  if (addon !== null && addon !== chosen) modules.push(['the add-on', addon]);
  return modules;
}

// The snapshot as a Map pid -> parent, after the checks that hold for any
// snapshot (test/fixtures/snapshot-contract.js).
function pairsOf(list) {
  const problem = contract.snapshotProblem(list);
  if (problem !== null) throw new assert.AssertionError({ message: `snapshot: ${problem}` });
  return contract.pairsOf(list);
}

// { parent, state, start } of a live process from /proc/PID/stat, or null.
function procState(pid) {
  let text;
  try {
    text = fs.readFileSync(`/proc/${pid}/stat`, 'latin1');
  } catch {
    return null;
  }
  const fields = text.slice(text.lastIndexOf(')') + 2).split(' ');
  return { state: fields[0], parent: Number(fields[1]), start: Number(fields[19]) };
}

function statusParent(pid) {
  try {
    const m = /^PPid:\s*(\d+)$/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'latin1'));
    return m ? Number(m[1]) : null;
  } catch {
    return null;
  }
}

// Clock ticks since boot (USER_HZ = 100), the unit of a process's start time.
function nowTicks() {
  return Math.floor(parseFloat(fs.readFileSync('/proc/uptime', 'latin1')) * 100);
}

// Checks every pair of a snapshot taken at tick `takenAt` against the
// processes' own /proc/PID/status. A difference is allowed only where time
// explains it: the process or its listed parent is gone, the parent is a
// zombie (its children were already handed on), or either pid now belongs to
// a process started since the snapshot. Returns how many pairs were compared.
function checkParents(pairs, takenAt, label) {
  let compared = 0;
  for (const [pid, parent] of pairs) {
    const now = statusParent(pid);
    if (now === null) continue;
    compared++;
    if (now === parent) continue;
    const self = procState(pid);
    if (self === null || self.start >= takenAt - 1) continue;
    const before = procState(parent);
    if (before === null || before.state === 'Z' || before.state === 'X' || before.start >= takenAt - 1) continue;
    assert.fail(`${label}: pid ${pid} listed with parent ${parent}, but its status says ${now} ` +
      `and parent ${parent} still lives (state ${before.state})`);
  }
  return compared;
}

// Starts `file args` in its own process group; kill() ends the whole group.
function startGroup(file, args, options = {}) {
  const child = spawn(file, args, { detached: true, stdio: ['pipe', 'pipe', 'inherit'], ...options });
  let out = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (d) => { out += d; });
  // 'close', not 'exit': the last output can still be in the pipe when the
  // process has already exited.
  const exited = new Promise((resolve) => child.once('close', (code, signal) => resolve({ code, signal })));
  return {
    child,
    output: () => out,
    exited,
    waitFor: (re) => new Promise((resolve, reject) => {
      const poll = () => (re.test(out) ? resolve(out) : null);
      child.stdout.on('data', poll);
      child.once('close', () => (re.test(out) ? resolve(out) : reject(new Error(`exited before ${re}: ${out}`))));
      poll();
    }),
    kill() {
      try { process.kill(-child.pid, 'SIGKILL'); } catch { /* already gone */ }
    },
  };
}

// Why the test of another user's processes cannot run here, or false.
function cannotRunAsNobody() {
  if (process.getuid() !== 0) return 'needs root, to start processes as another user';
  const r = spawnSync(process.execPath, ['-e', ''], { uid: 65534, gid: 65534 });
  return r.status !== 0 && `${process.execPath} does not run as nobody`;
}

// A copy of the package that every user can load: the checkout may lie in a
// folder only its owner can enter (mktemp -d makes one). Returns its path.
function copyForEveryone() {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-nobody-'));
  fs.chmodSync(copy, 0o755);
  for (const part of ['package.json', 'lib', 'prebuilds', 'build/config.gypi', 'build/Release/torv_native.node',
    'build/Release/torv_native_napi.node']) {
    if (fs.existsSync(path.join(ROOT, part))) fs.cpSync(path.join(ROOT, part), path.join(copy, part), { recursive: true });
  }
  return copy;
}

module.exports = {
  ROOT, PROCLIST, CHURN, SLEEPERS, requireBuilt, parseReport, loadedNative, addonServes, builtAddon, pairsOf, procState,
  statusParent, nowTicks, checkParents, startGroup, functionModules, cannotRunAsNobody, copyForEveryone };
