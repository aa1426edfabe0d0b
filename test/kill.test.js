'use strict';
// killTree on real trees of processes (test/fixtures/tree-root.js).
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const torv = require('..');
const { tableModule } = require('../lib/table');
const { procState } = require('./helpers');

const ROOT = path.join(__dirname, '..');
const TREE_ROOT = path.join(__dirname, 'fixtures', 'tree-root.js');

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
  native.tableAsync = () => {
    native.tableAsync = original;
    return original().then(async (packed) => {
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

test('a child started during the call is caught by the second look', async () => {
  const tree = await startTree('respawn');
  try {
    // The second look waits until the root has replaced B, which the first
    // pass ended.
    let replacement;
    const native = tableModule();
    const original = native.tableAsync;
    let calls = 0;
    native.tableAsync = () => {
      if (++calls === 2) native.tableAsync = original;
      if (calls === 1) return original();
      return until('B\'s replacement', () => {
        replacement = torv.childrenOf(tree.root).find((p) => p !== tree.a && p !== tree.b);
        return replacement !== undefined;
      }).then(original);
    };
    const signalled = await torv.killTree(tree.root);
    assert.ok(signalled.includes(replacement), `${replacement} among ${signalled}`);
    assert.strictEqual(signalled[signalled.length - 1], tree.root);
    await until('the tree to end', () => !tree.all.concat(replacement).some(alive));
  } finally {
    tree.kill();
  }
});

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

test('signals by name or number; a pid not listed gives []; bad arguments throw TypeErrors', async () => {
  const tree = await startTree();
  try {
    const signalled = await torv.killTree(tree.root, 9);
    assert.strictEqual(signalled.length, tree.all.length);
    // Ended and reaped (by this process): nothing to signal.
    await until('the root to be reaped', () => procState(tree.root) === null);
    assert.deepStrictEqual(await torv.killTree(tree.root), []);
  } finally {
    tree.kill();
  }
  // Signal 0 only checks that the signal could be sent.
  assert.strictEqual((await torv.killTree(process.pid, 0)).pop(), process.pid);
  for (const pid of ['1', NaN, Infinity, undefined]) assert.throws(() => torv.killTree(pid), TypeError, String(pid));
  for (const signal of ['SIGFOO', 'sigterm', -1, 1.5, null, {}]) {
    assert.throws(() => torv.killTree(process.pid, signal), { name: 'TypeError', code: 'ERR_UNKNOWN_SIGNAL' }, String(signal));
  }
});
