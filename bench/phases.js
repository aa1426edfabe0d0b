'use strict';
// What is measured, and with how many rounds. Each phase's result goes into
// results.json under its key: per size in that size's entry, otherwise at
// the top level; report.js has a section for each. A phase gets
// { quick, extra, table, grower, contenders } (grower: the pid of the
// process whose children the extra processes are, null at rest;
// contenders: the loaded groups of contenders.js).
const path = require('path');
const { root, proclist } = require('./common');
const { withArgument } = require('./contenders');
const timing = require('./timing');

const numeric = (a, b) => a - b;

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
      // Two comparisons: the add-on against the floor alone, in tight
      // alternation; then the add-on against the alternatives, whose child
      // processes and garbage would otherwise blur a difference of a few per
      // cent.
      const all = contenders.snapshot;
      const native = await timing.compareInProcess(all.filter((c) => c.native), inProcessPlan(q, 15, 61, 30000));
      const others = await timing.compareInProcess(all.filter((c) => !c.native || c.key === 'addon'), inProcessPlan(q, 9, 41, 45000));
      const snapshot = Object.assign({}, others, native);
      snapshot.addonWithOthers = others.addon;
      return snapshot;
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
    // await GetProcessListSnapshotAsync() in sequence against the call on
    // this thread: what the worker's messages and the copy back cost.
    key: 'asyncSnapshot',
    run({ quick: q, contenders }) {
      return timing.compareInProcess(contenders.async, inProcessPlan(q, 9, 41, 20000));
    }
  },
  {
    // How long the event loop waits while async snapshots run back to back,
    // against the synchronous call, which holds it for the whole walk.
    key: 'eventLoop',
    run({ quick: q, contenders }) {
      const [sync, async] = contenders.async;
      return timing.compareEventLoopDelay(async, sync, {
        rounds: q ? 2 : 7, busyMs: q ? 100 : 1000, idleMs: q ? 50 : 500, resolutionMs: 1, batchMs: 20, maxBatch: 200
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

// Once, with the table back at rest.
const AT_END = [
  {
    key: 'affinity',
    run({ quick: q }) {
      return timing.timeAffinityMask({ rounds: q ? 2 : 9, calls: q ? 1000 : 100000 });
    }
  }
];

module.exports = { PER_SIZE, AT_LAST_SIZE, AT_END };
