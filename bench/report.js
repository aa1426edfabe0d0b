'use strict';
// The results as text (printed and bench/out/results.txt), as the Markdown
// tables of the README and docs/performance.md (results.md) and as
// results.json, with the goals judged.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { out, run } = require('./common');
const { SNAPSHOT } = require('./contenders');

// Goals, as ratios; docs/performance.md quotes them.
const GOALS = {
  floor: 1.05,        // add-on time / floor time, at every size
  napiVsAddon: 1.05,  // the Node-API module's GetProcessListSnapshot / the add-on's, at 2000 extra processes
  ps: 3,              // ps time / add-on time, at 2000 extra processes
  pidtree: 3,
  psList: 7,
  proclistVsPs: 0.25, // proclist time / ps time, from 500 extra processes on
  proclistVsTrue: 2,  // proclist time / /bin/true time, at rest
  tableVsPairs: 1.15, // processTable() / GetProcessListSnapshot(), at 2000 extra processes
  psListVsTable: 8,   // psList() / processTable(), at 2000 extra processes
  asyncVsSync: 1.10,  // each async call / its synchronous one, at rest and at 2000 extra processes,
                      // also while another process keeps a processor busy
  statLine: 1.10,     // processTable with cpuTime, threads and state / the plain one, at 2000 extra processes
  everyField: 3,      // processTable with each field / the plain one, at 2000 extra processes
  psListVsFields: 8,  // psList() / processTable with ps-list's fields, at 2000 extra processes
  fieldsFloor: 1.15,  // processTable with every field / the C that reads the same files, at 2000 extra processes
  psListVsAsyncFields: 4, // psList() / processTableAsync with ps-list's fields, at 2000 extra processes
  pidusage: 1,        // pidusage(pid) / processInfo(pid) with CPU time and memory
  parallel: 0.7,      // processTableAsync() / processTable(), at 8000 extra processes
  loopDelayMs: 1,     // the event loop's p99 delay during async calls, at 8000 extra processes
  descendants: 10,    // pidtree(pid) time / descendantsOf(pid) time, at 2000 extra processes
  inListMs: 1,        // descendantsOf(1, list) over the list alone, at 8000 extra processes
  killTree: 20,       // tree-kill time / killTree time, a tree of 31 processes at rest
  killTreeFloor: 2,   // killTree time / its floor's (the table reads and signals it needs), the same tree
  rssGrowthMiB: 2,    // resident memory added over 10,000 async calls, after warm-up
  syncRssGrowthMiB: 40, // resident memory added over 10,000 synchronous calls with argv that never yield
  threadsAdded: 0     // threads that 40 fresh instances of the package add
};

// The async calls, each against its synchronous one (contenders.js, ASYNC).
const ASYNC_PAIRS = [
  { key: 'async', label: 'GetProcessListSnapshotAsync / GetProcessListSnapshot' },
  { key: 'tableAsync', label: 'processTableAsync / processTable' }
];

const MiB = 1 << 20;

function fmtMs(ns) { return (ns / 1e6).toFixed(ns < 1e7 ? 3 : 1); }
function fmtX(x) { return x.toFixed(2) + 'x'; }
function fmtX3(x) { return x.toFixed(3) + 'x'; }  // for goals a few per cent wide
function fmtMiB(bytes) { return (bytes >= 0 ? '+' : '') + (bytes / MiB).toFixed(2) + ' MiB'; }
function fmtGoal(g) {
  if (g.unit === 'ms') return fmtMs(g.value * 1e6) + ' ms';
  if (g.unit === 'MiB') return fmtMiB(g.value * MiB);
  if (g.unit) return g.value + ' ' + g.unit;
  return fmtX3(g.value);
}

// Older results.json files lack the later phases; `busy` came with
// processTableAsync.
function loopDelays(e) {
  return e.busy || { async: { p99Ns: e.p99Ns, maxNs: e.maxNs, callsPerRound: e.callsPerRound } };
}

// RSS growth over the async calls of asyncFootprint: from the first sample,
// after the warm-up, to the last.
function growth(samples) { return samples[samples.length - 1] - samples[0]; }

function describeMachine() {
  const cpu = os.cpus()[0];
  let osName;
  try {
    osName = /PRETTY_NAME="([^"]*)"/.exec(fs.readFileSync('/etc/os-release', 'utf8'))[1];
  } catch (err) {
    osName = os.type();
  }
  return {
    cpu: cpu ? cpu.model : 'unknown',
    cores: os.cpus().length,
    memoryGiB: Math.round(os.totalmem() / (1 << 30)),
    kernel: os.release(),
    os: osName,
    node: process.version,
    ps: run('ps', ['--version']).trim(),
    hyperfine: run('hyperfine', ['--version']).trim(),
    date: new Date().toISOString()
  };
}

function machineLine(m) {
  return 'machine: ' + m.cpu + ', ' + m.cores + ' cores, ' + m.memoryGiB + ' GiB, ' + m.os +
    ', Linux ' + m.kernel + ', Node ' + m.node + ', ' + m.ps;
}

function checkGoals(results) {
  const goals = [];
  const judge = (what, value, goal, met, unit) => goals.push({ what, value, goal, met, unit });
  results.sizes.forEach((s) => {
    const ratio = 1 / s.snapshot.floor.cpuRatio;
    goals.push({ what: 'add-on / floor (CPU time) at +' + s.extra, value: ratio, goal: '<= ' + GOALS.floor, met: ratio <= GOALS.floor });
    if (s.extra === 2000) {
      [['ps', GOALS.ps], ['pidtree', GOALS.pidtree], ['psList', GOALS.psList]].forEach(([key, goal]) => {
        const r = s.snapshot[key].ratio;
        goals.push({ what: key + ' / add-on at +2000', value: r, goal: '>= ' + goal, met: r >= goal });
      });
    }
    const p = s.commands;
    if (s.extra >= 500) {
      const rp = 1 / p.ps.ratioToFirst;
      goals.push({ what: 'proclist / ps at +' + s.extra, value: rp, goal: '<= ' + GOALS.proclistVsPs, met: rp <= GOALS.proclistVsPs });
    }
    if (s.extra === 0) {
      const rt = 1 / p.true.ratioToFirst;
      goals.push({ what: 'proclist / true at rest', value: rt, goal: '<= ' + GOALS.proclistVsTrue, met: rt <= GOALS.proclistVsTrue });
    }
    // Results from before these rows were measured have none of them.
    if (s.snapshot.napi && s.extra === 2000) {
      const rn = s.snapshot.napi.cpuRatio;
      judge('Node-API module / add-on (CPU time) at +2000', rn, '<= ' + GOALS.napiVsAddon, rn <= GOALS.napiVsAddon);
    }
    if (s.snapshot.table && s.extra === 2000) {
      const rt = s.snapshot.table.ratio;
      judge('processTable / GetProcessListSnapshot at +2000', rt, '<= ' + GOALS.tableVsPairs, rt <= GOALS.tableVsPairs);
      const rl = s.snapshot.psListVsTable.ratio;
      judge('psList / processTable at +2000', rl, '>= ' + GOALS.psListVsTable, rl >= GOALS.psListVsTable);
    }
    if (s.asyncSnapshot && (s.extra === 0 || s.extra === 2000)) {
      ASYNC_PAIRS.filter((p) => s.asyncSnapshot[p.key]).forEach((p) => {
        const r = s.asyncSnapshot[p.key].ratio;
        judge(p.label + ' at +' + s.extra, r, '<= ' + GOALS.asyncVsSync, r <= GOALS.asyncVsSync);
      });
    }
    if (s.asyncSnapshot && s.asyncSnapshot.tableAsync && s.extra === 8000) {
      const r = s.asyncSnapshot.tableAsync.ratio;
      judge('parallel walk: processTableAsync / processTable at +8000', r, '<= ' + GOALS.parallel, r <= GOALS.parallel);
    }
    if (s.asyncBusy) {
      ASYNC_PAIRS.forEach((p) => {
        const r = s.asyncBusy[p.key].ratio;
        judge(p.label + ' at +' + s.extra + ', one processor busy', r, '<= ' + GOALS.asyncVsSync, r <= GOALS.asyncVsSync);
      });
    }
    if (s.fields && s.extra === 2000) {
      const f = s.fields;
      judge('processTable with cpuTime, threads, state / plain at +2000', f.statLine.ratio, '<= ' + GOALS.statLine,
        f.statLine.ratio <= GOALS.statLine);
      ['memory', 'all'].forEach((k) => judge('processTable with ' + (k === 'all' ? 'every field' : k) + ' / plain at +2000',
        f[k].ratio, '<= ' + GOALS.everyField, f[k].ratio <= GOALS.everyField));
      judge('psList / processTable with ps-list\'s fields at +2000', f.psList.ratio, '>= ' + GOALS.psListVsFields,
        f.psList.ratio >= GOALS.psListVsFields);
      if (f.allVsFloor) {
        judge('processTable with every field / its floor at +2000', f.allVsFloor.ratio, '<= ' + GOALS.fieldsFloor,
          f.allVsFloor.ratio <= GOALS.fieldsFloor);
        judge('psList / processTableAsync with ps-list\'s fields at +2000', f.psListVsAsync.ratio,
          '>= ' + GOALS.psListVsAsyncFields, f.psListVsAsync.ratio >= GOALS.psListVsAsyncFields);
      }
    }
    if (s.processInfo) {
      const r = s.processInfo.pidusage.ratio;
      judge('pidusage(pid) / processInfo(pid) at +' + s.extra, r, '>= ' + GOALS.pidusage, r >= GOALS.pidusage);
    }
    if (s.eventLoop && s.extra === 8000) {
      const busy = loopDelays(s.eventLoop);
      [['tableAsync', 'processTableAsync'], ['async', 'GetProcessListSnapshotAsync']].filter(([k]) => busy[k]).forEach(([k, name]) => {
        const ms = busy[k].p99Ns / 1e6;
        judge('event-loop delay p99 during ' + name + ' at +8000', ms, '<= ' + GOALS.loopDelayMs + ' ms', ms <= GOALS.loopDelayMs, 'ms');
      });
    }
    if (s.descendants && s.extra === 2000) {
      const rd = s.descendants.pidtree.ratio;
      goals.push({ what: 'pidtree(pid) / descendantsOf(pid) at +2000', value: rd, goal: '>= ' + GOALS.descendants, met: rd >= GOALS.descendants });
    }
    if (s.descendantsInList && s.extra === 8000) {
      const ms = s.descendantsInList.descendantsOf.medianNs / 1e6;
      goals.push({ what: 'descendantsOf(1, list) at +8000', value: ms, unit: 'ms', goal: '< ' + GOALS.inListMs + ' ms', met: ms < GOALS.inListMs });
    }
  });
  const k = results.killTree;
  if (k) {
    const r = k.treeKill.ratio;
    judge('tree-kill / killTree, a tree of ' + k.processes + ' processes', r, '>= ' + GOALS.killTree, r >= GOALS.killTree);
    const f = 1 / k.floor.ratio;
    judge('killTree / its floor, a tree of ' + k.processes + ' processes', f, '<= ' + GOALS.killTreeFloor,
      f <= GOALS.killTreeFloor);
  }
  const f = results.asyncFootprint;
  if (f) {
    [['tableAsync', 'processTableAsync'], ['snapshotAsync', 'GetProcessListSnapshotAsync']].forEach(([key, name]) => {
      const mib = growth(f[key]) / MiB;
      judge('RSS over ' + f.calls + ' calls of ' + name, mib, '< +' + GOALS.rssGrowthMiB + ' MiB', mib < GOALS.rssGrowthMiB, 'MiB');
    });
    [['tableSync', 'processTable({ fields: [\'argv\'] })'], ['infoSync', 'processInfo(pid, { fields: [\'argv\'] })']]
      .forEach(([key, name]) => {
        if (!f[key]) return;
        const mib = growth(f[key]) / MiB;
        judge('RSS over ' + f.syncCalls + ' calls of ' + name + ' that never yield', mib, '<= +' + GOALS.syncRssGrowthMiB +
          ' MiB', mib <= GOALS.syncRssGrowthMiB, 'MiB');
      });
    const added = f.instances.threadsAfter - f.instances.threadsBefore;
    judge('threads added by ' + f.instances.count + ' fresh instances', added, '<= ' + GOALS.threadsAdded,
      added <= GOALS.threadsAdded, 'threads');
  }
  return goals;
}

// The text report's sections, in order, blank lines between: one per phase
// (phases.js), each a list of lines.
const SECTIONS = [
  function snapshot(results) {
    const keys = SNAPSHOT.map((c) => c.key);
    const lines = ['Snapshot per call, in-process: median ms (ratio to GetProcessListSnapshot in the same run)'];
    lines.push(['extra', 'table'].concat(keys).join('\t'));
    results.sizes.forEach((s) => {
      lines.push([s.extra, s.table].concat(keys.map((k) => {
        const ns = s.snapshot[k].medianNs;
        return fmtMs(ns) + (k === keys[0] ? '' : ' (' + fmtX(s.snapshot[k].ratio) + ')');
      })).join('\t'));
    });
    return lines;
  },

  function floor(results) {
    const lines = ['GetProcessListSnapshot / floor: CPU time of the calling thread (wall clock); the Node-API ' +
      'module\'s / the add-on\'s'];
    lines.push(['extra', 'table', 'in-process', 'own process', 'Node-API / add-on'].join('\t'));
    results.sizes.forEach((s) => {
      const n = s.snapshot;
      lines.push([s.extra, s.table, fmtX3(1 / n.floor.cpuRatio) + ' (' + fmtX3(1 / n.floor.ratio) + ')',
        fmtX3(1 / n.floorOwn.cpuRatio) + ' (' + fmtX3(1 / n.floorOwn.ratio) + ')',
        n.napi ? fmtX3(n.napi.cpuRatio) + ' (' + fmtX3(n.napi.ratio) + ')' : '-'].join('\t'));
    });
    return lines;
  },

  function commands(results) {
    const lines = ['Whole process (hyperfine): median ms; proclist / ps, proclist / true, launcher / proclist'];
    lines.push(['extra', 'table', 'proclist', 'ps', '/bin/true', 'launcher', 'proclist/ps', 'proclist/true',
      'launcher/proclist'].join('\t'));
    results.sizes.forEach((s) => {
      const p = s.commands;
      lines.push([s.extra, s.table, fmtMs(p.proclist.medianNs), fmtMs(p.ps.medianNs), fmtMs(p.true.medianNs),
        p.launcher ? fmtMs(p.launcher.medianNs) : '-', fmtX(1 / p.ps.ratioToFirst), fmtX(1 / p.true.ratioToFirst),
        p.launcher ? fmtX(p.launcher.ratioToFirst) : '-'].join('\t'));
    });
    return lines;
  },

  function tableAndAsync(results) {
    const sizes = results.sizes.filter((s) => s.snapshot.table && s.asyncSnapshot && s.asyncSnapshot.tableAsync);
    if (sizes.length === 0) return [];
    const lines = ['processTable and the async calls, in-process: median ms (ratios in the same rounds)'];
    lines.push(['extra', 'table', 'processTable', '/pairs wall (CPU)', 'psList (/processTable, processTable in those rounds)', 'pairs', 'pairs async (/sync)',
      'processTable', 'processTableAsync (/sync)', 'loop delay p99, max: processTableAsync; pairs async',
      'ps-list check: processes, names compared (differ: after the executable; kernel threads), only in ps-list'].join('\t'));
    sizes.forEach((s) => {
      const n = s.snapshot;
      const a = s.asyncSnapshot;
      const busy = loopDelays(s.eventLoop);
      const c = s.psListCheck;
      lines.push([s.extra, s.table, fmtMs(n.table.medianNs), fmtX3(n.table.ratio) + ' (' + fmtX3(n.table.cpuRatio) + ')',
        fmtMs(n.psListVsTable.medianNs) + ' (' + fmtX(n.psListVsTable.ratio) + (n.tableWithPsList ? ', ' + fmtMs(n.tableWithPsList.medianNs) : '') + ')',
        fmtMs(a.sync.medianNs), fmtMs(a.async.medianNs) + ' (' + fmtX3(a.async.ratio) + ')',
        fmtMs(a.table.medianNs), fmtMs(a.tableAsync.medianNs) + ' (' + fmtX3(a.tableAsync.ratio) + ')',
        fmtMs(busy.tableAsync.p99Ns) + ', ' + fmtMs(busy.tableAsync.maxNs) + '; ' + fmtMs(busy.async.p99Ns) + ', ' + fmtMs(busy.async.maxNs),
        c.stable + ', ' + c.namesCompared + ' (' + c.namedAfterExecutable + '; ' + c.kernelNamesDiffer + '), ' + c.onlyTheirs].join('\t'));
    });
    return lines;
  },

  function asyncAndTree(results) {
    const sizes = results.sizes.filter((s) => s.asyncSnapshot);
    if (sizes.length === 0) return [];
    const lines = ['Async snapshot and descendants, in-process: median ms (ratio in the same rounds)'];
    lines.push(['extra', 'table', 'sync', 'async (/sync)', 'loop delay p99, max (idle p99; spinning thread p99)', 'sync in those rounds',
      'descendantsOf(pid)', 'pidtree(pid) (/descendantsOf)', 'descendantsOf(1, list)'].join('\t'));
    sizes.forEach((s) => {
      const a = s.asyncSnapshot;
      const e = s.eventLoop;
      const busy = loopDelays(e).async;
      const d = s.descendants;
      const l = s.descendantsInList;
      lines.push([s.extra, s.table, fmtMs(a.sync.medianNs), fmtMs(a.async.medianNs) + ' (' + fmtX3(a.async.ratio) + ')',
        fmtMs(busy.p99Ns) + ', ' + fmtMs(busy.maxNs) + ' (' + fmtMs(e.idleP99Ns) + '; ' + fmtMs(e.spinP99Ns) + ')', fmtMs(e.syncNs),
        d ? fmtMs(d.descendantsOf.medianNs) : '-', d ? fmtMs(d.pidtree.medianNs) + ' (' + fmtX(d.pidtree.ratio) + ')' : '-',
        fmtMs(l.descendantsOf.medianNs)].join('\t'));
    });
    return lines;
  },

  function killAndFootprint(results) {
    const lines = [];
    const k = results.killTree;
    if (k) {
      lines.push('A tree of ' + k.processes + ' processes ended (median of ' + k.killTree.rounds + '): killTree ' +
        fmtMs(k.killTree.medianNs) + ' ms, its floor ' + fmtMs(k.floor.medianNs) + ' ms (' + fmtX(1 / k.floor.ratio) +
        ' of killTree), tree-kill ' + fmtMs(k.treeKill.medianNs) + ' ms (' + fmtX(k.treeKill.ratio) + ')');
    }
    const f = results.asyncFootprint;
    if (f) {
      const series = (samples) => samples.map((b) => (b / MiB).toFixed(2)).join(' ');
      lines.push('RSS in MiB over ' + f.calls + ' calls, after each tenth: processTableAsync ' + series(f.tableAsync) +
        '; GetProcessListSnapshotAsync ' + series(f.snapshotAsync));
      if (f.tableSync) {
        lines.push('RSS in MiB over ' + f.syncCalls + ' calls that never yield, with argv: processTable ' +
          series(f.tableSync) + '; processInfo ' + series(f.infoSync));
      }
      const i = f.instances;
      lines.push(i.count + ' fresh instances of the package: threads ' + i.threadsBefore + ' -> ' + i.threadsAfter +
        ', RSS ' + fmtMiB(i.rssAfter - i.rssBefore));
    }
    return lines;
  },

  function affinityAndMemory(results) {
    const lines = [];
    const a = results.affinity;
    if (a) {
      lines.push('CreateAffinityMask per call (4 lines to stdout): /dev/null ' +
        (a.devnullNs / 1e3).toFixed(2) + ' us, pipe ' + (a.pipeNs / 1e3).toFixed(2) + ' us');
    }
    const m = results.memory;
    if (m) {
      lines.push('Peak RSS at ' + m.table + ' processes: proclist ' + m.proclistKiB + ' KiB, ps ' + m.psKiB +
        ' KiB; node with the add-on loaded ' + m.nodeLoadedKiB + ' KiB, after one snapshot ' + m.nodeSnapshotKiB +
        ' KiB (+' + (m.nodeSnapshotKiB - m.nodeLoadedKiB) + ' KiB)');
    }
    return lines;
  },

  function goals(results) {
    const lines = ['Goals:' + (results.quick ? ' not judged in a --quick run' : '')];
    if (!results.quick) results.goals.forEach((g) => {
      lines.push('  ' + (g.met ? 'met   ' : 'MISSED') + '  ' + g.what + ': ' + fmtGoal(g) + ' (goal ' + g.goal + ')');
    });
    return lines;
  }
];

function text(results) {
  const lines = [];
  SECTIONS.map((section) => section(results)).filter((block) => block.length > 0).forEach((block, i) => {
    if (i > 0) lines.push('');
    lines.push(...block);
  });
  return lines.join('\n');
}

// The same numbers as text(), as Markdown: the main table for the README's
// Performance section, then the async snapshot and the tree helpers for
// docs/performance.md.
// A Markdown table: its header cells, then a row of cells per item (the
// first column's numbers right-aligned with the rest).
function markdownTable(header, items, cells) {
  return ['| ' + header.join(' | ') + ' |', '|' + header.map(() => ' ---: |').join('')]
    .concat(items.map((item) => '| ' + cells(item).join(' | ') + ' |'));
}

function markdown(results) {
  const rows = markdownTable(['extra processes', 'processes in the table', 'GetProcessListSnapshot',
    'add-on ÷ floor, CPU (wall)', 'JS /proc reader ÷ add-on', 'ps ÷ add-on', 'pidtree ÷ add-on', 'ps-list ÷ add-on',
    'proclist ÷ ps', 'proclist ÷ /bin/true', 'proclist, native (through its Node launcher)'], results.sizes, (s) => {
    const n = s.snapshot;
    const p = s.commands;
    return [s.extra, s.table, fmtMs(n.addon.medianNs) + ' ms', fmtX3(1 / n.floor.cpuRatio) + ' (' + fmtX3(1 / n.floor.ratio) + ')',
      fmtX(n.jsProc.ratio), fmtX(n.ps.ratio), fmtX(n.pidtree.ratio), fmtX(n.psList.ratio),
      fmtX(1 / p.ps.ratioToFirst), fmtX(1 / p.true.ratioToFirst),
      fmtMs(p.proclist.medianNs) + ' ms' + (p.launcher ? ' (' + fmtMs(p.launcher.medianNs) + ' ms)' : '')];
  });
  const withTable = results.sizes.filter((s) => s.snapshot.table && s.asyncSnapshot && s.asyncSnapshot.tableAsync);
  if (withTable.length > 0) {
    rows.push('', ...markdownTable(['extra processes', 'processTable', 'processTable ÷ GetProcessListSnapshot',
      'ps-list ÷ processTable', 'processTableAsync ÷ processTable', 'GetProcessListSnapshotAsync ÷ GetProcessListSnapshot',
      'event-loop delay p99 during processTableAsync (during GetProcessListSnapshotAsync)'], withTable, (s) => {
      const a = s.asyncSnapshot;
      const busy = loopDelays(s.eventLoop);
      return [s.extra, fmtMs(s.snapshot.table.medianNs) + ' ms', fmtX3(s.snapshot.table.ratio), fmtX(s.snapshot.psListVsTable.ratio),
        fmtX3(a.tableAsync.ratio), fmtX3(a.async.ratio),
        fmtMs(busy.tableAsync.p99Ns) + ' ms (' + fmtMs(busy.async.p99Ns) + ' ms)'];
    }));
  }
  const withFields = results.sizes.filter((s) => s.fields);
  if (withFields.length > 0) {
    const busy = (s, k) => (s.asyncBusy ? fmtX3(s.asyncBusy[k].ratio) : '–');
    rows.push('', ...markdownTable(['extra processes', 'processTable', 'with cpuTime, threads, state', 'with memory',
      'with every field', 'ps-list ÷ processTable with its fields', 'pidusage(pid) ÷ processInfo(pid) (processInfo)',
      'processTableAsync ÷ processTable, a processor busy', 'GetProcessListSnapshotAsync ÷ GetProcessListSnapshot, a processor busy'],
    withFields, (s) => {
      const f = s.fields;
      return [s.extra, fmtMs(f.plain.medianNs) + ' ms', fmtX3(f.statLine.ratio), fmtX3(f.memory.ratio), fmtX3(f.all.ratio),
        fmtX(f.psList.ratio), s.processInfo ? fmtX(s.processInfo.pidusage.ratio) + ' (' + fmtMs(s.processInfo.processInfo.medianNs) + ' ms)' : '–',
        busy(s, 'tableAsync'), busy(s, 'async')];
    }));
  }
  const atRest = markdownAtRest(results);
  if (atRest.length > 0) rows.push('', ...atRest);
  const sizes = results.sizes.filter((s) => s.asyncSnapshot);
  if (sizes.length > 0) {
    rows.push('', ...markdownTable(['extra processes', 'processes in the table',
      'GetProcessListSnapshotAsync ÷ GetProcessListSnapshot', 'event-loop delay p99 during async snapshots (idle; a spinning thread)',
      'one GetProcessListSnapshot', 'pidtree(pid) ÷ descendantsOf(pid)', 'descendantsOf(1, list)'], sizes, (s) => {
      const e = s.eventLoop;
      return [s.extra, s.table, fmtX3(s.asyncSnapshot.async.ratio), fmtMs(loopDelays(e).async.p99Ns) + ' ms (' + fmtMs(e.idleP99Ns) + '; ' + fmtMs(e.spinP99Ns) + ' ms)',
        fmtMs(e.syncNs) + ' ms', s.descendants ? fmtX(s.descendants.pidtree.ratio) : '–',
        fmtMs(s.descendantsInList.descendantsOf.medianNs) + ' ms'];
    }));
  }
  if (!results.quick && results.goals) {
    rows.push('');
    const symbols = (text) => text.replace('<=', '≤').replace('>=', '≥').replace(' / ', ' ÷ ');
    results.goals.forEach((g) => rows.push('- ' + (g.met ? 'met' : '**missed**') + ': ' + symbols(g.what) + ': ' + fmtGoal(g) +
      ' (goal ' + symbols(g.goal) + ')'));
  }
  return rows.join('\n');
}

// killTree against tree-kill, and what the async calls keep: lines for
// the README and docs/performance.md.
function markdownAtRest(results) {
  const lines = [];
  const k = results.killTree;
  if (k) {
    lines.push('- `killTree` of a tree of ' + k.processes + ' processes (a parent, ' + k.children + ' children, ' +
      k.children * k.grandchildren + ' grandchildren): ' +
      fmtMs(k.killTree.medianNs) + ' ms, ' + fmtX(1 / k.floor.ratio) + ' its floor\'s (the two table reads and ' +
      'three signals a process that it needs: ' + fmtMs(k.floor.medianNs) + ' ms); tree-kill\'s `treeKill` ' +
      fmtMs(k.treeKill.medianNs) + ' ms (' + fmtX(k.treeKill.ratio) + ').');
  }
  const f = results.asyncFootprint;
  if (f) {
    const i = f.instances;
    lines.push('- Resident memory over ' + f.calls.toLocaleString('en-US') + ' calls of `processTableAsync()`: ' + fmtMiB(growth(f.tableAsync)) +
      '; of `GetProcessListSnapshotAsync()`: ' + fmtMiB(growth(f.snapshotAsync)) + '. ' + i.count +
      ' fresh instances of the package: ' + (i.threadsAfter - i.threadsBefore) + ' threads and ' +
      fmtMiB(i.rssAfter - i.rssBefore) + '.');
  }
  return lines;
}

// Judges the goals and writes results.json, .txt and .md; gives the text.
function write(results) {
  results.goals = checkGoals(results);
  fs.writeFileSync(path.join(out, 'results.json'), JSON.stringify(results, null, 2) + '\n');
  const report = text(results);
  fs.writeFileSync(path.join(out, 'results.txt'), report + '\n');
  fs.writeFileSync(path.join(out, 'results.md'), markdown(results) + '\n');
  return report;
}

function read() {
  return JSON.parse(fs.readFileSync(path.join(out, 'results.json'), 'utf8'));
}

module.exports = { describeMachine, machineLine, write, read };
