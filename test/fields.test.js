'use strict';
// The table's fields (options.fields), processInfo and cpuPercent: against
// /proc, against psutil, and as another user.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const torv = require('..');
const { ROOT, cannotRunAsNobody, copyForEveryone } = require('./helpers');

const FIELDS = ['argv', 'commandLine', 'exe', 'uid', 'user', 'memory', 'cpuTime', 'threads', 'state'];
// /proc counts CPU time in clock ticks of 10 ms (USER_HZ = 100).
const TICK_MS = 10;
// Debian's python3, whose psutil is the package python3-psutil.
const PYTHON = '/usr/bin/python3';
const PSUTIL_TABLE = path.join(__dirname, 'fixtures', 'psutil-table.py');

// Starts `file args`; stop() ends it. With `ready`, waits until the child
// writes to its standard output: a program that starts threads has started
// them all by then.
async function startChild(file, args, { ready = false } = {}) {
  const child = spawn(file, args, { stdio: ['ignore', ready ? 'pipe' : 'ignore', 'ignore'] });
  try {
    await new Promise((resolve, reject) => {
      child.once(ready ? 'exit' : 'spawn', ready ? () => reject(new Error(`${file} exited`)) : resolve);
      child.once('error', reject);
      if (ready) child.stdout.once('data', resolve);
    });
  } catch (err) {
    child.kill('SIGKILL');
    throw err;
  }
  return { pid: child.pid, stop: () => child.kill('SIGKILL') };
}

test('each field asked for, for a child with known arguments, as /proc gives it', async () => {
  // The long one takes cmdline over several reads.
  const args = ['two words', 'a "quoted" one', 'caf\u00e9 \u2713', 'long'.repeat(2500), ''];
  const script = 'process.stdout.write("ready"); setInterval(() => {}, 1000)';
  const child = await startChild(process.execPath, ['-e', script, ...args], { ready: true });
  try {
    const table = torv.processTable({ fields: FIELDS });
    const entry = table.find((p) => p.pid === child.pid);
    const argv = [process.execPath, '-e', script, ...args];
    assert.deepStrictEqual(Object.keys(entry), ['pid', 'ppid', 'startTime', 'name', ...FIELDS]);
    assert.deepStrictEqual(entry.argv, argv);
    assert.strictEqual(entry.commandLine, argv.join(' '));
    assert.strictEqual(entry.exe, fs.realpathSync(process.execPath));
    assert.deepStrictEqual([entry.uid, entry.user], [process.getuid(), os.userInfo().username]);
    assert.strictEqual(entry.threads, fs.readdirSync(`/proc/${child.pid}/task`).length);
    assert.match(entry.state, /^[RS]$/);
    assert.ok(entry.memory.rss > 1e6 && entry.memory.rss < entry.memory.virtual, `${entry.memory.rss}`);
    assert.strictEqual(entry.memory.virtual % 4096, 0);
    assert.ok(entry.cpuTime.user >= 0 && entry.cpuTime.system >= 0);
    assert.strictEqual((entry.cpuTime.user + entry.cpuTime.system) % TICK_MS, 0);
    assert.strictEqual(typeof table.readAt, 'number');
    assert.ok(!Object.keys(table).includes('readAt'));

    // One field alone adds that property alone; the async table and
    // processInfo give the same entry.
    assert.deepStrictEqual(Object.keys(torv.processTable({ fields: ['exe'] })[0]), ['pid', 'ppid', 'startTime', 'name', 'exe']);
    const steady = ['argv', 'commandLine', 'exe', 'uid', 'user'];
    const pick = (p) => Object.fromEntries(['pid', 'startTime', ...steady].map((k) => [k, p[k]]));
    const [async] = (await torv.processTableAsync({ fields: steady })).filter((p) => p.pid === child.pid);
    assert.deepStrictEqual(pick(async), pick(entry));
    assert.deepStrictEqual(pick(torv.processInfo(child.pid, { fields: steady })), pick(entry));
  } finally {
    child.stop();
  }
});

test('without fields the table is the plain one; unknown names and bad options are TypeErrors', async () => {
  for (const options of [undefined, null, {}, { fields: [] }]) {
    const table = torv.processTable(options);
    assert.deepStrictEqual(Object.keys(table[0]), ['pid', 'ppid', 'startTime', 'name']);
    assert.strictEqual(table.readAt, undefined);
  }
  for (const options of [{ fields: ['pid'] }, { fields: ['Exe'] }, { fields: ['toString'] }, { fields: [1] },
    { fields: 'exe' }, 'exe', 5]) {
    assert.throws(() => torv.processTable(options), TypeError, JSON.stringify(options));
    await assert.rejects(torv.processTableAsync(options), TypeError, JSON.stringify(options));
    assert.throws(() => torv.processInfo(process.pid, options), TypeError, JSON.stringify(options));
  }
  assert.throws(() => torv.processTable({ fields: ['cpu'] }),
    { code: 'ERR_INVALID_ARG_TYPE', message: /"options.fields\[0\]" argument must be one of argv, commandLine, .*Received "cpu"/ });
});

test('processInfo: one process, or undefined for ids no process has (a thread\'s among them)', () => {
  const self = torv.processInfo(process.pid);
  assert.deepStrictEqual(self, torv.processTable().find((p) => p.pid === process.pid));
  const thread = fs.readdirSync('/proc/self/task').map(Number).find((tid) => tid !== process.pid);
  assert.ok(thread, 'Node runs more than one thread');
  for (const pid of [thread, 0, -1, 1.5, 2 ** 32, 4194304 * 2]) {
    assert.strictEqual(torv.processInfo(pid, { fields: ['memory'] }), undefined, `${pid}`);
  }
  for (const pid of [NaN, Infinity, '1', undefined]) assert.throws(() => torv.processInfo(pid), TypeError, `${pid}`);
});

test('cpuPercent: a spinning child up to 100, an idle one near 0, over one interval', async () => {
  // Programs that start in a moment: the interval is what they do after.
  const [busy, idle] = [await startChild('/bin/sh', ['-c', 'while :; do :; done']), await startChild('/bin/sleep', ['30'])];
  try {
    const before = await torv.processTableAsync({ fields: ['cpuTime'] });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const after = torv.processTable({ fields: ['cpuTime'] });
    const percent = torv.cpuPercent(before, after);
    // At most one processor; how much of one it gets depends on what else
    // runs on the machine.
    assert.ok(percent.get(busy.pid) > 10 && percent.get(busy.pid) <= 102, `${percent.get(busy.pid)}`);
    assert.ok(percent.get(idle.pid) < 5, `${percent.get(idle.pid)}`);
  } finally {
    busy.stop();
    idle.stop();
  }
});

test('cpuPercent: matched by pid and start time; its errors', () => {
  const timed = (readAt, entries) => Object.defineProperty(entries, 'readAt', { value: readAt });
  const p = (pid, startTime, user, system) => ({ pid, ppid: 1, startTime, name: 'p', cpuTime: user === null ? null : { user, system } });
  const before = timed(1000, [p(1, 5, 100, 50), p(2, 5, 0, 0), p(3, 5, 10, 0), p(4, 5, null), p(6, 5, 0, 0)]);
  const after = timed(1500, [p(1, 5, 300, 100), p(2, 9, 400, 0), p(3, 5, 10, 0), p(4, 5, 100, 0), p(5, 5, 50, 0)]);
  // 1: 250 ms of 500; 2: a new process of the same id; 4: no time before;
  // 5: none before; 6: ended.
  assert.deepStrictEqual(torv.cpuPercent(before, after), new Map([[1, 50], [3, 0]]));
  assert.throws(() => torv.cpuPercent(torv.processTable(), after), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' });
  assert.throws(() => torv.cpuPercent(before, []), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' });
  assert.throws(() => torv.cpuPercent(after, before), { name: 'RangeError', code: 'ERR_OUT_OF_RANGE' });
});

// Our table with every field before and after psutil's, read by `uid`.
function readBoth(uid) {
  let pkg = ROOT;
  let script = PSUTIL_TABLE;
  const options = { encoding: 'utf8', timeout: 60000, maxBuffer: 1 << 28 };
  if (uid !== undefined) {
    pkg = copyForEveryone();
    script = path.join(pkg, 'psutil-table.py');
    fs.copyFileSync(PSUTIL_TABLE, script);
    Object.assign(options, { uid, gid: uid });
  }
  try {
    const source = `
      const torv = require(${JSON.stringify(pkg)});
      const fields = ${JSON.stringify(FIELDS)};
      const before = torv.processTable({ fields });
      const r = require('child_process').spawnSync(${JSON.stringify(PYTHON)}, [${JSON.stringify(script)}],
        { encoding: 'utf8', maxBuffer: 1 << 28 });
      if (r.status !== 0) throw new Error('psutil: ' + r.stderr);
      const after = torv.processTable({ fields });
      process.stdout.write(JSON.stringify({ before, after, psutil: JSON.parse(r.stdout) }));`;
    const r = spawnSync(process.execPath, ['-e', source], options);
    assert.strictEqual(r.status, 0, r.stderr);
    return JSON.parse(r.stdout);
  } finally {
    if (pkg !== ROOT) fs.rmSync(pkg, { recursive: true, force: true });
  }
}

const STATUS = { R: 'running', S: 'sleeping', D: 'disk-sleep', T: 'stopped', t: 'tracing-stop', Z: 'zombie',
  X: 'dead', x: 'dead', I: 'idle', P: 'parked', W: 'waking', K: 'wake-kill' };
const REFUSED = new Set(['AccessDenied', 'ZombieProcess', 'NoSuchProcess']);

// Each field of ours against psutil's value for the processes in all three
// tables; a value compared only where our reads before and after agree (or,
// for CPU time, psutil's lies between them). Gives { field: [agreed,
// compared] } and the differences.
function compareWithPsutil({ before, after, psutil }) {
  const ours = (table) => new Map(table.map((p) => [p.pid, p]));
  const [first, last] = [ours(before), ours(after)];
  const counts = {};
  const differences = [];
  const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  const check = (field, pid, a, b, theirs, agrees) => {
    if (!same(a, b)) return;
    counts[field] = counts[field] || [0, 0];
    counts[field][1]++;
    if (agrees(a, theirs)) counts[field][0]++;
    else differences.push(`${pid} ${field}: ours ${JSON.stringify(a)}, psutil ${JSON.stringify(theirs)}`);
  };
  const nullOr = (value, then) => (value === null ? null : then(value));
  for (const ps of psutil) {
    const [a, b] = [first.get(ps.pid), last.get(ps.pid)];
    if (!a || !b || a.startTime !== b.startTime || Math.abs(ps.create * 1000 - a.startTime) > TICK_MS) continue;
    // What changes as a process runs: compared where it did not run between
    // our reads (its memory may have changed and changed back).
    const still = same(a.cpuTime, b.cpuTime);
    const refusedOr = (value) => (REFUSED.has(value) ? null : value);
    // psutil splits a rewritten command line without NULs at its spaces.
    check('argv', ps.pid, a.argv, b.argv, ps.cmdline, (v, t) => same(v, refusedOr(t)) ||
      (v !== null && same(v.join(' ').split(' '), t)));
    // Where the link cannot be read psutil guesses argv[0], if it is an
    // absolute path to an executable file; we give null.
    check('exe', ps.pid, a.exe, b.exe, ps.exe, (v, t) => v === (refusedOr(t) || null) ||
      (v === null && Array.isArray(ps.cmdline) && t === ps.cmdline[0]));
    check('uid', ps.pid, a.uid, b.uid, ps.uid, (v, t) => v === refusedOr(t));
    // psutil gives the number for a uid without a name.
    check('user', ps.pid, a.user, b.user, ps.username, (v, t) => v === refusedOr(t) || (v === null && t === String(a.uid)));
    if (still) check('memory', ps.pid, a.memory, b.memory, ps.memory, (v, t) => same(nullOr(v, (m) => [m.rss, m.virtual]), refusedOr(t)));
    if (still) check('threads', ps.pid, a.threads, b.threads, ps.threads, (v, t) => v === refusedOr(t));
    // A process that runs, or waits for a disk, may have slept in between;
    // a kernel thread (kthreadd's child) moves between its idle wait and an
    // interruptible one as it works, without running long enough to show.
    const kernelThread = a.pid === 2 || a.ppid === 2;
    const asleep = (s) => (kernelThread && /^(sleeping|idle)$/.test(s) ? 'asleep' : s);
    if (!/[RD]/.test(a.state) && !/^(running|disk-sleep)$/.test(ps.status)) {
      check('state', ps.pid, a.state, b.state, ps.status, (v, t) =>
        asleep(nullOr(v, (s) => STATUS[s])) === asleep(refusedOr(t)));
    }
    if (a.cpuTime && b.cpuTime && Array.isArray(ps.cpu)) {
      ['user', 'system'].forEach((kind, i) => {
        const theirs = Math.round(ps.cpu[i] * 1000);
        check(`cpuTime.${kind}`, ps.pid, 0, 0, theirs, () =>
          a.cpuTime[kind] - TICK_MS <= theirs && theirs <= b.cpuTime[kind] + TICK_MS);
      });
    } else {
      check('cpuTime', ps.pid, a.cpuTime, b.cpuTime, ps.cpu, (v, t) => v === refusedOr(t));
    }
  }
  return { counts, differences };
}

function cannotRunPsutil() {
  const r = spawnSync(PYTHON, ['-c', 'import psutil'], { encoding: 'utf8' });
  return r.status !== 0 && `${PYTHON} has no psutil (Debian: python3-psutil)`;
}

test('every field agrees with psutil on the live table', { skip: cannotRunPsutil() }, (t) => {
  const { counts, differences } = compareWithPsutil(readBoth());
  t.diagnostic(JSON.stringify(counts));
  assert.deepStrictEqual(differences, []);
  for (const field of ['argv', 'exe', 'uid', 'user', 'memory', 'threads', 'state', 'cpuTime.user']) {
    assert.ok(counts[field] && counts[field][1] > 10, `${field} compared: ${JSON.stringify(counts[field])}`);
  }
});

test('as nobody, what psutil is refused is null here', { skip: cannotRunPsutil() || cannotRunAsNobody() }, (t) => {
  const both = readBoth(65534);
  const { counts, differences } = compareWithPsutil(both);
  t.diagnostic(JSON.stringify(counts));
  assert.deepStrictEqual(differences, []);
  // root's processes: their executables are hidden from nobody.
  const hidden = both.psutil.filter((p) => p.exe === 'AccessDenied').map((p) => p.pid);
  assert.ok(hidden.length > 0);
  const after = new Map(both.after.map((p) => [p.pid, p]));
  for (const pid of hidden) if (after.has(pid)) assert.strictEqual(after.get(pid).exe, null, `${pid}`);
});
