'use strict';
// The process-tree helpers against a plain reference over the same list, on
// a real tree of child processes and on lists made to be awkward, as flat
// pairs and as process tables.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const torv = require('..');
const { LIST, EXPLORER, failingTreeCases } = require('./fixtures/tree-cases');

const HELPERS = ['parentOf', 'childrenOf', 'descendantsOf', 'ancestorsOf'];

// The reference: the obvious, quadratic reading of the definitions. A list of
// objects is a table, where a process that started before the holder of its
// parent id is not that one's child.
const reference = {
  entries(list) {
    if (list.length > 0 && typeof list[0] === 'object') return Array.from(list);
    const out = [];
    for (let i = 0; i + 1 < list.length; i += 2) out.push({ pid: list[i], ppid: list[i + 1], startTime: NaN });
    return out;
  },
  startOf(pid, entries) {
    const e = entries.find((p) => p.pid === pid);
    return e ? e.startTime : NaN;
  },
  parentOf(pid, list) {
    const entries = reference.entries(list);
    const e = entries.find((p) => p.pid === pid);
    if (!e || reference.startOf(e.ppid, entries) > e.startTime) return undefined;
    return e.ppid;
  },
  childrenOf(pid, list) {
    const entries = reference.entries(list);
    const start = reference.startOf(pid, entries);
    const out = [];
    for (const e of entries) {
      if (e.ppid === pid && e.pid !== pid && !(e.startTime < start) && !out.includes(e.pid)) out.push(e.pid);
    }
    return out;
  },
  descendantsOf(pid, list) {
    const out = [];
    for (let level = [pid]; level.length > 0;) {
      const next = [];
      for (const p of level) {
        for (const c of reference.childrenOf(p, list)) {
          if (c !== pid && !out.includes(c)) out.push(c), next.push(c);
        }
      }
      level = next;
    }
    return out;
  },
  ancestorsOf(pid, list) {
    const out = [];
    for (let p = reference.parentOf(pid, list); p !== undefined && p !== pid && !out.includes(p);
      p = reference.parentOf(p, list)) out.push(p);
    return out;
  },
};

function agreesWithReference(list, pids) {
  for (const name of HELPERS) {
    for (const pid of pids) {
      assert.deepStrictEqual(torv[name](pid, list), reference[name](pid, list), `${name}(${pid})`);
    }
  }
}

test('fixed lists: a cycle, a missing parent, pid 0, a pid listed twice, and the explorer case', () => {
  assert.deepStrictEqual(failingTreeCases(torv), []);
  agreesWithReference(LIST, [0, 1, 2, 5, 7, 8, 9, 10, 42, 99]);
  agreesWithReference(EXPLORER, [0, 4, 640, 700, 2000, 5120, 9000, 42]);
  // A typed array serves as well as an array, an array-like object too.
  assert.deepStrictEqual(torv.descendantsOf(1, new Uint32Array(LIST)), [2, 3, 4, 6, 5, 10]);
  assert.deepStrictEqual(torv.childrenOf(1, { length: 4, 0: 5, 1: 1, 2: 6, 3: 1 }), [5, 6]);
});

test('random lists and tables agree with the reference', () => {
  let seed = 12345;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  for (let round = 0; round < 60; round++) {
    const pids = [];
    for (let p = 1; p <= 40; p++) if (random(3) > 0) pids.push(p);
    // Parents among the pids, now and then one not listed; start times from
    // a few values, so that ties are common.
    const table = pids.map((pid) => ({ pid, ppid: random(10) === 0 ? 99 : pids[random(pids.length)], startTime: random(6) }));
    const flat = [];
    for (const p of table) flat.push(p.pid, p.ppid);
    // Pairs may list a pid twice.
    flat.push(pids[0], pids[random(pids.length)]);
    const asked = pids.concat([0, 99, 1000]);
    agreesWithReference(table, asked);
    agreesWithReference(flat, asked);
  }
});

test('bad arguments are TypeErrors, and no list makes a helper run on without end', () => {
  const badLists = [null, 'not a list', 5, {}, { length: Infinity }, { length: -1 }, { length: 1.5 }, { length: NaN },
    { length: '3' }, { length: 2 ** 53 }, [{ pid: 1 }], [{ pid: 1, ppid: 0, startTime: 0 }, 5], [{ pid: '1', ppid: 0 }]];
  const badPids = ['1', NaN, Infinity, -Infinity, undefined, null, {}];
  for (const name of HELPERS) {
    // Node's code and form for an argument of the wrong kind.
    const bad = { name: 'TypeError', code: 'ERR_INVALID_ARG_TYPE', message: /^torv_native: The "(list|pid)[^"]*" argument must be / };
    for (const list of badLists) assert.throws(() => torv[name](1, list), bad, `${name}(1, ${JSON.stringify(list)})`);
    for (const pid of badPids) assert.throws(() => torv[name](pid, []), bad, `${name}(${String(pid)})`);
    // An empty array-like object is a list.
    assert.deepStrictEqual(torv[name](1, { length: 0 }), name === 'parentOf' ? undefined : []);
  }
});

test('a start time that is not a number keeps every edge', () => {
  const table = [{ pid: 1, ppid: 0, startTime: 5 }, { pid: 2, ppid: 1 }, { pid: 3, ppid: 2, startTime: null }];
  assert.deepStrictEqual(torv.descendantsOf(1, table), [2, 3]);
  assert.deepStrictEqual(torv.ancestorsOf(3, table), [2, 1, 0]);
});

test('a real tree: this process, two children and three grandchildren', async () => {
  // Each child shell starts sleepers, prints their pids and waits.
  const script = 'sleep 60 & a=$!; sleep 60 & b=$!; echo "$$ $a $b"; wait';
  // Each in a process group of its own, so that the sleepers end with it.
  const children = [script, 'sleep 60 & echo "$$ $!"; wait'].map((s) => spawn('sh', ['-c', s], { detached: true }));
  try {
    const lines = await Promise.all(children.map((c) => new Promise((resolve) => c.stdout.once('data', (d) => resolve(d.toString())))));
    const [first, second] = lines.map((l) => l.trim().split(' ').map(Number));
    for (const list of [torv.GetProcessListSnapshot(), torv.processTable()]) {
      const mine = torv.descendantsOf(process.pid, list);
      for (const pid of first.concat(second)) assert.ok(mine.includes(pid), `${pid} among ${mine}`);
      assert.deepStrictEqual(torv.childrenOf(first[0], list), first.slice(1));
      assert.deepStrictEqual(torv.ancestorsOf(first[1], list).slice(0, 2), [first[0], process.pid]);
      assert.strictEqual(torv.parentOf(process.pid, list), process.ppid);
      // Each after its own parent.
      for (const pid of mine) {
        const parent = torv.parentOf(pid, list);
        if (parent !== process.pid) assert.ok(mine.indexOf(parent) < mine.indexOf(pid), `${parent} before ${pid}`);
      }
      agreesWithReference(list, [process.pid, first[0], first[1], second[0], 1]);
    }
    // Without a list each helper takes a table of its own.
    assert.deepStrictEqual(torv.childrenOf(second[0]), [second[1]]);
    assert.deepStrictEqual(torv.descendantsOf(first[0]), first.slice(1));
  } finally {
    for (const c of children) process.kill(-c.pid, 'SIGKILL');
  }
});
