'use strict';
// processTable and processTableAsync (the Node-API module) against
// /proc, and what the package does where that module cannot be had.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { Worker } = require('node:worker_threads');
const torv = require('..');
const { ROOT, loadedNative, addonServes, builtAddon, pairsOf, procState, nowTicks, checkParents } = require('./helpers');

// /proc counts start times in clock ticks of 10 ms (USER_HZ = 100).
const TICK_MS = 10;

function checkShape(table) {
  assert.ok(Array.isArray(table) && table.length > 0);
  const seen = new Set();
  for (const p of table) {
    assert.deepStrictEqual(Object.keys(p), ['pid', 'ppid', 'startTime', 'name']);
    for (const v of [p.pid, p.ppid]) assert.ok(Number.isInteger(v) && v >= 0 && v <= 0xffffffff, `${v}`);
    assert.ok(Number.isInteger(p.startTime) && p.startTime > 0, `${p.startTime}`);
    assert.strictEqual(typeof p.name, 'string');
    assert.ok(!seen.has(p.pid), `pid ${p.pid} listed twice`);
    seen.add(p.pid);
  }
}

function bootSeconds() {
  return Number(/^btime (\d+)$/m.exec(fs.readFileSync('/proc/stat', 'latin1'))[1]);
}

// Copies of /bin/sleep under awkward names, started; `stop()` ends them.
async function startNamed(names) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-names-'));
  const children = names.map((name) => {
    const exe = path.join(dir, name);
    fs.copyFileSync('/bin/sleep', exe);
    fs.chmodSync(exe, 0o755);
    return spawn(exe, ['30'], { stdio: 'ignore' });
  });
  await Promise.all(children.map((c) => new Promise((resolve, reject) => { c.once('spawn', resolve); c.once('error', reject); })));
  return {
    pids: children.map((c) => c.pid),
    stop() {
      for (const c of children) c.kill('SIGKILL');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

test('processTable: every process of /proc with its parent, start time and full name', async () => {
  const names = ['a) (b c) d', 'torv-a-very-long-name-sleeper', 'esc\x1b[2Jname', 'caf\u00e9 \u2713'];
  const named = await startNamed(names);
  try {
    const table = torv.processTable();
    const takenAt = nowTicks();
    checkShape(table);
    const byPid = new Map(table.map((p) => [p.pid, p]));
    const self = byPid.get(process.pid);
    assert.strictEqual(self.ppid, process.ppid);
    assert.strictEqual(self.name, fs.readFileSync('/proc/self/comm', 'utf8').trimEnd());
    // Names as they are: whole past the kernel's 15 bytes, not made safe for
    // a terminal.
    assert.deepStrictEqual(named.pids.map((pid) => byPid.get(pid).name), names);
    assert.deepStrictEqual(named.pids.map((pid) => byPid.get(pid).ppid), named.pids.map(() => process.pid));

    // Start times: the boot time (read once, while /proc's may move by a
    // second between reads) plus the ticks of /proc/PID/stat.
    const selfTicks = procState(process.pid).start;
    assert.ok(Math.abs(self.startTime - (bootSeconds() * 1000 + selfTicks * TICK_MS)) <= 1000, `${self.startTime}`);
    let compared = 0;
    for (const p of table) {
      const now = procState(p.pid);
      if (now === null || now.start >= takenAt - 1) continue;  // ended, or a newer holder of the id
      assert.strictEqual(p.startTime - self.startTime, (now.start - selfTicks) * TICK_MS, `start of ${p.pid}`);
      compared++;
    }
    assert.ok(compared > 0);
    checkParents(new Map(table.map((p) => [p.pid, p.ppid])), takenAt, 'processTable');

    // The system's order, as the snapshot gives it.
    const snapshot = torv.GetProcessListSnapshot().filter((_, i) => i % 2 === 0);
    const inTable = new Set(byPid.keys());
    const inSnapshot = new Set(snapshot);
    assert.deepStrictEqual(table.map((p) => p.pid).filter((p) => inSnapshot.has(p)), snapshot.filter((p) => inTable.has(p)));
  } finally {
    named.stop();
  }
});

test('processTableAsync: the same table off the main thread; concurrent calls; timers run meanwhile', async () => {
  const named = await startNamed(['torv-async-sleeper-with-a-long-name']);
  try {
    const sync = new Map(torv.processTable().map((p) => [p.pid, p]));
    let ticks = 0;
    const timer = setInterval(() => { ticks++; }, 0);
    let tables;
    try {
      tables = await Promise.all(Array.from({ length: 20 }, () => torv.processTableAsync()));
      for (let i = 0; i < 20; i++) await torv.processTableAsync();
    } finally {
      clearInterval(timer);
    }
    assert.ok(ticks > 0);
    for (const table of tables) {
      checkShape(table);
      const byPid = new Map(table.map((p) => [p.pid, p]));
      for (const pid of [process.pid, named.pids[0]]) assert.deepStrictEqual(byPid.get(pid), sync.get(pid));
    }
  } finally {
    named.stop();
  }
});

test('a walk gives its /proc descriptor back on the pool, before the main thread takes the table', async () => {
  const open = () => fs.readdirSync('/proc/self/fd').length;
  const before = open();
  const calls = Array.from({ length: 200 }, () => torv.processTableAsync());
  // The main thread busy: no completion runs while the pool ends the walks.
  const end = Date.now() + 1500;
  while (Date.now() < end);
  assert.ok(open() - before < 20, `${open() - before} more descriptors open`);
  for (const table of await Promise.all(calls)) checkShape(table);
});

test('a table in slices: each slice as the whole gives it, clamped to the table; the last frees it', async () => {
  const { internal } = require('../lib/table');
  const native = internal.tableModule();
  // The first answer: [size, error, readAt, numbers, strings, handle]; a
  // table that fits it leaves no handle.
  const [, error, readAt, , , none] = native.table();
  assert.deepStrictEqual([error, typeof readAt, none], [0, 'number', undefined]);
  // One table: its first four processes, then all but its last.
  const first = 4;
  const answer = native.table(0, first);
  const [count, , , numbers0, strings0, handle] = answer;
  const rest = native.tableSlice(handle, first, count - 1);
  const whole = [[...numbers0, ...rest[0]], strings0 + rest[1]];
  const numbers = (from, to) => whole[0].slice(3 * from, 3 * to);
  const names = (from, to) => whole[1].split('\0').slice(from, to).map((n) => n + '\0').join('');
  assert.strictEqual(numbers0.length, 3 * first);
  for (const [from, to, f, t] of [[0, 1, 0, 1], [1, 5, 1, 5], [-5, 3, 0, 3], [5, 2, 5, 5], [NaN, 2, 0, 2],
    [count - 3, count - 1, count - 3, count - 1]]) {
    const slice = native.tableSlice(handle, from, to);
    assert.deepStrictEqual([Array.from(slice[0]), slice[1]], [numbers(f, t), names(f, t)], `${from}..${to}`);
  }
  // Clamped to the end: the slice that reaches it frees the table, as
  // tableRelease does.
  const last = native.tableSlice(handle, count - 2, count + 10);
  assert.deepStrictEqual(Array.from(last[0]).slice(0, 3), numbers(count - 2, count - 1));
  assert.strictEqual(last[0].length, 6);
  assert.deepStrictEqual(Array.from(native.tableSlice(handle, 0, count)[0]), []);
  const other = native.table(0, 1)[5];
  native.tableRelease(other);
  assert.deepStrictEqual(Array.from(native.tableSlice(other, 0, count)[0]), []);
  for (const notAHandle of [{}, 1, undefined]) assert.throws(() => native.tableSlice(notAHandle, 0, 1), TypeError);

  // Over many turns: slices of 7 processes.
  internal.sliceSize = 7;
  try {
    const [sliced, sync] = [await torv.processTableAsync(), torv.processTable()];
    checkShape(sliced);
    assert.ok(sliced.length > 14);
    const self = (list) => list.find((p) => p.pid === process.pid);
    assert.deepStrictEqual(self(sliced), self(sync));
    // In the system's order, as one slice gives it.
    const inSync = new Set(sync.map((p) => p.pid));
    const inSliced = new Set(sliced.map((p) => p.pid));
    assert.deepStrictEqual(sliced.map((p) => p.pid).filter((p) => inSync.has(p)), sync.map((p) => p.pid).filter((p) => inSliced.has(p)));
  } finally {
    internal.sliceSize = 1024;
  }
});

test('no thread of its own: 40 fresh instances of the package add none', () => {
  const script = `
    const fs = require('fs');
    const threads = () => fs.readdirSync('/proc/self/task').length;
    const fresh = () => {
      for (const key of Object.keys(require.cache)) if (key.startsWith(${JSON.stringify(ROOT + path.sep)})) delete require.cache[key];
      return require(${JSON.stringify(ROOT)});
    };
    (async () => {
      // libuv's pool starts its threads at its first use.
      await fresh().processTableAsync();
      const before = threads();
      for (let i = 0; i < 40; i++) {
        const torv = fresh();
        await Promise.all([torv.processTableAsync(), torv.GetProcessListSnapshotAsync()]);
      }
      process.stdout.write(JSON.stringify([before, threads()]));
    })();`;
  const r = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8', timeout: 60000 });
  assert.strictEqual(r.status, 0, r.stderr);
  const [before, after] = JSON.parse(r.stdout);
  assert.strictEqual(after, before);
});

test('under the permission model (no worker threads, no child processes) the async calls work', () => {
  const major = Number(process.versions.node.split('.')[0]);
  const flags = [major >= 22 ? '--permission' : '--experimental-permission', '--allow-fs-read=*', '--allow-addons'];
  const script = `
    const torv = require(${JSON.stringify(ROOT)});
    Promise.all([torv.processTableAsync(), torv.GetProcessListSnapshotAsync()]).then(([table, pairs]) => {
      process.stdout.write(JSON.stringify([table.some((p) => p.pid === process.pid), pairs.includes(process.pid),
        torv.processTable().length > 0]));
    });`;
  const r = spawnSync(process.execPath, [...flags, '-e', script], { encoding: 'utf8', timeout: 60000 });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.deepStrictEqual(JSON.parse(r.stdout), [true, true, true]);
});

test('in worker threads too, and a worker ended during a call leaves the rest unharmed', async () => {
  const source = `
    const { parentPort, workerData } = require('node:worker_threads');
    const torv = require(workerData.root);
    if (workerData.end) {
      torv.processTableAsync();
      torv.GetProcessListSnapshotAsync();
      process.exit(3);
    }
    torv.processTableAsync().then((table) => parentPort.postMessage(table.some((p) => p.pid === process.pid)));`;
  const run = (end) => new Promise((resolve, reject) => {
    const worker = new Worker(source, { eval: true, workerData: { root: ROOT, end } });
    let message = null;
    worker.on('message', (m) => { message = m; });
    worker.once('error', reject);
    worker.once('exit', (code) => resolve([code, message]));
  });
  assert.deepStrictEqual(await Promise.all([run(true), run(false), run(true), run(false)]),
    [[3, null], [0, true], [3, null], [0, true]]);
  assert.ok(pairsOf(await torv.GetProcessListSnapshotAsync()).has(process.pid));
});

// A host without Node-API is Node 7 alone, which the add-on serves; the case
// is made here with this checkout's add-on, where it was built for this Node.
const needsAddon = { skip: !(addonServes() || builtAddon()) && 'no add-on for this Node' };

// Runs `script` in a child whose package has the add-on but no Node-API
// module, with `setup` run first; gives the JSON it prints.
function withoutTheModule(setup, script) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-no-table-'));
  try {
    // The package with the add-on for this Node (and, for a local build,
    // what says which Node it is for), but no Node-API module.
    fs.cpSync(path.join(ROOT, 'lib'), path.join(dir, 'lib'), { recursive: true });
    fs.copyFileSync(path.join(ROOT, 'package.json'), path.join(dir, 'package.json'));
    const addon = path.relative(ROOT, addonServes() ? loadedNative(torv).file : builtAddon());
    for (const file of [addon, path.join('build', 'config.gypi')]) {
      fs.mkdirSync(path.join(dir, path.dirname(file)), { recursive: true });
      fs.copyFileSync(path.join(ROOT, file), path.join(dir, file));
    }
    const r = spawnSync(process.execPath, ['-e', `${setup}; const torv = require(${JSON.stringify(path.join(dir, 'lib'))}); ${script}`],
      { encoding: 'utf8', timeout: 30000 });
    assert.strictEqual(r.status, 0, r.stderr);
    return { dir, found: JSON.parse(r.stdout) };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// What each function that needs the module throws (the async ones: their
// rejections), and what the rest gives.
const PROBE = `
  const thrown = (fn) => { try { fn(); return null; } catch (e) { return { code: e.code, message: e.message }; } };
  const rejected = (p) => p.then(() => null, (e) => ({ code: e.code, message: e.message }));
  Promise.all([torv.GetProcessListSnapshotAsync(), rejected(torv.processTableAsync()), rejected(torv.killTree(1))])
    .then(([pairs, tableAsync, killTree]) => process.stdout.write(JSON.stringify({
      table: thrown(() => torv.processTable()),
      tableAsync,
      info: thrown(() => torv.processInfo(process.pid, { fields: ['exe'] })),
      killTree,
      async: pairs.length % 2 === 0 && pairs.includes(process.pid),
      helpers: torv.childrenOf(process.ppid).includes(process.pid),
    })));`;

test('without Node-API (Node 7) the table, processInfo and killTree throw TORV_NO_NODE_API; the rest works', needsAddon,
  () => {
  const { found } = withoutTheModule("Object.defineProperty(process.versions, 'napi', { value: undefined })", PROBE);
  for (const name of ['table', 'tableAsync', 'info', 'killTree']) {
    assert.strictEqual(found[name].code, 'TORV_NO_NODE_API', name);
    assert.match(found[name].message, /need Node-API version 8 .*; Node v[\d.]+ has none\.$/, name);
  }
  assert.deepStrictEqual([found.async, found.helpers], [true, true]);
});

test('a load that failed for want of a descriptor names the cause and is tried again at the next call', () => {
  // Every descriptor taken, then the loader's first load; then one given
  // back, and again.
  const script = `
    const fs = require('fs');
    const load = require(${JSON.stringify(path.join(ROOT, 'lib', 'load.js'))});
    const treeHelpers = require(${JSON.stringify(path.join(ROOT, 'lib', 'tree.js'))});
    const held = [];
    try { for (;;) held.push(fs.openSync('/dev/null', 'r')); } catch (err) { if (err.code !== 'EMFILE') throw err; }
    let first;
    try { load.functions(); } catch (err) { first = { code: err.code, errno: err.errno, message: err.message }; }
    // The tree helpers without a list: that error too, never an answer from
    // a table that was not read.
    let tree;
    try { tree = treeHelpers.childrenOf(process.pid); } catch (err) { tree = err.code; }
    held.splice(0, 8).forEach((fd) => fs.closeSync(fd));
    const second = load.functions().module.GetProcessListSnapshot().includes(process.pid);
    process.stdout.write(JSON.stringify({ first, tree, second }));`;
  const r = spawnSync('sh', ['-c', 'ulimit -n 64 && exec "$0" -e "$1"', process.execPath, script], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  const { first, tree, second } = JSON.parse(r.stdout);
  assert.deepStrictEqual([first.code, first.errno, tree], ['TORV_NATIVE_LOAD_FAILED', os.constants.errno.EMFILE,
    'TORV_NATIVE_LOAD_FAILED'], first.message);
  assert.match(first.message, /Too many open files/);
  assert.strictEqual(second, true);
});

test('an empty /proc (a container without it) is a table that cannot be read, never []', {
  skip: process.getuid() !== 0 && 'needs root for unshare --mount',
}, (t) => {
  // With the Node-API module, and as in Node 7 with the add-on's pairs
  // alone, which cannot say why they are empty.
  const script = (setup) => `${setup};
    const torv = require(${JSON.stringify(ROOT)});
    const code = (call) => { try { return JSON.stringify(call()); } catch (err) { return [err.code, err.errno]; } };
    torv.processTableAsync().then(() => 'resolved', (err) => [err.code, err.errno]).then((async) => {
      process.stdout.write(JSON.stringify({
        table: code(() => torv.processTable()), async,
        info: code(() => torv.processInfo(process.pid)),
        children: code(() => torv.childrenOf(process.pid)),
        parent: code(() => torv.parentOf(process.pid)),
        snapshot: torv.GetProcessListSnapshot(),
      }));
    });`;
  const inEmptyProc = (setup) => spawnSync('unshare', ['--mount', 'sh', '-c', 'mount -t tmpfs none /proc && exec "$0" -e "$1"',
    process.execPath, script(setup)], { encoding: 'utf8' });
  const r = inEmptyProc('');
  if (/unshare: |mount: /.test(r.stderr)) return t.skip(`no mount namespace: ${r.stderr}`);
  assert.strictEqual(r.status, 0, r.stderr);
  const unreadable = ['TORV_TABLE_UNREADABLE', os.constants.errno.ESRCH];
  assert.deepStrictEqual(JSON.parse(r.stdout), { table: unreadable, async: unreadable, info: unreadable,
    children: unreadable, parent: unreadable, snapshot: [] });
  if (!addonServes()) return;
  const withoutNodeApi = inEmptyProc("Object.defineProperty(process.versions, 'napi', { value: undefined })");
  assert.strictEqual(withoutNodeApi.status, 0, withoutNodeApi.stderr);
  const { children, parent } = JSON.parse(withoutNodeApi.stdout);
  // (No errno: the pairs give none.)
  assert.deepStrictEqual([children, parent], [['TORV_TABLE_UNREADABLE', null], ['TORV_TABLE_UNREADABLE', null]]);
});
