'use strict';
// What is measured, and with how many rounds. Each phase's result goes into
// results.json under its key: per size in that size's entry, otherwise at
// the top level; report.js has a section for each. A phase gets
// { quick, extra, table, grower, contenders } (grower: the pid of the
// process whose children the extra processes are, null at rest;
// contenders: the loaded groups of contenders.js).
const childProcess = require('child_process');
const path = require('path');
const { root, proclist } = require('./common');
const { withArgument } = require('./contenders');
const processTable = require('./process-table');
const timing = require('./timing');

const numeric = (a, b) => a - b;

// The kernel cuts a process's name (comm) to 15 characters; one of the
// names may be cut, the other whole.
const COMM_LENGTH = 15;
function sameName(a, b) {
  return a === b || (a.length === COMM_LENGTH && b.startsWith(a)) || (b.length === COMM_LENGTH && a.startsWith(b));
}

// processTable() and ps-list's psList() on the same machine: `before` and
// `after` are our tables on either side of ps-list's, `theirs`. A process
// in both of ours (same pid and start time) lived through ps-list's call,
// which must list it, with its parent and its name where both give one and
// ours did not change meanwhile (an exec renames a process). The names
// differ by design where ps-list names a process after its executable
// (`path`) and the process named itself otherwise (process.title, or a
// script run by its interpreter): counted, as kernel threads are, whose
// names (children of kthreadd, pid 2) say what work they do at the moment.
function compareWithPsList(before, theirs, after) {
  const afterByPid = new Map(after.map((p) => [p.pid, p]));
  const theirsByPid = new Map(theirs.map((p) => [p.pid, p]));
  const stable = before.filter((p) => afterByPid.has(p.pid) && afterByPid.get(p.pid).startTime === p.startTime);
  const ours = new Set(before.concat(after).map((p) => p.pid));
  const result = {
    stable: stable.length,
    missing: stable.filter((p) => !theirsByPid.has(p.pid)).map((p) => p.pid),
    // ps-list's own ps is a child of this process; others came and went
    // during its call.
    onlyTheirs: theirs.filter((p) => !ours.has(p.pid) && p.ppid !== process.pid).length,
    parentsDiffer: [],
    namesCompared: 0,
    namesDiffer: [],
    namedAfterExecutable: 0,
    kernelNamesDiffer: 0
  };
  stable.forEach((p) => {
    const t = theirsByPid.get(p.pid);
    const later = afterByPid.get(p.pid);
    if (!t) return;
    if (later.ppid === p.ppid && t.ppid !== p.ppid) result.parentsDiffer.push(p.pid);
    if (!p.name || !t.name || later.name !== p.name) return;
    result.namesCompared++;
    if (sameName(p.name, t.name)) return;
    if (t.path && t.name === path.basename(t.path)) result.namedAfterExecutable++;
    else if (p.ppid === 2) result.kernelNamesDiffer++;
    else result.namesDiffer.push({ pid: p.pid, ours: p.name, theirs: t.name });
  });
  return result;
}

// Rounds and batches for timing.compareInProcess; a smoke run's are too few
// to mean anything.
function inProcessPlan(q, minRounds, maxRounds, budgetMs) {
  return { batchMs: q ? 5 : 20, maxBatch: 200, minRounds: q ? 2 : minRounds, maxRounds: q ? 2 : maxRounds, budgetMs: q ? 0 : budgetMs };
}

const psNamesArgs = ['-e', '-o', 'comm=,pid=,ppid='];

// At every table size, in this order.
const PER_SIZE = [
  {
    key: 'snapshot',
    async run({ quick: q, contenders }) {
      // Three comparisons: the add-on and processTable against the floor
      // alone, in tight alternation; then the add-on against the
      // alternatives, whose child processes and garbage would otherwise blur
      // a difference of a few per cent; then processTable against ps-list,
      // which gives names too.
      const all = contenders.snapshot;
      const native = await timing.compareInProcess(all.filter((c) => c.native), inProcessPlan(q, 15, 61, 30000));
      const others = await timing.compareInProcess(all.filter((c) => !c.native || c.key === 'addon'),
        inProcessPlan(q, 9, 41, 45000));
      const withTable = await timing.compareInProcess(all.filter((c) => c.key === 'table' || c.key === 'psList'),
        inProcessPlan(q, 9, 41, 20000));
      const snapshot = Object.assign({}, others, native);
      snapshot.addonWithOthers = others.addon;
      snapshot.psListVsTable = withTable.psList;
      snapshot.tableWithPsList = withTable.table;
      return snapshot;
    }
  },
  {
    // Whether processTable and ps-list list the same processes: the check
    // that makes their times comparable. The run stops if they disagree.
    key: 'psListCheck',
    async run({ contenders, grower }) {
      const table = contenders.snapshot.find((c) => c.key === 'table').fn;
      const psList = contenders.snapshot.find((c) => c.key === 'psList').fn;
      const before = table();
      const theirs = await psList();
      const after = table();
      const check = compareWithPsList(before, theirs, after);
      const growerMissing = grower === null ? 0 : before.filter((p) => p.ppid === grower && check.missing.includes(p.pid)).length;
      if (check.missing.length > 0 || check.parentsDiffer.length > 0 || check.namesDiffer.length > 0 || growerMissing > 0) {
        throw new Error('processTable and ps-list disagree: ' + JSON.stringify(check));
      }
      return check;
    }
  },
  {
    // The table with fields against the plain one; ps-list against the
    // table with its fields, the two alone.
    key: 'fields',
    async run({ quick: q, contenders }) {
      const f = contenders.fields;
      const pair = (a, b) => timing.compareInProcess(f.filter((c) => c.key === a || c.key === b),
        inProcessPlan(q, 9, 41, 20000));
      const own = await timing.compareInProcess(['plain', 'statLine', 'memory', 'all'].map((k) => f.find((c) => c.key === k)),
        inProcessPlan(q, 9, 41, 20000));
      return Object.assign(own, await pair('psListFields', 'psList'), await pair('fieldsFloor', 'allVsFloor'),
        await pair('psListFieldsAsync', 'psListVsAsync'));
    }
  },
  {
    // One process's CPU time and memory, this process's, against pidusage:
    // what neither walks, so at rest and at 2000 extra processes alone.
    key: 'processInfo',
    async run({ quick: q, extra, contenders }) {
      if (extra !== 0 && extra !== 2000) return null;
      return timing.compareInProcess(withArgument(contenders.info, process.pid), inProcessPlan(q, 9, 41, 15000));
    }
  },
  {
    // The async calls against their synchronous ones while another process
    // keeps one processor busy, at rest and at 2000 extra processes.
    key: 'asyncBusy',
    async run({ quick: q, extra, contenders }) {
      if (extra !== 0 && extra !== 2000) return null;
      const spinner = childProcess.spawn('/bin/sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' });
      try {
        return await timing.compareInProcess(contenders.async, inProcessPlan(q, 9, 41, 30000));
      } finally {
        spinner.kill('SIGKILL');
      }
    }
  },
  {
    key: 'commands',
    run({ quick: q, extra }) {
      // launcher: proclist through bin/proclist, its Node launcher, as npm's
      // command shim runs it on Windows (on Linux an install puts the program
      // itself in the launcher's place).
      const launcher = `"${process.execPath}" "${path.join(root, 'bin', 'proclist')}"`;
      return timing.compareCommands({ proclist, ps: 'ps ' + psNamesArgs.join(' '), true: '/bin/true', launcher },
        { rounds: q ? 2 : 6, runs: q ? 3 : (extra >= 8000 ? 8 : extra >= 2000 ? 15 : 30), warmup: q ? 1 : 3 });
    }
  },
  {
    // The async calls awaited in sequence against the same tables read on
    // this thread: what the hops to the pool and back cost, less what the
    // pool's threads save by sharing the walk.
    key: 'asyncSnapshot',
    run({ quick: q, contenders }) {
      return timing.compareInProcess(contenders.async, inProcessPlan(q, 9, 41, 30000));
    }
  },
  {
    // How long the event loop waits while async calls run back to back,
    // against the synchronous call, which holds it for the whole walk.
    key: 'eventLoop',
    run({ quick: q, contenders }) {
      const byKey = (k) => contenders.async.find((c) => c.key === k);
      return timing.compareEventLoopDelay([byKey('async'), byKey('tableAsync')], byKey('sync'), {
        rounds: q ? 2 : 7, busyMs: q ? 100 : 1000, idleMs: q ? 50 : 500, warmUpMs: q ? 100 : 1000,
        resolutionMs: 1, batchMs: 20, maxBatch: 200
      });
    }
  },
  {
    // descendantsOf against pidtree for the grower, whose descendants are
    // the extra processes; none at rest, so nothing to ask there.
    key: 'descendants',
    async run({ quick: q, contenders, grower }) {
      if (grower === null) return null;
      const group = withArgument(contenders.descendants, grower);
      // Both must find the same processes, or the times compare nothing.
      const ours = group[0].fn().slice().sort(numeric);
      const theirs = (await group[1].fn()).map(Number).sort(numeric);
      if (ours.length === 0 || ours.join() !== theirs.join()) {
        throw new Error('descendantsOf(' + grower + ') and pidtree(' + grower + ') disagree: ' + ours.length +
          ' and ' + theirs.length + ' pids, first ' + ours.slice(0, 5) + ' and ' + theirs.slice(0, 5));
      }
      const result = await timing.compareInProcess(group, inProcessPlan(q, 9, 41, 20000));
      result.found = ours.length;
      return result;
    }
  },
  {
    // descendantsOf's walk alone, over a snapshot taken beforehand.
    key: 'descendantsInList',
    async run({ quick: q, contenders }) {
      const list = require(root).GetProcessListSnapshot();
      const result = await timing.compareInProcess(withArgument(contenders.inList, list), inProcessPlan(q, 9, 15, 5000));
      result.found = contenders.inList[0].fn(list).length;
      return result;
    }
  }
];

// Once, at the last size (the largest in the usual order), after PER_SIZE.
const AT_LAST_SIZE = [
  {
    key: 'memory',
    run({ table }) {
      const load = 'require(' + JSON.stringify(root) + ')';
      return {
        proclistKiB: timing.maxRssKiB(proclist, []),
        psKiB: timing.maxRssKiB('ps', psNamesArgs),
        nodeLoadedKiB: timing.maxRssKiB(process.execPath, ['-e', load]),
        nodeSnapshotKiB: timing.maxRssKiB(process.execPath, ['-e', load + '.GetProcessListSnapshot()']),
        table
      };
    }
  }
];

// The tree that killTree and tree-kill end, once per call.
const TREE = { children: 10, grandchildren: 2, maxSeconds: 10 };

// Once, with the table back at rest.
const AT_END = [
  {
    // killTree against tree-kill, each on a fresh tree per call; both must
    // leave none of it alive (its reaper counts what died), and killTree
    // must say it signalled all of it.
    key: 'killTree',
    async run({ quick: q, contenders }) {
      const killers = contenders.kill.map((c) => ({ ...c, fn: (tree) => c.fn(tree.pid) }));
      const result = await timing.compareOnFreshSubjects(killers, {
        rounds: q ? 2 : 15,
        prepare: () => processTable.startTree(TREE.children, TREE.grandchildren, TREE.maxSeconds),
        finish: async (tree, signalled, c) => {
          const left = await tree.left;
          if (left > 0) throw new Error(c.label + ' left ' + left + ' of ' + tree.pids.length + ' processes of the tree alive');
          if (signalled && signalled.slice().sort(numeric).join() !== tree.pids.slice().sort(numeric).join()) {
            throw new Error(c.label + ' signalled ' + signalled.length + ' of ' + tree.pids.length + ' processes: ' + signalled);
          }
        }
      });
      Object.assign(result, TREE, { processes: 1 + TREE.children * (1 + TREE.grandchildren) });
      return result;
    }
  },
  {
    // What the async calls keep: memory over many calls, and the threads
    // that fresh instances of the package add.
    key: 'asyncFootprint',
    run({ quick: q }) {
      return timing.asyncFootprint({ calls: q ? 500 : 10000, instances: q ? 5 : 40 });
    }
  },
  {
    key: 'affinity',
    run({ quick: q }) {
      return timing.timeAffinityMask({ rounds: q ? 2 : 9, calls: q ? 1000 : 100000 });
    }
  }
];

module.exports = { PER_SIZE, AT_LAST_SIZE, AT_END };
