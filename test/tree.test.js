'use strict';
// The process-tree helpers against a plain reference over the same list, on
// a real tree of child processes and on lists made to be awkward.
const test = require('node:test');
const assert = require('node:assert');
const { spawn } = require('node:child_process');
const torv = require('..');
const { LIST, failingTreeCases } = require('./fixtures/tree-cases');

const HELPERS = ['parentOf', 'childrenOf', 'descendantsOf', 'ancestorsOf'];

// The reference: the obvious, quadratic reading of the definitions.
const reference = {
  parentOf(pid, list) {
    for (let i = 0; i < list.length; i += 2) if (list[i] === pid) return list[i + 1];
    return undefined;
  },
  childrenOf(pid, list) {
    const out = [];
    for (let i = 0; i < list.length; i += 2) {
      if (list[i + 1] === pid && list[i] !== pid && !out.includes(list[i])) out.push(list[i]);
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

test('fixed lists: a cycle, a missing parent, pid 0 and a pid listed twice', () => {
  assert.deepStrictEqual(failingTreeCases(torv), []);
  agreesWithReference(LIST, [0, 1, 2, 5, 7, 8, 9, 10, 42, 99]);
  // A typed array serves as well as an array.
  assert.deepStrictEqual(torv.descendantsOf(1, new Uint32Array(LIST)), [2, 3, 4, 6, 5, 10]);
});

test('bad arguments are TypeErrors', () => {
  for (const name of HELPERS) {
    assert.throws(() => torv[name]('1', []), TypeError, name);
    assert.throws(() => torv[name](1, 'not a list'), TypeError, name);
  }
});

test('a real tree: this process, two children and three grandchildren', async () => {
  // Each child shell starts sleepers, prints their pids and waits.
  const script = 'sleep 60 & a=$!; sleep 60 & b=$!; echo "$$ $a $b"; wait';
  // Each in a process group of its own, so that the sleepers end with it.
  const children = [script, 'sleep 60 & echo "$$ $!"; wait'].map((s) => spawn('sh', ['-c', s], { detached: true }));
  try {
    const lines = await Promise.all(children.map((c) => new Promise((resolve) => c.stdout.once('data', (d) => resolve(d.toString())))));
    const [first, second] = lines.map((l) => l.trim().split(' ').map(Number));
    const list = torv.GetProcessListSnapshot();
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
    // Without a list each helper takes a snapshot of its own.
    assert.deepStrictEqual(torv.childrenOf(second[0]), [second[1]]);
  } finally {
    for (const c of children) process.kill(-c.pid, 'SIGKILL');
  }
});
