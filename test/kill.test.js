'use strict';
// killTree on real trees of processes (test/fixtures/tree-root.js).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const torv = require('..');
const { tableModule } = require('../lib/table').internal;
const { ROOT, procState, startGroup, cannotRunAsNobody, copyForEveryone } = require('./helpers');

const TREE_ROOT = path.join(__dirname, 'fixtures', 'tree-root.js');
const SUPERVISOR = path.join(__dirname, 'fixtures', 'supervisor.js');

function alive(pid) {
  const s = procState(pid);
  return s !== null && s.state !== 'Z' && s.state !== 'X';
}

async function until(what, condition) {
  for (let i = 0; i < 500; i++) {
    if (condition()) return;
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Starts the tree in a process group of its own; resolves once every process
// of it runs, with its pids and a kill() for the group.
async function startTree(mode) {
  const root = spawn(process.execPath, [TREE_ROOT, mode || ''], { detached: true, stdio: ['ignore', 'pipe', 'inherit'] });
  const line = await new Promise((resolve, reject) => {
    root.stdout.once('data', (d) => resolve(String(d)));
    root.once('exit', () => reject(new Error('the tree\'s root ended early')));
  });
  const { a, b } = JSON.parse(line);
  let a1a2 = [];
  await until('A\'s children', () => (a1a2 = torv.childrenOf(a)).length === 2);
  return {
    root: root.pid, a, b, a1a2, all: [root.pid, a, b, ...a1a2],
    kill() {
      try { process.kill(-root.pid, 'SIGKILL'); } catch { /* already gone */ }
    },
  };
}

// Checks that `signalled` lists each process before its parent (by `table`)
// and `root` last.
function deepestFirst(signalled, root, table) {
  assert.strictEqual(signalled[signalled.length - 1], root);
  signalled.forEach((pid, i) => {
    for (const below of torv.descendantsOf(pid, table)) {
      if (signalled.includes(below)) assert.ok(signalled.indexOf(below) < i, `${below} before its ancestor ${pid}`);
    }
  });
}

// Makes the module's next tableAsync() run `between` before it resolves.
function beforeNextTable(between) {
  const native = tableModule();
  const original = native.tableAsync;
  native.tableAsync = (...args) => {
    native.tableAsync = original;
    return original.apply(native, args).then(async (packed) => {
      await between();
      return packed;
    });
  };
}

test('the whole tree, each process before its parent and pid last; nothing is left', async () => {
  const tree = await startTree();
  try {
    const table = torv.processTable();
    const signalled = await torv.killTree(tree.root);
    assert.deepStrictEqual([...signalled].sort(), [...tree.all].sort());
    deepestFirst(signalled, tree.root, table);
    await until('the tree to end', () => !tree.all.some(alive));
  } finally {
    tree.kill();
  }
});

test('a process that ends after the table was read is skipped', async () => {
  const tree = await startTree();
  try {
    beforeNextTable(async () => {
      // B ends and its parent reaps it: its id names no process any more.
      process.kill(tree.b, 'SIGKILL');
      await until('B to be reaped', () => procState(tree.b) === null);
    });
    const signalled = await torv.killTree(tree.root, 'SIGKILL');
    assert.deepStrictEqual([...signalled].sort(), tree.all.filter((p) => p !== tree.b).sort());
    await until('the tree to end', () => !tree.all.some(alive));
  } finally {
    tree.kill();
  }
});

// Processes of the process group `pgid` that have not ended (zombies are
// ended: their parent reaps them).
function groupAlive(pgid) {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).filter((name) => {
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      return Number(fields[2]) === pgid && fields[0] !== 'Z' && fields[0] !== 'X';
    } catch {
      return false;
    }
  }).map(Number);
}

// Trees that grow while they are being ended: [name, command, arguments,
// how many processes below the root make it ready]. Each runs in a process
// group of its own, which every process it starts keeps.
const GROWING = [
  ['a Node supervisor that replaces each exiting worker', process.execPath, [SUPERVISOR, '4', 'sleep', '60'], 4],
  ['a shell supervisor that replaces each exiting worker', 'sh',
    ['-c', 'w() { while :; do sleep 60; done; }; w & w & w & w & wait'], 8],
  ['a fork loop', 'sh', ['-c', 'i=0; while [ $i -lt 500 ]; do sleep 60 & i=$((i + 1)); sleep 0.01; done; wait'], 5],
  ['a tree of 31', 'sh', ['-c', 'for i in 1 2 3 4 5 6 7 8 9 10; do sh -c "sleep 60 & sleep 60 & wait" & done; wait'], 30],
];
// Runs of each tree with each signal; `TORV_KILL_RUNS=50 node --test
// test/kill.test.js` is the long run.
const RUNS = Number(process.env.TORV_KILL_RUNS) || 2;

test('a tree that grows while it is ended: nothing of it is left, the root signalled last', async (t) => {
  for (const [name, file, args, ready] of GROWING) {
    for (const signal of ['SIGTERM', 'SIGKILL']) {
      await t.test(`${name}, ${signal}`, async () => {
        for (let run = 0; run < RUNS; run++) {
          const group = startGroup(file, args);
          const root = group.child.pid;
          try {
            await until(`${name} to start`, () => torv.descendantsOf(root).length >= ready);
            const signalled = await torv.killTree(root, signal);
            assert.strictEqual(signalled[signalled.length - 1], root);
            await until(`run ${run + 1}: nothing of ${name} to be left`, () => groupAlive(root).length === 0)
              .catch((err) => {
                const left = groupAlive(root).map((pid) => ({ pid, ...procState(pid) }));
                throw new Error(`${err.message}; signalled ${signalled}; left ${JSON.stringify(left)}`);
              });
          } finally {
            group.kill();
          }
        }
      });
    }
  }
});

test('what killTree does not end: members that ignore SIGTERM live on; a process that left the tree before', async () => {
  // Stopped and continued again: they run on, not stopped.
  const ignoring = startGroup('sh', ['-c', 'trap "" TERM; sleep 60 & sleep 60 & wait']);
  const root = ignoring.child.pid;
  try {
    await until('the sleeps', () => torv.descendantsOf(root).length === 2);
    const all = [root, ...torv.descendantsOf(root)];
    assert.deepStrictEqual((await torv.killTree(root)).sort(), all.sort());
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.ok(all.every((pid) => procState(pid).state !== 'T'), 'none stopped');
    assert.deepStrictEqual((await torv.killTree(root, 'SIGKILL')).sort(), all.sort());
    await until('the tree to end', () => groupAlive(root).length === 0);
  } finally {
    ignoring.kill();
  }
  // A double fork: the sleep's parent exited before the call, so the sleep
  // is init's child, no longer of the tree.
  const left = startGroup('sh', ['-c', '(sleep 60 &); exec sleep 60']);
  try {
    await until('the orphan', () => groupAlive(left.child.pid).length === 2);
    const [orphan] = groupAlive(left.child.pid).filter((pid) => pid !== left.child.pid);
    assert.deepStrictEqual(await torv.killTree(left.child.pid, 'SIGKILL'), [left.child.pid]);
    await until('the root to end', () => !alive(left.child.pid));
    assert.ok(alive(orphan));
  } finally {
    left.kill();
  }
});

test('a failure while the tree is stopped continues it and rejects', async () => {
  const tree = await startTree();
  try {
    const native = tableModule();
    const original = native.tableAsync;
    let calls = 0;
    native.tableAsync = (...args) => {
      if (++calls === 2) {
        native.tableAsync = original;
        return Promise.reject(Object.assign(new Error('no table'), { code: 'FAKE' }));
      }
      return original(...args);
    };
    await assert.rejects(torv.killTree(tree.root, 'SIGKILL'), { code: 'FAKE' });
    for (const pid of tree.all) assert.notStrictEqual(procState(pid).state, 'T', `${pid} runs`);
  } finally {
    tree.kill();
  }
});

test('processes that cannot be signalled are named; the rest are signalled all the same', { skip: cannotRunAsNobody() }, async () => {
  // A tree of root's with one process of nobody's, killed by nobody.
  const tree = await startTree('nobody');
  const copy = copyForEveryone();
  try {
    const script = `require(${JSON.stringify(copy)}).killTree(${tree.root}).then(
      (s) => console.log(JSON.stringify({ resolved: s })),
      (e) => console.log(JSON.stringify({ code: e.code, message: e.message, failures: e.failures, signalled: e.signalled })));`;
    const r = spawnSync(process.execPath, ['-e', script], { uid: 65534, gid: 65534, encoding: 'utf8', timeout: 30000 });
    assert.strictEqual(r.status, 0, r.stderr);
    const outcome = JSON.parse(r.stdout);
    assert.strictEqual(outcome.code, 'TORV_NOT_SIGNALLED');
    assert.deepStrictEqual(outcome.signalled, [tree.b]);
    const denied = tree.all.filter((p) => p !== tree.b);
    assert.deepStrictEqual(outcome.failures.map((f) => f.pid).sort(), denied.sort());
    for (const f of outcome.failures) {
      assert.deepStrictEqual([f.errno, f.reason], [1, 'Operation not permitted']);
      assert.ok(outcome.message.includes(`${f.pid} (Operation not permitted)`), outcome.message);
    }
    await until('B to end', () => !alive(tree.b));
    for (const pid of denied) assert.ok(alive(pid), `${pid} lives`);
  } finally {
    tree.kill();
    fs.rmSync(copy, { recursive: true, force: true });
  }
});

test('signals by name, number or default; a pid not listed gives []; bad arguments and refusals reject', async () => {
  const tree = await startTree();
  try {
    // Signal 0 only checks that the signal could be sent: nothing is stopped.
    assert.strictEqual((await torv.killTree(tree.root, 0)).length, tree.all.length);
    assert.ok(tree.all.every((pid) => procState(pid).state !== 'T'));
    const signalled = await torv.killTree(tree.root, 9);
    assert.strictEqual(signalled.length, tree.all.length);
    // Ended and reaped (by this process): nothing to signal.
    await until('the root to be reaped', () => procState(tree.root) === null);
    assert.deepStrictEqual(await torv.killTree(tree.root), []);
  } finally {
    tree.kill();
  }
  // null is SIGTERM, as for process.kill.
  const child = spawn('sleep', ['60']);
  try {
    const ended = new Promise((resolve) => child.once('exit', (code, signal) => resolve(signal)));
    await new Promise((resolve) => child.once('spawn', resolve));
    assert.deepStrictEqual(await torv.killTree(child.pid, null), [child.pid]);
    assert.strictEqual(await ended, 'SIGTERM');
  } finally {
    child.kill('SIGKILL');
  }
  const unknownSignal = { name: 'TypeError', code: 'ERR_UNKNOWN_SIGNAL' };
  const cases = [
    ...['1', NaN, Infinity, undefined].map((pid) => [[pid], { name: 'TypeError' }]),
    ...['SIGFOO', 'sigterm', -1, 1.5, {}, 65, 100].map((signal) => [[0x7fffffff, signal], unknownSignal]),
    [[process.pid], { code: 'TORV_CALLER_IN_TREE' }],
  ];
  for (const [args, expected] of cases) {
    const call = torv.killTree(...args);
    assert.ok(call instanceof Promise, String(args));
    await assert.rejects(call, expected, String(args));
  }
});

// Runs `node -e script` through `command` (in sh -c: "$0" "$@"), and gives
// what it printed as JSON.
function probe(command, script, options = {}) {
  const r = spawnSync(command[0], [...command.slice(1), process.execPath, '-e', script],
    { encoding: 'utf8', timeout: 60000, ...options });
  assert.strictEqual(r.status, 0, r.stderr);
  return JSON.parse(r.stdout);
}

// A sleep of the probe's own, its outcome under `calls`, and whether it
// still runs after them.
const PROBE = (pkg, calls) => `
  const torv = require(${JSON.stringify(pkg)});
  const child = require('child_process').spawn('sleep', ['60']);
  const code = (p) => p.then((signalled) => signalled, (e) => e.code);
  child.once('spawn', async () => {
    const found = ${calls};
    await new Promise((resolve) => setTimeout(resolve, 100));
    found.childLives = child.signalCode === null;
    child.kill('SIGKILL');
    console.log(JSON.stringify(found));
  });`;

function cannotUnshare() {
  if (process.getuid() !== 0) return 'needs root for unshare';
  const r = spawnSync('unshare', ['--fork', '--pid', '--mount-proc', 'true']);
  return r.status === 0 ? false : `unshare unavailable: ${r.stderr}`;
}

test('refused in a pid namespace: the caller or its ancestor; ids of another namespace\'s /proc', { skip: cannotUnshare() }, () => {
  // sh is pid 1 and node pid 2, with the namespace's own /proc; the command
  // after node keeps sh from becoming it.
  const own = probe(['unshare', '--fork', '--pid', '--mount-proc', 'sh', '-c', '"$0" "$@"; exit $?'], PROBE(ROOT,
    '{ self: await code(torv.killTree(process.pid)), parent: await code(torv.killTree(process.ppid)), ' +
    'child: await code(torv.killTree(child.pid)), pids: [process.pid, child.pid] }'));
  assert.deepStrictEqual(own, { self: 'TORV_CALLER_IN_TREE', parent: 'TORV_CALLER_IN_TREE', child: [own.pids[1]],
    pids: [2, own.pids[1]], childLives: false });
  // node is pid 1 here, and /proc the host's.
  const host = probe(['unshare', '--fork', '--pid'], PROBE(ROOT,
    '{ child: await code(torv.killTree(child.pid, "SIGKILL")), pid: process.pid }'));
  assert.deepStrictEqual(host, { child: 'TORV_FOREIGN_PROC', pid: 1, childLives: true });
});

test('a table that cannot be read rejects: too few descriptors; a hidden process that exists', async (t) => {
  // The module is loaded first: its loading needs descriptors too.
  const few = probe(['sh', '-c', 'ulimit -n 64 && exec "$0" "$@"'], PROBE(ROOT, `{};
    torv.processTable();
    const held = [];
    try {
      for (;;) held.push(require('fs').openSync('/dev/null', 'r'));
    } catch {}
    try { torv.processTable(); } catch (e) { found.table = e.code; }
    found.tableAsync = await code(torv.processTableAsync());
    found.killTree = await code(torv.killTree(child.pid, 'SIGKILL'));
    found.snapshot = (await torv.GetProcessListSnapshotAsync()).length;
    held.forEach((fd) => require('fs').closeSync(fd))`));
  assert.deepStrictEqual(few, { table: 'TORV_TABLE_UNREADABLE', tableAsync: 'TORV_TABLE_UNREADABLE',
    killTree: 'TORV_TABLE_UNREADABLE', snapshot: 0, childLives: true });

  const why = cannotRunAsNobody();
  if (why) return t.skip(why);
  const child = spawn('sleep', ['60']);
  const copy = copyForEveryone();
  try {
    await new Promise((resolve) => child.once('spawn', resolve));
    const r = spawnSync('unshare', ['--mount', 'sh', '-c', 'mount -t proc -o hidepid=2 proc /proc && ' +
      'exec setpriv --reuid=65534 --regid=65534 --clear-groups "$0" -e "$1"', process.execPath,
    `require(${JSON.stringify(copy)}).killTree(${child.pid}).then((s) => console.log(JSON.stringify(s)),
      (e) => console.log(JSON.stringify({ code: e.code, failures: e.failures })));`], { encoding: 'utf8', timeout: 30000 });
    if (/unshare: |mount: /.test(r.stderr)) return t.skip(`no proc mount with hidepid: ${r.stderr}`);
    assert.strictEqual(r.status, 0, r.stderr);
    assert.deepStrictEqual(JSON.parse(r.stdout), { code: 'TORV_NOT_SIGNALLED',
      failures: [{ pid: child.pid, errno: 1, reason: 'Operation not permitted' }] });
    assert.ok(alive(child.pid));
  } finally {
    child.kill('SIGKILL');
    fs.rmSync(copy, { recursive: true, force: true });
  }
});

const CALLER = path.join(__dirname, 'fixtures', 'kill-caller.js');

test('however the caller ends while its tree is stopped, nothing is left stopped but what its user stopped', async (t) => {
  for (const way of ['exit', 'throw', 'SIGINT', 'SIGTERM', 'SIGKILL', 'terminate']) {
    for (const moment of ['read', 'signal']) {
      await t.test(`${way}, at its ${moment === 'read' ? 'second read' : 'third signal'}`, async () => {
        const caller = spawn(process.execPath, [CALLER, way, moment], { stdio: ['ignore', 'pipe', 'ignore'] });
        let out = '';
        caller.stdout.on('data', (d) => { out += d; });
        const ended = new Promise((resolve) => {
          caller.once('exit', resolve);
          caller.stdout.on('data', () => { if (out.includes('ended')) resolve(); });
        });
        let tree;
        try {
          await ended;
          tree = JSON.parse(out.split('\n')[0]);
          const stopped = () => groupAlive(tree.root).filter((pid) => pid !== tree.userStopped && procState(pid)?.state === 'T');
          await until(`none of ${groupAlive(tree.root)} stopped`, () => stopped().length === 0)
            .catch((err) => { throw new Error(`${err.message}: ${stopped()} are`); });
          assert.strictEqual(procState(tree.userStopped).state, 'T', 'what its user stopped stays stopped');
        } finally {
          caller.kill('SIGKILL');
          if (tree) process.kill(-tree.root, 'SIGKILL');
        }
      });
    }
  }
});

function cannotCompile() {
  return spawnSync('cc', ['--version']).status === 0 ? false : 'no C compiler (cc)';
}

test('members that never stop (vfork parents) neither hold the loop nor the call; they are named, and end', { skip: cannotCompile() }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-vfork-'));
  const program = path.join(dir, 'vfork-parent');
  const built = spawnSync('cc', ['-o', program, path.join(__dirname, 'fixtures', 'vfork-parent.c')], { encoding: 'utf8' });
  assert.strictEqual(built.status, 0, built.stderr);
  const group = startGroup('sh', ['-c', `for i in 1 2 3 4 5; do "${program}" & done; wait`]);
  const root = group.child.pid;
  try {
    let parents = [];
    await until('5 vfork parents in D', () => (parents = torv.childrenOf(root)).length === 5 &&
      parents.every((pid) => procState(pid)?.state === 'D' && torv.childrenOf(pid).length === 1));
    let last = Date.now();
    let longest = 0;
    const timer = setInterval(() => {
      longest = Math.max(longest, Date.now() - last);
      last = Date.now();
    }, 5);
    const signalled = await torv.killTree(root, 'SIGKILL').finally(() => clearInterval(timer));
    assert.deepStrictEqual([...signalled.notStopped].sort(), [...parents].sort());
    assert.strictEqual(signalled.length, 11);
    // Without a hold on the loop a 5 ms timer runs all along (the waits of a
    // second each were once on the main thread).
    assert.ok(longest < 500, `the timer waited ${longest} ms`);
    await until('the tree to end', () => groupAlive(root).length === 0);
  } finally {
    group.kill();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('what takes no signal is not reported signalled: a zombie member, kernel threads', async () => {
  // The sleep's parent became another sleep, which never reaps it.
  const group = startGroup('sh', ['-c', 'sleep 0.01 & exec sleep 60']);
  const root = group.child.pid;
  try {
    await until('the zombie', () => torv.childrenOf(root).some((pid) => procState(pid)?.state === 'Z'));
    assert.deepStrictEqual(await torv.killTree(root, 0), [root]);
    assert.deepStrictEqual(await torv.killTree(root, 'SIGKILL'), [root]);
  } finally {
    group.kill();
  }
  // kthreadd and the kernel's threads below it, where this pid namespace
  // has them.
  if (torv.processInfo(2)?.name === 'kthreadd') assert.deepStrictEqual(await torv.killTree(2, 0), []);
});
