'use strict';
// waitForExit, killTree's timeout and watchProcesses on real processes that
// are not this process's children (orphans, which pid 1 leaves as zombies
// here: a zombie has ended).
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const torv = require('..');
const wait = require('../lib/wait');
const { ROOT, procState, startGroup } = require('./helpers');

// `count` orphaned sleeps of a shell that has exited; their pids, and an
// end() that kills those still there (they were started here: their pids
// are ours to signal until each has ended, which the table confirms).
async function orphans(count, script = 'sleep 60') {
  const group = startGroup('sh', ['-c', `for i in $(seq ${count}); do ${script} </dev/null >/dev/null 2>&1 & ` +
    'echo $!; done']);
  await group.exited;
  const pids = group.output().trim().split('\n').map(Number);
  const entries = pids.map((pid) => torv.processInfo(pid));
  assert.ok(entries.every((e) => e && e.ppid !== process.pid), 'orphans, not this process\'s children');
  return {
    entries,
    end() {
      for (const e of entries) {
        const now = torv.processInfo(e.pid, { fields: ['state'] });
        if (now && now.startTime === e.startTime && now.state !== 'Z') process.kill(e.pid, 'SIGKILL');
      }
    },
  };
}

const settledWithin = (promise, ms) => Promise.race([promise.then(() => 'resolved', (err) => err),
  new Promise((resolve) => setTimeout(() => resolve('pending'), ms))]);

for (const polling of [false, true]) {
  test(`waitForExit ${polling ? 'by polling (as where pidfds are missing)' : 'by pidfd'}: an orphan, by pid and by ` +
    'its entry; the reuse rule; one not there', async (t) => {
    wait.forcePolling = polling;
    t.after(() => { wait.forcePolling = false; });
    const { entries, end } = await orphans(2);
    t.after(end);
    const [a, b] = entries;
    const byPid = torv.waitForExit(a.pid);
    const byEntry = torv.waitForExit(b);
    assert.strictEqual(await settledWithin(Promise.race([byPid, byEntry]), 100), 'pending');
    process.kill(a.pid, 'SIGKILL');
    assert.strictEqual(await settledWithin(byPid, 1000), 'resolved');
    assert.strictEqual(await settledWithin(byEntry, 50), 'pending');
    process.kill(b.pid, 'SIGKILL');
    assert.strictEqual(await settledWithin(byEntry, 1000), 'resolved');
    // Now zombies: ended, at once.
    assert.strictEqual(procState(b.pid).state, 'Z');
    assert.strictEqual(await settledWithin(torv.waitForExit(b), 100), 'resolved');
    // A live process under another start time: that one has ended.
    assert.strictEqual(await settledWithin(torv.waitForExit({ pid: process.pid, startTime: 1 }), 100), 'resolved');
    assert.strictEqual(await settledWithin(torv.waitForExit(0x7ffffffe), 100), 'resolved');
  });
}

test('waitForExit: the timeout and the abort reject, as Node\'s own; nothing is left waiting', async () => {
  for (const polling of [false, true]) {
    wait.forcePolling = polling;
    try {
      await assert.rejects(torv.waitForExit(process.pid, { timeout: 30 }), { code: 'TORV_TIMEOUT', pid: process.pid });
      const controller = new AbortController();
      const waiting = torv.waitForExit(process.pid, { signal: controller.signal });
      controller.abort('enough');
      await assert.rejects(waiting, { name: 'AbortError', code: 'ABORT_ERR', cause: 'enough' });
      await assert.rejects(torv.waitForExit(process.pid, { signal: AbortSignal.abort() }), { name: 'AbortError' });
    } finally {
      wait.forcePolling = false;
    }
  }
  for (const bad of [[undefined], ['1'], [{ pid: 1, startTime: 'x' }], [1, { timeout: '5' }], [1, { signal: {} }], [1, 5]]) {
    await assert.rejects(torv.waitForExit(...bad), { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE' }, JSON.stringify(bad));
  }
  await assert.rejects(torv.waitForExit(1, { timeout: -1 }), { name: 'RangeError', code: 'ERR_OUT_OF_RANGE' });
});

test('waitForExit keeps the event loop alive while pending, and holds nothing once settled', async (t) => {
  const { entries, end } = await orphans(1);
  t.after(end);
  // A program whose only work is the wait: it exits once the wait is over
  // (the timeout's or the process's end), not before.
  const script = `const torv = require(${JSON.stringify(ROOT)});
    torv.waitForExit(${entries[0].pid}).then(() => console.log('ended'));
    torv.waitForExit(process.pid, { timeout: 20 }).catch((err) => console.log(err.code));`;
  const child = spawn(process.execPath, ['-e', script], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  const exited = new Promise((resolve) => child.once('close', resolve));
  assert.strictEqual(await settledWithin(exited, 500), 'pending');
  assert.strictEqual(out, 'TORV_TIMEOUT\n');
  process.kill(entries[0].pid, 'SIGKILL');
  assert.strictEqual(await settledWithin(exited, 2000), 'resolved');
  assert.strictEqual(out, 'TORV_TIMEOUT\nended\n');
});

test('a worker ended while its waits are pending gives their descriptors back', async (t) => {
  const { Worker } = require('node:worker_threads');
  const { entries, end } = await orphans(1);
  t.after(end);
  const fds = () => require('node:fs').readdirSync('/proc/self/fd').length;
  const before = fds();
  for (let i = 0; i < 3; i++) {
    const worker = new Worker(`const torv = require(${JSON.stringify(ROOT)});
      for (let i = 0; i < 20; i++) torv.waitForExit(${entries[0].pid});
      require('node:worker_threads').parentPort.postMessage('waiting');`, { eval: true });
    await new Promise((resolve) => worker.once('message', resolve));
    await worker.terminate();
  }
  assert.ok(fds() <= before + 2, `${before} descriptors before, ${fds()} after`);
});

test('killTree(pid, \'SIGTERM\', { timeout }) ends a tree that ignores SIGTERM: SIGKILL after the timeout', async (t) => {
  const ignoring = 'trap "" TERM; ';
  const group = startGroup('sh', ['-c', `${ignoring} sh -c '${ignoring} sleep 60 & sleep 60' & sleep 60 & echo up; wait`]);
  t.after(() => group.kill());
  await group.waitFor(/up/);
  let members = [];
  for (let i = 0; i < 100 && members.length < 4; i++) {
    await new Promise((resolve) => setTimeout(resolve, 10));
    members = torv.descendantsOf(group.child.pid);
  }
  const started = Date.now();
  const signalled = await torv.killTree(group.child.pid, 'SIGTERM', { timeout: 300 });
  const took = Date.now() - started;
  assert.deepStrictEqual(signalled.slice().sort(), [group.child.pid, ...members].sort());
  assert.ok(took >= 300, `resolved after ${took} ms`);
  for (const pid of signalled) {
    const s = procState(pid);
    assert.ok(s === null || s.state === 'Z', `${pid} is left (${s && s.state})`);
  }
  await assert.rejects(torv.killTree(group.child.pid, 'SIGTERM', { timeout: 'soon' }), TypeError);
});

test('killTree with a timeout: a tree that SIGTERM ends resolves as soon as it has', async (t) => {
  const group = startGroup('sh', ['-c', 'sleep 60 & echo up; wait']);
  t.after(() => group.kill());
  await group.waitFor(/up/);
  const started = Date.now();
  const signalled = await torv.killTree(group.child.pid, 'SIGTERM', { timeout: 5000 });
  assert.strictEqual(signalled.length, 2);
  assert.ok(Date.now() - started < 2500, `took ${Date.now() - started} ms`);
});

test('watchProcesses: a start and an exit of a process, with the fields asked for; a zombie has exited', async (t) => {
  const watcher = torv.watchProcesses({ interval: 100, fields: ['argv'] });
  t.after(() => watcher.close());
  const events = [];
  const marker = `torv-watch-${process.pid}`;
  watcher.on('start', (e) => { if (e.argv && e.argv.includes(marker)) events.push(['start', e]); });
  watcher.on('exit', (e) => { if (e.argv && e.argv.includes(marker)) events.push(['exit', e]); });
  watcher.on('error', (err) => events.push(['error', err]));
  await new Promise((resolve) => setTimeout(resolve, 250));
  // An orphan that becomes a zombie when killed: pid 1 does not reap it.
  const { entries, end } = await orphans(1, `sh -c 'sleep 60; : ${marker}' ${marker}`);
  t.after(end);
  const until = async (n) => {
    for (let i = 0; i < 100 && events.length < n; i++) await new Promise((resolve) => setTimeout(resolve, 10));
  };
  await until(1);
  process.kill(entries[0].pid, 'SIGKILL');
  await until(2);
  assert.deepStrictEqual(events.map(([kind, e]) => [kind, e.pid, e.startTime]),
    [['start', entries[0].pid, entries[0].startTime], ['exit', entries[0].pid, entries[0].startTime]]);
  assert.strictEqual('state' in events[0][1], false, 'only the fields asked for');
  watcher.close();
  assert.throws(() => torv.watchProcesses({ interval: 0 }), { name: 'RangeError', code: 'ERR_OUT_OF_RANGE' });
});

test('waitForExit where pidfds run out (too few descriptors): the waits beyond them poll', async (t) => {
  const { entries, end } = await orphans(40);
  t.after(end);
  // Its own entry read first; then the orphans' waits take what descriptors
  // are left, and the rest, its own among them, poll.
  const script = `const torv = require(${JSON.stringify(ROOT)});
    const me = torv.processInfo(process.pid);
    Promise.all(${JSON.stringify(entries)}.map((e) => torv.waitForExit(e))).then(() => console.log('all ended'));
    try { require('node:fs').openSync('/dev/null'); } catch (err) { console.log(err.code); }
    torv.waitForExit(me, { timeout: 300 }).catch((err) => console.log(err.code));`;
  // A hard limit, which Node cannot raise: some pidfds, then EMFILE.
  const child = spawn('sh', ['-c', `ulimit -n 48 && exec "$0" -e "$1"`, process.execPath, script],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  const exited = new Promise((resolve) => child.once('close', resolve));
  assert.strictEqual(await settledWithin(exited, 500), 'pending', out + err);
  const lines = out.trim().split('\n');
  assert.deepStrictEqual(lines, ['EMFILE', 'TORV_TIMEOUT'], 'every descriptor taken, and its own wait pending');
  end();
  assert.strictEqual(await settledWithin(exited, 2000), 'resolved');
  assert.deepStrictEqual(out.trim().split('\n').slice(1), ['TORV_TIMEOUT', 'all ended']);
});
