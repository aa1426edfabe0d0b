'use strict';
// `npm run bench`: the process-table snapshot and proclist against the
// kernel's floor and against what users would run instead, at rest and with
// 500, 2000 and 8000 extra sleeping processes. Prints a table, checks the
// goals and writes bench/out/results.json and the README's plot
// (bench/performance.svg). Linux only; needs hyperfine and gnuplot.
//
//   node bench/run.js [--quick] [--sizes 0,500,2000,8000] [--no-plot]
//   node bench/run.js --replot   (report and plot bench/out/results.json again)
//
// --quick is a smoke run (sizes 0 and 50, few rounds) that checks that every
// piece works; its numbers mean nothing.
var childProcess = require('child_process');
var fs = require('fs');
var os = require('os');
var path = require('path');
var v8 = require('v8');
var vm = require('vm');

// A handle on the collector without a command-line flag, for timeBatch.
v8.setFlagsFromString('--expose-gc');
var collectGarbage = vm.runInNewContext('gc');

var root = path.join(__dirname, '..');
var out = path.join(__dirname, 'out');
// The programs of the CMake tree out/release (bench/build.sh).
var built = path.join(root, 'out', 'release');
var proclist = path.join(built, 'proclist');
var psArgs = ['-e', '-o', 'pid=,ppid='];
var psNamesArgs = ['-e', '-o', 'comm=,pid=,ppid='];

var options = parseOptions(process.argv.slice(2));

// Goals, as ratios; the README quotes them.
var GOALS = {
  floor: 1.05,        // add-on time / floor time, at every size
  ps: 3,              // ps time / add-on time, at 2000 extra processes
  pidtree: 3,
  psList: 7,
  proclistVsPs: 0.25, // proclist time / ps time, from 500 extra processes on
  proclistVsTrue: 2   // proclist time / /bin/true time, at rest
};

function parseOptions(argv) {
  var o = { quick: false, sizes: null, plot: true };
  for (var i = 0; i < argv.length; i++) {
    if (argv[i] === '--quick') o.quick = true;
    else if (argv[i] === '--no-plot') o.plot = false;
    else if (argv[i] === '--replot') o.replot = true;
    else if (argv[i] === '--sizes') o.sizes = argv[++i].split(',').map(Number);
    else throw new Error('unknown option ' + argv[i]);
  }
  if (!o.sizes) o.sizes = o.quick ? [0, 50] : [0, 500, 2000, 8000];
  return o;
}

// ---------------------------------------------------------------- helpers

function median(values) {
  var s = values.slice().sort(function (a, b) { return a - b; });
  var m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

function nowNs() { return process.hrtime.bigint(); }
var threadCpuNs = null;  // from the floor's binding, once built

function processCount() {
  return fs.readdirSync('/proc').filter(function (n) { return /^[1-9]\d*$/.test(n); }).length;
}

function readNumber(file) {
  return Number(fs.readFileSync(file, 'utf8').trim());
}

function maxUserProcesses() {
  var line = fs.readFileSync('/proc/self/limits', 'utf8').split('\n')
    .filter(function (l) { return /^Max processes/.test(l); })[0] || '';
  var soft = line.split(/\s{2,}/)[1];
  return soft === undefined || soft === 'unlimited' ? Infinity : Number(soft);
}

function has(command) {
  return childProcess.spawnSync('sh', ['-c', 'command -v ' + command], { stdio: 'ignore' }).status === 0;
}

function run(file, args) {
  return childProcess.execFileSync(file, args, { encoding: 'utf8', maxBuffer: 256 << 20 });
}

// ------------------------------------------------- the sleeping processes

// One spawner at a time, in its own session and process group. It kills and
// reaps its children when its stdin closes (also when this process dies), on
// SIGTERM, or after its time limit; they die with it if it is killed.
var sleepers = null;

function startSleepers(count, maxSeconds) {
  var child = childProcess.spawn(path.join(built, 'bench', 'sleepers'), [String(count), String(maxSeconds)], {
    detached: true, stdio: ['pipe', 'pipe', 'inherit']
  });
  sleepers = child;
  return new Promise(function (resolve, reject) {
    var text = '';
    child.stdout.on('data', function (chunk) {
      text += chunk;
      if (/ready \d+\n/.test(text)) resolve(child);
    });
    child.on('exit', function (code) {
      if (sleepers === child) sleepers = null;
      reject(new Error('sleepers exited with ' + code + ' before it was ready'));
    });
  });
}

function stopSleepers() {
  var child = sleepers;
  if (!child) return Promise.resolve();
  sleepers = null;
  return new Promise(function (resolve) {
    child.on('exit', resolve);
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    child.stdin.end();
    child.kill('SIGTERM');
  });
}

function killSleepersNow() {
  if (!sleepers) return;
  try { process.kill(-sleepers.pid, 'SIGKILL'); } catch (err) { /* already gone */ }
  sleepers = null;
}

process.on('exit', killSleepersNow);
['SIGINT', 'SIGTERM', 'SIGHUP'].forEach(function (signal) {
  process.on(signal, function () {
    killSleepersNow();
    process.exit(128 + os.constants.signals[signal]);
  });
});

async function waitForTable(target, slack) {
  // The kernel reaps asynchronously; wait until the table has settled.
  for (var i = 0; i < 100; i++) {
    if (Math.abs(processCount() - target) <= slack) return;
    await new Promise(function (r) { setTimeout(r, 100); });
  }
}

// --------------------------------------------- snapshot, per call, in-process

function parsePairs(text) {
  var pairs = [];
  var lines = text.split('\n');
  for (var i = 0; i < lines.length; i++) {
    var f = lines[i].trim().split(/\s+/);
    if (f.length === 2) pairs.push(Number(f[0]), Number(f[1]));
  }
  return pairs;
}

// What a user writes without a package: the same pairs from /proc in JavaScript.
function jsProcPairs() {
  var pairs = [];
  var names = fs.readdirSync('/proc');
  for (var i = 0; i < names.length; i++) {
    var name = names[i];
    var c = name.charCodeAt(0);
    if (c < 49 || c > 57) continue;
    var stat;
    try {
      stat = fs.readFileSync('/proc/' + name + '/stat', 'latin1');
    } catch (err) {
      continue;  // ended meanwhile
    }
    var end = stat.lastIndexOf(')');
    pairs.push(Number(name), parseInt(stat.slice(end + 4), 10));
  }
  return pairs;
}

async function loadContenders() {
  var native = require(root);
  var floor = require(path.join(built, 'bench', 'floor.node'));
  threadCpuNs = floor.threadCpuNs;
  var psList, pidtree;
  try {
    psList = (await import('ps-list')).default;
    pidtree = (await import('pidtree')).default;
  } catch (err) {
    throw new Error('ps-list or pidtree is missing: `npm install` installs them (devDependencies; ps-list needs Node >= 20)\n' + err.message);
  }
  // Each yields the table; `own` contenders time themselves in their own
  // process and return per-call nanoseconds.
  return [
    { key: 'addon', label: 'GetProcessListSnapshot', native: true, fn: native.GetProcessListSnapshot },
    { key: 'floor', label: 'floor (in-process)', native: true, fn: floor.walk },
    { key: 'floorOwn', label: 'floor (own process)', native: true, own: function (calls) {
      return run(path.join(built, 'bench', 'floor'), [String(calls)]).trim().split('\n').map(function (l) {
        var f = l.split(' ');
        return { wall: Number(f[0]), cpu: Number(f[1]) };
      });
    } },
    { key: 'jsProc', label: 'JavaScript /proc reader', fn: jsProcPairs },
    { key: 'ps', label: 'ps -e -o pid=,ppid=', fn: function () { return parsePairs(run('ps', psArgs)); } },
    { key: 'pidtree', label: 'pidtree(-1, {advanced})', async: true,
      fn: function () { return pidtree(-1, { advanced: true }); } },
    { key: 'psList', label: 'ps-list', async: true, fn: function () { return psList(); } }
  ];
}

// Mean nanoseconds per call over `calls` calls: wall clock, and for the
// synchronous in-process contenders also the CPU time of this thread (all
// their work runs on it; other programs on a busy machine do not move it).
// The garbage of the previous batch (ps-list's and the JavaScript reader's
// strings) is collected first, untimed, so that no batch pays for another's.
async function timeBatch(c, calls) {
  collectGarbage();
  if (c.own) {
    var times = c.own(calls);
    var sum = function (k) { return times.reduce(function (a, t) { return a + t[k]; }, 0) / times.length; };
    return { wall: sum('wall'), cpu: sum('cpu') };
  }
  var cpuStart = threadCpuNs();
  var start = nowNs();
  if (c.async) {
    for (var i = 0; i < calls; i++) await c.fn();
  } else {
    for (var j = 0; j < calls; j++) c.fn();
  }
  var wall = Number(nowNs() - start) / calls;
  return { wall: wall, cpu: c.native ? (threadCpuNs() - cpuStart) / calls : null };
}

async function benchSnapshots(contenders, plan) {
  // Warm up, then size each contender's batch to about plan.batchMs.
  var batch = {};
  for (var i = 0; i < contenders.length; i++) {
    var c = contenders[i];
    await timeBatch(c, 2);
    var one = (await timeBatch(c, 3)).wall;
    batch[c.key] = Math.max(1, Math.min(plan.maxBatch, Math.round(plan.batchMs * 1e6 / one)));
  }
  var samples = {};
  contenders.forEach(function (c) { samples[c.key] = []; });
  var started = Date.now();
  for (var r = 0; r < plan.maxRounds; r++) {
    if (r >= plan.minRounds && Date.now() - started > plan.budgetMs) break;
    // Alternate: each round starts with the next contender, every other
    // round goes backwards, so no one always runs right after the same one.
    var order = contenders.map(function (_, k) { return contenders[(k + r) % contenders.length]; });
    if (r % 2) order.reverse();
    for (var k = 0; k < order.length; k++) {
      samples[order[k].key].push(await timeBatch(order[k], batch[order[k].key]));
    }
  }
  // Ratios are taken within each round, then the median over rounds: the
  // machine's load drifts between rounds far more than within one.
  var result = {};
  contenders.forEach(function (c) {
    var wall = samples[c.key].map(function (t) { return t.wall; });
    var cpu = samples[c.key].map(function (t) { return t.cpu; });
    result[c.key] = {
      medianNs: median(wall),
      ratio: median(wall.map(function (ns, r) { return ns / samples.addon[r].wall; })),
      cpuMedianNs: cpu[0] === null ? null : median(cpu),
      cpuRatio: cpu[0] === null ? null : median(cpu.map(function (ns, r) { return ns / samples.addon[r].cpu; })),
      rounds: wall.length,
      batch: batch[c.key]
    };
  });
  return result;
}

// ----------------------------------------------- whole processes (hyperfine)

// Rounds of hyperfine with the commands in alternating order. Medians pool
// all runs; ratios to the first command are the median of the rounds' ratios.
function benchCommands(commands, plan) {
  var times = commands.map(function () { return []; });
  var roundMedians = commands.map(function () { return []; });
  var json = path.join(out, 'hyperfine.json');
  for (var r = 0; r < plan.rounds; r++) {
    var order = commands.map(function (_, k) { return k; });
    if (r % 2) order.reverse();
    var args = ['-N', '--style', 'none', '--output', 'null', '--warmup', String(plan.warmup),
      '--runs', String(plan.runs), '--export-json', json];
    order.forEach(function (k) { args.push(commands[k]); });
    // hyperfine's warnings about outliers on a busy machine are expected here.
    var h = childProcess.spawnSync('hyperfine', args, { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
    if (h.status !== 0) throw new Error('hyperfine failed: ' + (h.error || h.stderr));
    var results = JSON.parse(fs.readFileSync(json, 'utf8')).results;
    order.forEach(function (k, n) {
      times[k] = times[k].concat(results[n].times);
      roundMedians[k].push(median(results[n].times));
    });
  }
  return times.map(function (t, k) {
    return {
      medianNs: median(t) * 1e9,
      runs: t.length,
      // this command's time / the first command's, per round
      ratioToFirst: median(roundMedians[k].map(function (m, r) { return m / roundMedians[0][r]; }))
    };
  });
}

// ------------------------------------------------------ affinity, memory

function benchAffinity(plan) {
  var script = path.join(__dirname, 'time-affinity-mask.js');
  var samples = { devnull: [], pipe: [] };
  for (var r = 0; r < plan.rounds; r++) {
    var order = r % 2 ? ['pipe', 'devnull'] : ['devnull', 'pipe'];
    order.forEach(function (where) {
      var report = path.join(out, 'affinity-' + where + '.json');
      if (where === 'devnull') {
        var nul = fs.openSync('/dev/null', 'w');
        childProcess.execFileSync(process.execPath, [script, String(plan.calls), report],
          { stdio: ['ignore', nul, 'inherit'] });
        fs.closeSync(nul);
      } else {
        // A pipe that this process drains (execFileSync reads it to the end).
        childProcess.execFileSync(process.execPath, [script, String(plan.calls), report],
          { stdio: ['ignore', 'pipe', 'inherit'], maxBuffer: 1 << 30 });
      }
      samples[where].push(JSON.parse(fs.readFileSync(report, 'utf8')).nsPerCall);
    });
  }
  return { devnullNs: median(samples.devnull), pipeNs: median(samples.pipe) };
}

function maxRssKiB(command, args) {
  var samples = [];
  for (var i = 0; i < 3; i++) samples.push(Number(run(path.join(built, 'bench', 'runrss'), [command].concat(args)).trim()));
  return median(samples);
}

function benchMemory() {
  var load = 'require(' + JSON.stringify(root) + ')';
  return {
    proclistKiB: maxRssKiB(proclist, []),
    psKiB: maxRssKiB('ps', psNamesArgs),
    nodeLoadedKiB: maxRssKiB(process.execPath, ['-e', load]),
    nodeSnapshotKiB: maxRssKiB(process.execPath, ['-e', load + '.GetProcessListSnapshot()'])
  };
}

// ------------------------------------------------------------ report

function fmtMs(ns) { return (ns / 1e6).toFixed(ns < 1e7 ? 3 : 1); }
function fmtX(x) { return x.toFixed(2) + 'x'; }
function fmtX3(x) { return x.toFixed(3) + 'x'; }  // for goals a few per cent wide

function machine() {
  var cpu = os.cpus()[0];
  return {
    cpu: cpu ? cpu.model : 'unknown',
    cores: os.cpus().length,
    memoryGiB: Math.round(os.totalmem() / (1 << 30)),
    kernel: os.release(),
    os: (function () {
      try {
        return /PRETTY_NAME="([^"]*)"/.exec(fs.readFileSync('/etc/os-release', 'utf8'))[1];
      } catch (err) { return os.type(); }
    })(),
    node: process.version,
    ps: run('ps', ['--version']).trim(),
    hyperfine: run('hyperfine', ['--version']).trim(),
    date: new Date().toISOString()
  };
}

function report(results) {
  var lines = [];
  var keys = ['addon', 'floor', 'floorOwn', 'jsProc', 'ps', 'pidtree', 'psList'];
  lines.push('Snapshot per call, in-process: median ms (ratio to GetProcessListSnapshot in the same run)');
  lines.push(['extra', 'table'].concat(keys).join('\t'));
  results.sizes.forEach(function (s) {
    lines.push([s.extra, s.table].concat(keys.map(function (k) {
      var ns = s.snapshot[k].medianNs;
      return fmtMs(ns) + (k === 'addon' ? '' : ' (' + fmtX(s.snapshot[k].ratio) + ')');
    })).join('\t'));
  });
  lines.push('');
  lines.push('GetProcessListSnapshot / floor: CPU time of the calling thread (wall clock)');
  lines.push(['extra', 'table', 'in-process', 'own process'].join('\t'));
  results.sizes.forEach(function (s) {
    var n = s.snapshot;
    lines.push([s.extra, s.table, fmtX3(1 / n.floor.cpuRatio) + ' (' + fmtX3(1 / n.floor.ratio) + ')',
      fmtX3(1 / n.floorOwn.cpuRatio) + ' (' + fmtX3(1 / n.floorOwn.ratio) + ')'].join('\t'));
  });
  lines.push('');
  lines.push('Whole process (hyperfine): median ms; proclist / ps, proclist / true');
  lines.push(['extra', 'table', 'proclist', 'ps', '/bin/true', 'proclist/ps', 'proclist/true'].join('\t'));
  results.sizes.forEach(function (s) {
    var p = s.commands;
    lines.push([s.extra, s.table, fmtMs(p.proclist.medianNs), fmtMs(p.ps.medianNs), fmtMs(p.true.medianNs),
      fmtX(1 / p.ps.ratioToFirst), fmtX(1 / p.true.ratioToFirst)].join('\t'));
  });
  lines.push('');
  if (results.affinity) {
    lines.push('CreateAffinityMask per call (4 lines to stdout): /dev/null ' +
      (results.affinity.devnullNs / 1e3).toFixed(2) + ' us, pipe ' + (results.affinity.pipeNs / 1e3).toFixed(2) + ' us');
  }
  if (results.memory) {
    var m = results.memory;
    lines.push('Peak RSS at ' + results.memory.table + ' processes: proclist ' + m.proclistKiB + ' KiB, ps ' + m.psKiB +
      ' KiB; node with the add-on loaded ' + m.nodeLoadedKiB + ' KiB, after one snapshot ' + m.nodeSnapshotKiB +
      ' KiB (+' + (m.nodeSnapshotKiB - m.nodeLoadedKiB) + ' KiB)');
  }
  lines.push('');
  lines.push('Goals:' + (results.quick ? ' not judged in a --quick run' : ''));
  if (!results.quick) results.goals.forEach(function (g) {
    lines.push('  ' + (g.met ? 'met   ' : 'MISSED') + '  ' + g.what + ': ' + fmtX3(g.value) + ' (goal ' + g.goal + ')');
  });
  return lines.join('\n');
}

// The README's table: the same numbers as report(), as Markdown.
function markdown(results) {
  var rows = [];
  rows.push('| extra processes | processes in the table | GetProcessListSnapshot | add-on ÷ floor, CPU (wall) | JS /proc reader ÷ add-on | ps ÷ add-on | pidtree ÷ add-on | ps-list ÷ add-on | proclist ÷ ps | proclist ÷ /bin/true |');
  rows.push('| ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |');
  results.sizes.forEach(function (s) {
    var n = s.snapshot;
    var p = s.commands;
    rows.push('| ' + [s.extra, s.table, fmtMs(n.addon.medianNs) + ' ms', fmtX3(1 / n.floor.cpuRatio) + ' (' + fmtX3(1 / n.floor.ratio) + ')',
      fmtX(n.jsProc.ratio), fmtX(n.ps.ratio), fmtX(n.pidtree.ratio), fmtX(n.psList.ratio),
      fmtX(1 / p.ps.ratioToFirst), fmtX(1 / p.true.ratioToFirst)].join(' | ') + ' |');
  });
  return rows.join('\n');
}

function checkGoals(results) {
  var goals = [];
  results.sizes.forEach(function (s) {
    var ratio = 1 / s.snapshot.floor.cpuRatio;
    goals.push({ what: 'add-on / floor (CPU time) at +' + s.extra, value: ratio, goal: '<= ' + GOALS.floor, met: ratio <= GOALS.floor });
    if (s.extra === 2000) {
      [['ps', GOALS.ps], ['pidtree', GOALS.pidtree], ['psList', GOALS.psList]].forEach(function (g) {
        var r = s.snapshot[g[0]].ratio;
        goals.push({ what: g[0] + ' / add-on at +2000', value: r, goal: '>= ' + g[1], met: r >= g[1] });
      });
    }
    var p = s.commands;
    if (s.extra >= 500) {
      var rp = 1 / p.ps.ratioToFirst;
      goals.push({ what: 'proclist / ps at +' + s.extra, value: rp, goal: '<= ' + GOALS.proclistVsPs, met: rp <= GOALS.proclistVsPs });
    }
    if (s.extra === 0) {
      var rt = 1 / p.true.ratioToFirst;
      goals.push({ what: 'proclist / true at rest', value: rt, goal: '<= ' + GOALS.proclistVsTrue, met: rt <= GOALS.proclistVsTrue });
    }
  });
  return goals;
}

function plot(results) {
  // One line per size: table size, then each contender's median in ms.
  var dat = path.join(out, 'snapshot.dat');
  var rows = ['# table addon floor jsProc ps pidtree psList proclist psNames'];
  results.sizes.forEach(function (s) {
    var n = s.snapshot;
    rows.push([s.table, n.addon, n.floor, n.jsProc, n.ps, n.pidtree, n.psList, s.commands.proclist, s.commands.ps]
      .map(function (v) { return typeof v === 'number' ? v : (v.medianNs / 1e6).toFixed(4); }).join(' '));
  });
  fs.writeFileSync(dat, rows.join('\n') + '\n');
  // A smoke run's plot is not the README's.
  var top = Math.max.apply(null, results.sizes.map(function (s) {
    return Math.max(s.snapshot.psList.medianNs, s.commands.ps.medianNs) / 1e6;
  }));
  var svg = options.quick ? path.join(out, 'performance.svg') : path.join(__dirname, 'performance.svg');
  var m = results.machine;
  var script = [
    'set terminal svg size 860,560 dynamic noenhanced font "sans,12" background "white"',
    'set output ' + JSON.stringify(svg),
    'set title ' + JSON.stringify('Reading the process table: median time per snapshot (' + m.cores + ' cores, Linux ' + m.kernel + ')'),
    'set xlabel "processes in the table"',
    'set ylabel "milliseconds (log scale)"',
    'set logscale xy',
    'set grid',
    // An empty decade on top holds the key.
    'set key top left opaque box',
    'set yrange [*:' + Math.pow(10, Math.ceil(Math.log10(top) + 1.5)) + ']',
    'set xrange [50:20000]',
    'set format y "%g"',
    'plot ' + [
      '"' + dat + '" u 1:2 w lp lw 2 pt 7 lc rgb "#1b7837" t "GetProcessListSnapshot (add-on)"',
      '"" u 1:3 w lp lw 1 pt 6 dt 2 lc rgb "#000000" t "floor: /proc walk in C++"',
      '"" u 1:4 w lp pt 5 lc rgb "#2166ac" t "JavaScript /proc reader"',
      '"" u 1:5 w lp pt 9 lc rgb "#b2182b" t "ps -e -o pid=,ppid= via child_process"',
      '"" u 1:6 w lp pt 11 lc rgb "#e08214" t "pidtree"',
      '"" u 1:7 w lp pt 13 lc rgb "#762a83" t "ps-list"',
      '"" u 1:8 w lp lw 2 pt 7 dt 3 lc rgb "#5aae61" t "proclist, whole process"',
      '"" u 1:9 w lp pt 9 dt 3 lc rgb "#d6604d" t "ps -e -o comm=,pid=,ppid=, whole process"'
    ].join(', ')
  ].join('\n');
  childProcess.execFileSync('gnuplot', [], { input: script });
  // The data file's path is not the reader's business.
  fs.writeFileSync(svg, fs.readFileSync(svg, 'utf8').split(out + '/').join(''));
  return svg;
}

// ------------------------------------------------------------ main

function publish(results) {
  results.goals = checkGoals(results);
  fs.writeFileSync(path.join(out, 'results.json'), JSON.stringify(results, null, 2) + '\n');
  var text = report(results);
  fs.writeFileSync(path.join(out, 'results.txt'), text + '\n');
  fs.writeFileSync(path.join(out, 'results.md'), markdown(results) + '\n');
  console.log(text);
  if (options.plot) console.log('\nplot: ' + path.relative(root, plot(results)));
  console.log('machine: ' + results.machine.cpu + ', ' + results.machine.cores + ' cores, ' +
    results.machine.memoryGiB + ' GiB, ' + results.machine.os + ', Linux ' + results.machine.kernel +
    ', Node ' + results.machine.node + ', ' + results.machine.ps);
}

async function main() {
  if (options.replot) return publish(JSON.parse(fs.readFileSync(path.join(out, 'results.json'), 'utf8')));
  if (process.platform !== 'linux') throw new Error('the benchmark reads /proc: Linux only');
  ['hyperfine', 'ps', 'g++', 'cmake'].concat(options.plot ? ['gnuplot'] : []).forEach(function (tool) {
    if (!has(tool)) throw new Error(tool + ' not found (Debian: apt-get install hyperfine gnuplot-nox procps g++ cmake)');
  });
  fs.mkdirSync(out, { recursive: true });
  childProcess.execFileSync('bash', [path.join(__dirname, 'build.sh')], { stdio: 'inherit' });

  // Room for the largest table: below pid_max, threads-max and our process
  // limit, with a margin for the rest of the machine.
  var limit = Math.min(readNumber('/proc/sys/kernel/pid_max'), readNumber('/proc/sys/kernel/threads-max'),
    maxUserProcesses());
  var rest = processCount();
  var sizes = options.sizes.filter(function (n) {
    var ok = n >= 0 && n <= 20000 && rest + n + 2000 <= limit;
    if (!ok) console.error('bench: skipping +' + n + ' processes: the limit here is ' + limit + ' with ' + rest + ' running');
    return ok;
  });

  var q = options.quick;
  var contenders = await loadContenders();
  var results = { machine: machine(), quick: q, sizes: [] };
  console.error('bench: ' + results.machine.cpu + ', ' + results.machine.cores + ' cores; ' + rest + ' processes at rest');

  for (var i = 0; i < sizes.length; i++) {
    var extra = sizes[i];
    var before = processCount();
    if (extra > 0) {
      await startSleepers(extra, 1800);
      await waitForTable(before + extra, Math.max(20, extra / 50));
    }
    var table = processCount();
    console.error('bench: +' + extra + ' sleeping processes (' + table + ' in the table)');
    // Two phases: the add-on against the floor alone, in tight alternation;
    // then the add-on against the alternatives, whose child processes and
    // garbage would otherwise blur a difference of a few per cent.
    var native = await benchSnapshots(contenders.filter(function (c) { return c.native; }), {
      batchMs: q ? 5 : 20, maxBatch: 200, minRounds: q ? 2 : 15, maxRounds: q ? 2 : 61, budgetMs: q ? 0 : 30000
    });
    var others = await benchSnapshots(contenders.filter(function (c) { return !c.native || c.key === 'addon'; }), {
      batchMs: q ? 5 : 20, maxBatch: 200, minRounds: q ? 2 : 9, maxRounds: q ? 2 : 41, budgetMs: q ? 0 : 45000
    });
    var snapshot = Object.assign({}, others, native);
    snapshot.addonWithOthers = others.addon;
    var commands = benchCommands([proclist, 'ps ' + psNamesArgs.join(' '), '/bin/true'],
      { rounds: q ? 2 : 6, runs: q ? 3 : (extra >= 8000 ? 8 : extra >= 2000 ? 15 : 30), warmup: q ? 1 : 3 });
    var memory = extra === sizes[sizes.length - 1] ? benchMemory() : null;
    if (memory) { memory.table = table; results.memory = memory; }
    results.sizes.push({
      extra: extra, table: table, snapshot: snapshot,
      commands: { proclist: commands[0], ps: commands[1], true: commands[2] }
    });
    await stopSleepers();
    await waitForTable(before, 20);
  }
  results.affinity = benchAffinity({ rounds: q ? 2 : 9, calls: q ? 1000 : 100000 });
  publish(results);
}

main().then(function () {
  killSleepersNow();
}, function (err) {
  killSleepersNow();
  console.error(err && err.stack || err);
  process.exitCode = 1;
});
