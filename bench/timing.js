'use strict';
// The clocks: contenders in-process in alternating rounds, whole commands in
// hyperfine rounds, peak memory, and CreateAffinityMask in a child process.
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const v8 = require('v8');
const vm = require('vm');
const { out, helper, median, run } = require('./common');

// A handle on the collector without a command-line flag, for timeBatch.
v8.setFlagsFromString('--expose-gc');
const collectGarbage = vm.runInNewContext('gc');

// This thread's CPU time, from the floor's binding (built before anything is
// timed, so it is loaded on first use).
let threadCpuNs = null;
function threadCpuClock() {
  if (!threadCpuNs) threadCpuNs = require(helper('floor.node')).threadCpuNs;
  return threadCpuNs;
}

// Mean nanoseconds per call over `calls` calls: wall clock, and for the
// synchronous in-process contenders also the CPU time of this thread (all
// their work runs on it; other programs on a busy machine do not move it).
// The garbage of the previous batch (ps-list's and the JavaScript reader's
// strings) is collected first, untimed, so that no batch pays for another's.
async function timeBatch(c, calls) {
  collectGarbage();
  if (c.own) {
    const times = c.own(calls);
    const mean = (k) => times.reduce((a, t) => a + t[k], 0) / times.length;
    return { wall: mean('wall'), cpu: mean('cpu') };
  }
  const cpuNs = threadCpuClock();
  const cpuStart = cpuNs();
  const start = process.hrtime.bigint();
  if (c.async) {
    for (let i = 0; i < calls; i++) await c.fn();
  } else {
    for (let j = 0; j < calls; j++) c.fn();
  }
  const wall = Number(process.hrtime.bigint() - start) / calls;
  return { wall, cpu: c.native ? (cpuNs() - cpuStart) / calls : null };
}

// Times contenders (contenders.js) against the first of them, keyed by
// their keys: median wall and CPU time per call and the ratios to the first.
async function compareInProcess(contenders, plan) {
  // Warm up, then size each contender's batch to about plan.batchMs.
  const batch = {};
  for (const c of contenders) {
    await timeBatch(c, 2);
    const one = (await timeBatch(c, 3)).wall;
    batch[c.key] = Math.max(1, Math.min(plan.maxBatch, Math.round(plan.batchMs * 1e6 / one)));
  }
  const samples = {};
  contenders.forEach((c) => { samples[c.key] = []; });
  const started = Date.now();
  for (let r = 0; r < plan.maxRounds; r++) {
    if (r >= plan.minRounds && Date.now() - started > plan.budgetMs) break;
    // Alternate: each round starts with the next contender, every other
    // round goes backwards, so no one always runs right after the same one.
    const order = contenders.map((_, k) => contenders[(k + r) % contenders.length]);
    if (r % 2) order.reverse();
    for (const c of order) samples[c.key].push(await timeBatch(c, batch[c.key]));
  }
  // Ratios are taken within each round, then the median over rounds: the
  // machine's load drifts between rounds far more than within one.
  const base = samples[contenders[0].key];
  const result = {};
  contenders.forEach((c) => {
    const wall = samples[c.key].map((t) => t.wall);
    const cpu = samples[c.key].map((t) => t.cpu);
    result[c.key] = {
      medianNs: median(wall),
      ratio: median(wall.map((ns, r) => ns / base[r].wall)),
      cpuMedianNs: cpu[0] === null ? null : median(cpu),
      cpuRatio: cpu[0] === null ? null : median(cpu.map((ns, r) => ns / base[r].cpu)),
      rounds: wall.length,
      batch: batch[c.key]
    };
  });
  return result;
}

// Rounds of hyperfine with the commands ({key: command line}) in alternating
// order. Medians pool all runs; ratios to the first command are the median
// of the rounds' ratios.
function compareCommands(commands, plan) {
  const keys = Object.keys(commands);
  const times = keys.map(() => []);
  const roundMedians = keys.map(() => []);
  const json = path.join(out, 'hyperfine.json');
  for (let r = 0; r < plan.rounds; r++) {
    const order = keys.map((_, k) => k);
    if (r % 2) order.reverse();
    const args = ['-N', '--style', 'none', '--output', 'null', '--warmup', String(plan.warmup),
      '--runs', String(plan.runs), '--export-json', json];
    order.forEach((k) => args.push(commands[keys[k]]));
    // hyperfine's warnings about outliers on a busy machine are expected here.
    const h = childProcess.spawnSync('hyperfine', args, { stdio: ['ignore', 'ignore', 'pipe'], encoding: 'utf8' });
    if (h.status !== 0) throw new Error('hyperfine failed: ' + (h.error || h.stderr));
    const results = JSON.parse(fs.readFileSync(json, 'utf8')).results;
    order.forEach((k, n) => {
      times[k] = times[k].concat(results[n].times);
      roundMedians[k].push(median(results[n].times));
    });
  }
  const result = {};
  keys.forEach((key, k) => {
    result[key] = {
      medianNs: median(times[k]) * 1e9,
      runs: times[k].length,
      // this command's time / the first command's, per round
      ratioToFirst: median(roundMedians[k].map((m, r) => m / roundMedians[0][r]))
    };
  });
  return result;
}

// Peak resident memory of a command, the median of three runs.
function maxRssKiB(command, args) {
  const samples = [];
  for (let i = 0; i < 3; i++) samples.push(Number(run(helper('runrss'), [command].concat(args)).trim()));
  return median(samples);
}

// CreateAffinityMask per call, in a child whose stdout is /dev/null or a
// pipe, in alternating order.
function timeAffinityMask(plan) {
  const script = path.join(__dirname, 'time-affinity-mask.js');
  const samples = { devnull: [], pipe: [] };
  for (let r = 0; r < plan.rounds; r++) {
    const order = r % 2 ? ['pipe', 'devnull'] : ['devnull', 'pipe'];
    order.forEach((where) => {
      const report = path.join(out, 'affinity-' + where + '.json');
      if (where === 'devnull') {
        const nul = fs.openSync('/dev/null', 'w');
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

module.exports = { compareInProcess, compareCommands, maxRssKiB, timeAffinityMask };
