'use strict';
// The results as text (printed and bench/out/results.txt), as the Markdown
// tables of the README and docs/performance.md (results.md) and as
// results.json, with the goals judged. The goals and the tables are data
// below; one writer judges the goals, one renders a table as text or
// Markdown.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { out, run } = require('./common');
const { SNAPSHOT } = require('./contenders');

const MiB = 1 << 20;

function fmtMs(ns) { return (ns / 1e6).toFixed(ns < 1e7 ? 3 : 1); }
function fmtX(x) { return x.toFixed(2) + 'x'; }
function fmtX3(x) { return x.toFixed(3) + 'x'; }  // for goals a few per cent wide
function fmtMiB(bytes) { return (bytes >= 0 ? '+' : '') + (bytes / MiB).toFixed(2) + ' MiB'; }
// A figure with another beside it in parentheses.
function aside(main, other) { return main + ' (' + other + ')'; }

// Older results.json files lack the later phases; `busy` came with
// processTableAsync.
function loopDelays(e) {
  return e.busy || { async: { p99Ns: e.p99Ns, maxNs: e.maxNs, callsPerRound: e.callsPerRound } };
}

// RSS growth over the async calls of asyncFootprint: from the first sample,
// after the warm-up, to the last.
function growth(samples) { return samples[samples.length - 1] - samples[0]; }

// --- goals -----------------------------------------------------------------
// A goal: its name ({extra} and the like are filled from the size's entry,
// or from the results for RUN_GOALS), the sizes it is judged at (`at`, every
// size when absent), its figure (`value`; undefined where the results lack
// it, as older ones do, and then it is not judged), the goal as shown (its
// comparison and its number) and the figure's unit: a ratio when absent, ns
// shown in ms, bytes in MiB, or a count of threads. docs/performance.md
// quotes them. Judged size by size, in this order, then the run's.
const at = (...sizes) => (extra) => sizes.includes(extra);
const SIZE_GOALS = [
  { what: 'add-on / floor (CPU time) at +{extra}', value: (s) => 1 / s.snapshot.floor.cpuRatio, goal: '<= 1.05' },
  { what: 'ps / add-on at +{extra}', at: at(2000), value: (s) => s.snapshot.ps.ratio, goal: '>= 3' },
  { what: 'pidtree / add-on at +{extra}', at: at(2000), value: (s) => s.snapshot.pidtree.ratio, goal: '>= 3' },
  { what: 'psList / add-on at +{extra}', at: at(2000), value: (s) => s.snapshot.psList.ratio, goal: '>= 7' },
  { what: 'proclist / ps at +{extra}', at: (extra) => extra >= 500, value: (s) => 1 / s.commands.ps.ratioToFirst,
    goal: '<= 0.25' },
  { what: 'proclist / true at rest', at: at(0), value: (s) => 1 / s.commands.true.ratioToFirst, goal: '<= 2' },
  { what: 'Node-API module / add-on (CPU time) at +{extra}', at: at(2000), value: (s) => s.snapshot.napi?.cpuRatio,
    goal: '<= 1.05' },
  { what: 'processTable / GetProcessListSnapshot at +{extra}', at: at(2000), value: (s) => s.snapshot.table?.ratio,
    goal: '<= 1.15' },
  { what: 'psList / processTable at +{extra}', at: at(2000), value: (s) => s.snapshot.table && s.snapshot.psListVsTable.ratio,
    goal: '>= 8' },
  // Each async call against its synchronous one, also while another process
  // keeps a processor busy.
  { what: 'GetProcessListSnapshotAsync / GetProcessListSnapshot at +{extra}', at: at(0, 2000),
    value: (s) => s.asyncSnapshot?.async?.ratio, goal: '<= 1.1' },
  { what: 'processTableAsync / processTable at +{extra}', at: at(0, 2000), value: (s) => s.asyncSnapshot?.tableAsync?.ratio,
    goal: '<= 1.1' },
  { what: 'parallel walk: processTableAsync / processTable at +{extra}', at: at(8000),
    value: (s) => s.asyncSnapshot?.tableAsync?.ratio, goal: '<= 0.7' },
  { what: 'GetProcessListSnapshotAsync / GetProcessListSnapshot at +{extra}, one processor busy',
    value: (s) => s.asyncBusy?.async.ratio, goal: '<= 1.1' },
  { what: 'processTableAsync / processTable at +{extra}, one processor busy', value: (s) => s.asyncBusy?.tableAsync.ratio,
    goal: '<= 1.1' },
  { what: 'processTable with cpuTime, threads, state / plain at +{extra}', at: at(2000), value: (s) => s.fields?.statLine.ratio,
    goal: '<= 1.1' },
  { what: 'processTable with memory / plain at +{extra}', at: at(2000), value: (s) => s.fields?.memory.ratio, goal: '<= 3' },
  { what: 'processTable with every field / plain at +{extra}', at: at(2000), value: (s) => s.fields?.all.ratio, goal: '<= 3' },
  { what: 'psList / processTable with ps-list\'s fields at +{extra}', at: at(2000), value: (s) => s.fields?.psList.ratio,
    goal: '>= 8' },
  { what: 'processTable with every field / its floor at +{extra}', at: at(2000), value: (s) => s.fields?.allVsFloor?.ratio,
    goal: '<= 1.15' },
  { what: 'psList / processTableAsync with ps-list\'s fields at +{extra}', at: at(2000),
    value: (s) => s.fields?.allVsFloor && s.fields.psListVsAsync.ratio, goal: '>= 4' },
  { what: 'pidusage(pid) / processInfo(pid) at +{extra}', value: (s) => s.processInfo?.pidusage.ratio, goal: '>= 1' },
  { what: 'event-loop delay p99 during processTableAsync at +{extra}', at: at(8000), unit: 'ms',
    value: (s) => s.eventLoop && loopDelays(s.eventLoop).tableAsync?.p99Ns, goal: '<= 1 ms' },
  { what: 'event-loop delay p99 during GetProcessListSnapshotAsync at +{extra}', at: at(8000), unit: 'ms',
    value: (s) => s.eventLoop && loopDelays(s.eventLoop).async?.p99Ns, goal: '<= 1 ms' },
  { what: 'pidtree(pid) / descendantsOf(pid) at +{extra}', at: at(2000), value: (s) => s.descendants?.pidtree.ratio,
    goal: '>= 10' },
  { what: 'descendantsOf(1, list) at +{extra}', at: at(8000), unit: 'ms',
    value: (s) => s.descendantsInList?.descendantsOf.medianNs, goal: '< 1 ms' }
];
const RUN_GOALS = [
  // A tree of 31 processes at rest; the floor: the table reads and signals
  // killTree needs.
  { what: 'tree-kill / killTree, a tree of {killTree.processes} processes', value: (r) => r.killTree?.treeKill.ratio,
    goal: '>= 20' },
  { what: 'killTree / its floor, a tree of {killTree.processes} processes', value: (r) => r.killTree && 1 / r.killTree.floor.ratio,
    goal: '<= 2' },
  // Resident memory added after warm-up; threads that fresh instances of the
  // package add.
  { what: 'RSS over {asyncFootprint.calls} calls of processTableAsync', unit: 'MiB',
    value: (r) => r.asyncFootprint && growth(r.asyncFootprint.tableAsync), goal: '< +2 MiB' },
  { what: 'RSS over {asyncFootprint.calls} calls of GetProcessListSnapshotAsync', unit: 'MiB',
    value: (r) => r.asyncFootprint && growth(r.asyncFootprint.snapshotAsync), goal: '< +2 MiB' },
  { what: 'RSS over {asyncFootprint.syncCalls} calls of processTable({ fields: [\'argv\'] }) that never yield', unit: 'MiB',
    value: (r) => r.asyncFootprint?.tableSync && growth(r.asyncFootprint.tableSync), goal: '<= +40 MiB' },
  { what: 'RSS over {asyncFootprint.syncCalls} calls of processInfo(pid, { fields: [\'argv\'] }) that never yield', unit: 'MiB',
    value: (r) => r.asyncFootprint?.infoSync && growth(r.asyncFootprint.infoSync), goal: '<= +40 MiB' },
  { what: 'threads added by {asyncFootprint.instances.count} fresh instances', unit: 'threads',
    value: (r) => r.asyncFootprint && r.asyncFootprint.instances.threadsAfter - r.asyncFootprint.instances.threadsBefore,
    goal: '<= 0' }
];

// A unit's scale from the figure as measured, and the judged value shown.
const UNITS = {
  ratio: { scale: 1, show: fmtX3 },
  ms: { scale: 1e6, show: (ms) => fmtMs(ms * 1e6) + ' ms' },
  MiB: { scale: MiB, show: (mib) => fmtMiB(mib * MiB) },
  threads: { scale: 1, show: (n) => n + ' threads' }
};
const COMPARE = { '<=': (a, b) => a <= b, '>=': (a, b) => a >= b, '<': (a, b) => a < b };

// The goals of ROWS judged on SUBJECT (a size's entry, or the results).
function judge(rows, subject) {
  const fill = (text) => text.replace(/\{([\w.]+)\}/g, (_, key) => key.split('.').reduce((o, k) => o[k], subject));
  return rows.filter((row) => !row.at || row.at(subject.extra)).flatMap((row) => {
    const figure = row.value(subject);
    if (figure === undefined) return [];
    const value = figure / UNITS[row.unit || 'ratio'].scale;
    const [comparison, bound] = row.goal.split(' ');
    return [{ what: fill(row.what), value, goal: row.goal, met: COMPARE[comparison](value, parseFloat(bound)), unit: row.unit }];
  });
}

function checkGoals(results) {
  return results.sizes.flatMap((s) => judge(SIZE_GOALS, s)).concat(judge(RUN_GOALS, results));
}

function fmtGoal(g) { return UNITS[g.unit || 'ratio'].show(g.value); }

// --- tables ----------------------------------------------------------------
// A table: its title (the text report's alone), which sizes it shows
// (`sizes`, every one when absent; a table with none is left out) and its
// columns, each [header, the cell of a size].
const EXTRA = ['extra', (s) => s.extra];
const TABLE = ['table', (s) => s.table];
const withTableAsync = (s) => s.snapshot.table && s.asyncSnapshot && s.asyncSnapshot.tableAsync;

const TEXT_TABLES = [
  { title: 'Snapshot per call, in-process: median ms (ratio to GetProcessListSnapshot in the same run)',
    columns: [EXTRA, TABLE].concat(SNAPSHOT.map((c, i) => [c.key, (s) => {
      const ms = fmtMs(s.snapshot[c.key].medianNs);
      return i === 0 ? ms : aside(ms, fmtX(s.snapshot[c.key].ratio));
    }])) },
  { title: 'GetProcessListSnapshot / floor: CPU time of the calling thread (wall clock); the Node-API module\'s / the ' +
      'add-on\'s',
    columns: [EXTRA, TABLE,
      ['in-process', (s) => aside(fmtX3(1 / s.snapshot.floor.cpuRatio), fmtX3(1 / s.snapshot.floor.ratio))],
      ['own process', (s) => aside(fmtX3(1 / s.snapshot.floorOwn.cpuRatio), fmtX3(1 / s.snapshot.floorOwn.ratio))],
      ['Node-API / add-on', (s) => (s.snapshot.napi ? aside(fmtX3(s.snapshot.napi.cpuRatio), fmtX3(s.snapshot.napi.ratio)) : '-')]] },
  { title: 'Whole process (hyperfine): median ms; proclist / ps, proclist / true, launcher / proclist',
    columns: [EXTRA, TABLE,
      ['proclist', (s) => fmtMs(s.commands.proclist.medianNs)],
      ['ps', (s) => fmtMs(s.commands.ps.medianNs)],
      ['/bin/true', (s) => fmtMs(s.commands.true.medianNs)],
      ['launcher', (s) => (s.commands.launcher ? fmtMs(s.commands.launcher.medianNs) : '-')],
      ['proclist/ps', (s) => fmtX(1 / s.commands.ps.ratioToFirst)],
      ['proclist/true', (s) => fmtX(1 / s.commands.true.ratioToFirst)],
      ['launcher/proclist', (s) => (s.commands.launcher ? fmtX(s.commands.launcher.ratioToFirst) : '-')]] },
  { title: 'processTable and the async calls, in-process: median ms (ratios in the same rounds)',
    sizes: withTableAsync,
    columns: [EXTRA, TABLE,
      ['processTable', (s) => fmtMs(s.snapshot.table.medianNs)],
      ['/pairs wall (CPU)', (s) => aside(fmtX3(s.snapshot.table.ratio), fmtX3(s.snapshot.table.cpuRatio))],
      ['psList (/processTable, processTable in those rounds)', (s) => aside(fmtMs(s.snapshot.psListVsTable.medianNs),
        fmtX(s.snapshot.psListVsTable.ratio) + (s.snapshot.tableWithPsList ? ', ' + fmtMs(s.snapshot.tableWithPsList.medianNs) : ''))],
      ['pairs', (s) => fmtMs(s.asyncSnapshot.sync.medianNs)],
      ['pairs async (/sync)', (s) => aside(fmtMs(s.asyncSnapshot.async.medianNs), fmtX3(s.asyncSnapshot.async.ratio))],
      ['processTable', (s) => fmtMs(s.asyncSnapshot.table.medianNs)],
      ['processTableAsync (/sync)', (s) => aside(fmtMs(s.asyncSnapshot.tableAsync.medianNs), fmtX3(s.asyncSnapshot.tableAsync.ratio))],
      ['loop delay p99, max: processTableAsync; pairs async', (s) => {
        const busy = loopDelays(s.eventLoop);
        return fmtMs(busy.tableAsync.p99Ns) + ', ' + fmtMs(busy.tableAsync.maxNs) + '; ' + fmtMs(busy.async.p99Ns) + ', ' +
          fmtMs(busy.async.maxNs);
      }],
      ['ps-list check: processes, names compared (differ: after the executable; kernel threads), only in ps-list', (s) => {
        const c = s.psListCheck;
        return c.stable + ', ' + aside(c.namesCompared, c.namedAfterExecutable + '; ' + c.kernelNamesDiffer) + ', ' + c.onlyTheirs;
      }]] },
  { title: 'Async snapshot and descendants, in-process: median ms (ratio in the same rounds)',
    sizes: (s) => s.asyncSnapshot,
    columns: [EXTRA, TABLE,
      ['sync', (s) => fmtMs(s.asyncSnapshot.sync.medianNs)],
      ['async (/sync)', (s) => aside(fmtMs(s.asyncSnapshot.async.medianNs), fmtX3(s.asyncSnapshot.async.ratio))],
      ['loop delay p99, max (idle p99; spinning thread p99)', (s) => {
        const busy = loopDelays(s.eventLoop).async;
        return aside(fmtMs(busy.p99Ns) + ', ' + fmtMs(busy.maxNs), fmtMs(s.eventLoop.idleP99Ns) + '; ' + fmtMs(s.eventLoop.spinP99Ns));
      }],
      ['sync in those rounds', (s) => fmtMs(s.eventLoop.syncNs)],
      ['descendantsOf(pid)', (s) => (s.descendants ? fmtMs(s.descendants.descendantsOf.medianNs) : '-')],
      ['pidtree(pid) (/descendantsOf)', (s) => (s.descendants ?
        aside(fmtMs(s.descendants.pidtree.medianNs), fmtX(s.descendants.pidtree.ratio)) : '-')],
      ['descendantsOf(1, list)', (s) => fmtMs(s.descendantsInList.descendantsOf.medianNs)]] }
];

// The Markdown tables: the main one for the README's Performance section,
// the rest for docs/performance.md.
const EXTRA_PROCESSES = ['extra processes', EXTRA[1]];
const IN_THE_TABLE = ['processes in the table', TABLE[1]];
const MARKDOWN_TABLES = [
  { columns: [EXTRA_PROCESSES, IN_THE_TABLE,
    ['GetProcessListSnapshot', (s) => fmtMs(s.snapshot.addon.medianNs) + ' ms'],
    ['add-on ÷ floor, CPU (wall)', (s) => aside(fmtX3(1 / s.snapshot.floor.cpuRatio), fmtX3(1 / s.snapshot.floor.ratio))],
    ['JS /proc reader ÷ add-on', (s) => fmtX(s.snapshot.jsProc.ratio)],
    ['ps ÷ add-on', (s) => fmtX(s.snapshot.ps.ratio)],
    ['pidtree ÷ add-on', (s) => fmtX(s.snapshot.pidtree.ratio)],
    ['ps-list ÷ add-on', (s) => fmtX(s.snapshot.psList.ratio)],
    ['proclist ÷ ps', (s) => fmtX(1 / s.commands.ps.ratioToFirst)],
    ['proclist ÷ /bin/true', (s) => fmtX(1 / s.commands.true.ratioToFirst)],
    ['proclist, native (through its Node launcher)', (s) => fmtMs(s.commands.proclist.medianNs) + ' ms' +
      (s.commands.launcher ? ' (' + fmtMs(s.commands.launcher.medianNs) + ' ms)' : '')]] },
  { sizes: withTableAsync,
    columns: [EXTRA_PROCESSES,
      ['processTable', (s) => fmtMs(s.snapshot.table.medianNs) + ' ms'],
      ['processTable ÷ GetProcessListSnapshot', (s) => fmtX3(s.snapshot.table.ratio)],
      ['ps-list ÷ processTable', (s) => fmtX(s.snapshot.psListVsTable.ratio)],
      ['processTableAsync ÷ processTable', (s) => fmtX3(s.asyncSnapshot.tableAsync.ratio)],
      ['GetProcessListSnapshotAsync ÷ GetProcessListSnapshot', (s) => fmtX3(s.asyncSnapshot.async.ratio)],
      ['event-loop delay p99 during processTableAsync (during GetProcessListSnapshotAsync)', (s) => {
        const busy = loopDelays(s.eventLoop);
        return fmtMs(busy.tableAsync.p99Ns) + ' ms (' + fmtMs(busy.async.p99Ns) + ' ms)';
      }]] },
  { sizes: (s) => s.fields,
    columns: [EXTRA_PROCESSES,
      ['processTable', (s) => fmtMs(s.fields.plain.medianNs) + ' ms'],
      ['with cpuTime, threads, state', (s) => fmtX3(s.fields.statLine.ratio)],
      ['with memory', (s) => fmtX3(s.fields.memory.ratio)],
      ['with every field', (s) => fmtX3(s.fields.all.ratio)],
      ['ps-list ÷ processTable with its fields', (s) => fmtX(s.fields.psList.ratio)],
      ['pidusage(pid) ÷ processInfo(pid) (processInfo)', (s) => (s.processInfo ?
        aside(fmtX(s.processInfo.pidusage.ratio), fmtMs(s.processInfo.processInfo.medianNs) + ' ms') : '–')],
      ['processTableAsync ÷ processTable, a processor busy', (s) => (s.asyncBusy ? fmtX3(s.asyncBusy.tableAsync.ratio) : '–')],
      ['GetProcessListSnapshotAsync ÷ GetProcessListSnapshot, a processor busy', (s) => (s.asyncBusy ?
        fmtX3(s.asyncBusy.async.ratio) : '–')]] },
  { sizes: (s) => s.asyncSnapshot,
    columns: [EXTRA_PROCESSES, IN_THE_TABLE,
      ['GetProcessListSnapshotAsync ÷ GetProcessListSnapshot', (s) => fmtX3(s.asyncSnapshot.async.ratio)],
      ['event-loop delay p99 during async snapshots (idle; a spinning thread)', (s) =>
        fmtMs(loopDelays(s.eventLoop).async.p99Ns) + ' ms (' + fmtMs(s.eventLoop.idleP99Ns) + '; ' + fmtMs(s.eventLoop.spinP99Ns) + ' ms)'],
      ['one GetProcessListSnapshot', (s) => fmtMs(s.eventLoop.syncNs) + ' ms'],
      ['pidtree(pid) ÷ descendantsOf(pid)', (s) => (s.descendants ? fmtX(s.descendants.pidtree.ratio) : '–')],
      ['descendantsOf(1, list)', (s) => fmtMs(s.descendantsInList.descendantsOf.medianNs) + ' ms']] }
];

// A table's lines: tab-separated under its title, or Markdown (the numbers
// right-aligned); none when it has no size to show.
function tableLines(table, results, markdown) {
  const sizes = results.sizes.filter(table.sizes || (() => true));
  if (sizes.length === 0) return [];
  const row = (cells) => (markdown ? '| ' + cells.join(' | ') + ' |' : cells.join('\t'));
  const header = table.columns.map(([name]) => name);
  return (markdown ? [row(header), '|' + header.map(() => ' ---: |').join('')] : [table.title, row(header)])
    .concat(sizes.map((s) => row(table.columns.map(([, cell]) => cell(s)))));
}

// --- the reports -----------------------------------------------------------
// Blocks of lines, blank lines between; empty blocks are left out.
function blocks(list) {
  return list.filter((block) => block.length > 0).map((block) => block.join('\n')).join('\n\n');
}

// What is measured once: killTree and the async calls' footprint, the mask
// and the memory, as text lines.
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
}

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
}

function text(results) {
  const goals = ['Goals:' + (results.quick ? ' not judged in a --quick run' : '')];
  if (!results.quick) results.goals.forEach((g) => {
    goals.push('  ' + (g.met ? 'met   ' : 'MISSED') + '  ' + g.what + ': ' + fmtGoal(g) + ' (goal ' + g.goal + ')');
  });
  return blocks(TEXT_TABLES.map((t) => tableLines(t, results, false))
    .concat([killAndFootprint(results), affinityAndMemory(results), goals]));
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

// The same numbers as text(), as Markdown.
function markdown(results) {
  const [main, table, fields, async] = MARKDOWN_TABLES.map((t) => tableLines(t, results, true));
  const symbols = (text) => text.replace('<=', '≤').replace('>=', '≥').replace(' / ', ' ÷ ');
  const goals = results.quick || !results.goals ? [] : results.goals.map((g) => '- ' + (g.met ? 'met' : '**missed**') + ': ' +
    symbols(g.what) + ': ' + fmtGoal(g) + ' (goal ' + symbols(g.goal) + ')');
  return blocks([main, table, fields, markdownAtRest(results), async, goals]);
}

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
