'use strict';
// What is measured, and with how many rounds. Each phase's result goes into
// results.json under its key: per size in that size's entry, otherwise at
// the top level; report.js has a section for each. A phase gets
// { quick, extra, table, contenders } (contenders: the loaded groups of
// contenders.js).
const { root, proclist } = require('./common');
const timing = require('./timing');

const psNamesArgs = ['-e', '-o', 'comm=,pid=,ppid='];

// At every table size, in this order.
const PER_SIZE = [
  {
    key: 'snapshot',
    async run({ quick: q, contenders }) {
      const plan = (minRounds, maxRounds, budgetMs) => ({
        batchMs: q ? 5 : 20, maxBatch: 200, minRounds: q ? 2 : minRounds, maxRounds: q ? 2 : maxRounds, budgetMs: q ? 0 : budgetMs
      });
      // Two comparisons: the add-on against the floor alone, in tight
      // alternation; then the add-on against the alternatives, whose child
      // processes and garbage would otherwise blur a difference of a few per
      // cent.
      const all = contenders.snapshot;
      const native = await timing.compareInProcess(all.filter((c) => c.native), plan(15, 61, 30000));
      const others = await timing.compareInProcess(all.filter((c) => !c.native || c.key === 'addon'), plan(9, 41, 45000));
      const snapshot = Object.assign({}, others, native);
      snapshot.addonWithOthers = others.addon;
      return snapshot;
    }
  },
  {
    key: 'commands',
    run({ quick: q, extra }) {
      return timing.compareCommands({ proclist, ps: 'ps ' + psNamesArgs.join(' '), true: '/bin/true' },
        { rounds: q ? 2 : 6, runs: q ? 3 : (extra >= 8000 ? 8 : extra >= 2000 ? 15 : 30), warmup: q ? 1 : 3 });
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
