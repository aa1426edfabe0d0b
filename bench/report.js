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
  ps: 3,              // ps time / add-on time, at 2000 extra processes
  pidtree: 3,
  psList: 7,
  proclistVsPs: 0.25, // proclist time / ps time, from 500 extra processes on
  proclistVsTrue: 2,  // proclist time / /bin/true time, at rest
  asyncVsSync: 1.2,   // await GetProcessListSnapshotAsync() / GetProcessListSnapshot(), at every size
  loopDelayMs: 1,     // the event loop's p99 delay during async snapshots, at 8000 extra processes
  descendants: 10,    // pidtree(pid) time / descendantsOf(pid) time, at 2000 extra processes
  inListMs: 1         // descendantsOf(1, list) over the list alone, at 8000 extra processes
};

function fmtMs(ns) { return (ns / 1e6).toFixed(ns < 1e7 ? 3 : 1); }
function fmtX(x) { return x.toFixed(2) + 'x'; }
function fmtX3(x) { return x.toFixed(3) + 'x'; }  // for goals a few per cent wide
function fmtGoal(g) { return g.unit === 'ms' ? fmtMs(g.value * 1e6) + ' ms' : fmtX3(g.value); }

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
    if (s.asyncSnapshot) {
      const ra = s.asyncSnapshot.async.ratio;
      goals.push({ what: 'async / sync snapshot at +' + s.extra, value: ra, goal: '<= ' + GOALS.asyncVsSync, met: ra <= GOALS.asyncVsSync });
    }
    if (s.eventLoop && s.extra === 8000) {
      const ms = s.eventLoop.p99Ns / 1e6;
      goals.push({ what: 'event-loop delay p99 during async snapshots at +8000', value: ms, unit: 'ms',
        goal: '<= ' + GOALS.loopDelayMs + ' ms', met: ms <= GOALS.loopDelayMs });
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
    const lines = ['GetProcessListSnapshot / floor: CPU time of the calling thread (wall clock)'];
    lines.push(['extra', 'table', 'in-process', 'own process'].join('\t'));
    results.sizes.forEach((s) => {
      const n = s.snapshot;
      lines.push([s.extra, s.table, fmtX3(1 / n.floor.cpuRatio) + ' (' + fmtX3(1 / n.floor.ratio) + ')',
        fmtX3(1 / n.floorOwn.cpuRatio) + ' (' + fmtX3(1 / n.floorOwn.ratio) + ')'].join('\t'));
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

  function asyncAndTree(results) {
    const sizes = results.sizes.filter((s) => s.asyncSnapshot);
    if (sizes.length === 0) return [];
    const lines = ['Async snapshot and descendants, in-process: median ms (ratio in the same rounds)'];
    lines.push(['extra', 'table', 'sync', 'async (/sync)', 'loop delay p99, max (idle p99; spinning thread p99)', 'sync in those rounds',
      'descendantsOf(pid)', 'pidtree(pid) (/descendantsOf)', 'descendantsOf(1, list)'].join('\t'));
    sizes.forEach((s) => {
      const a = s.asyncSnapshot;
      const e = s.eventLoop;
      const d = s.descendants;
      const l = s.descendantsInList;
      lines.push([s.extra, s.table, fmtMs(a.sync.medianNs), fmtMs(a.async.medianNs) + ' (' + fmtX3(a.async.ratio) + ')',
        fmtMs(e.p99Ns) + ', ' + fmtMs(e.maxNs) + ' (' + fmtMs(e.idleP99Ns) + '; ' + fmtMs(e.spinP99Ns) + ')', fmtMs(e.syncNs),
        d ? fmtMs(d.descendantsOf.medianNs) : '-', d ? fmtMs(d.pidtree.medianNs) + ' (' + fmtX(d.pidtree.ratio) + ')' : '-',
        fmtMs(l.descendantsOf.medianNs)].join('\t'));
    });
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
function markdown(results) {
  const rows = [];
  rows.push('| extra processes | processes in the table | GetProcessListSnapshot | add-on ÷ floor, CPU (wall) | JS /proc reader ÷ add-on | ps ÷ add-on | pidtree ÷ add-on | ps-list ÷ add-on | proclist ÷ ps | proclist ÷ /bin/true | proclist, native (through its Node launcher) |');
  rows.push('| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
  results.sizes.forEach((s) => {
    const n = s.snapshot;
    const p = s.commands;
    rows.push('| ' + [s.extra, s.table, fmtMs(n.addon.medianNs) + ' ms', fmtX3(1 / n.floor.cpuRatio) + ' (' + fmtX3(1 / n.floor.ratio) + ')',
      fmtX(n.jsProc.ratio), fmtX(n.ps.ratio), fmtX(n.pidtree.ratio), fmtX(n.psList.ratio),
      fmtX(1 / p.ps.ratioToFirst), fmtX(1 / p.true.ratioToFirst),
      fmtMs(p.proclist.medianNs) + ' ms' + (p.launcher ? ' (' + fmtMs(p.launcher.medianNs) + ' ms)' : '')].join(' | ') + ' |');
  });
  const sizes = results.sizes.filter((s) => s.asyncSnapshot);
  if (sizes.length > 0) {
    rows.push('');
    rows.push('| extra processes | processes in the table | GetProcessListSnapshotAsync ÷ GetProcessListSnapshot | event-loop delay p99 during async snapshots (idle; a spinning thread) | one GetProcessListSnapshot | pidtree(pid) ÷ descendantsOf(pid) | descendantsOf(1, list) |');
    rows.push('| ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
    sizes.forEach((s) => {
      const e = s.eventLoop;
      rows.push('| ' + [s.extra, s.table, fmtX3(s.asyncSnapshot.async.ratio), fmtMs(e.p99Ns) + ' ms (' + fmtMs(e.idleP99Ns) + '; ' + fmtMs(e.spinP99Ns) + ' ms)',
        fmtMs(e.syncNs) + ' ms', s.descendants ? fmtX(s.descendants.pidtree.ratio) : '–',
        fmtMs(s.descendantsInList.descendantsOf.medianNs) + ' ms'].join(' | ') + ' |');
    });
  }
  return rows.join('\n');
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
