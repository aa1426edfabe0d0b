'use strict';
// The clocks: contenders in-process in alternating rounds, the event loop's
// delay while asynchronous ones run, calls that each need a fresh subject (a
// process tree to kill), whole commands in hyperfine rounds, peak memory,
// and, in child processes, CreateAffinityMask and what the async calls keep.
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { monitorEventLoopDelay } = require('perf_hooks');
const { Worker } = require('worker_threads');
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
// An asynchronous contender's calls are awaited one after another, so each
// batch times calls in sequence, not a pile of pending ones.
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

// Sizes a contender's batch to about plan.batchMs, after a warm-up (which
// also starts libuv's pool threads, at the first async call).
async function batchSize(c, plan) {
  await timeBatch(c, 2);
  const one = (await timeBatch(c, 3)).wall;
  return Math.max(1, Math.min(plan.maxBatch, Math.round(plan.batchMs * 1e6 / one)));
}

// Times contenders (contenders.js) against the first of them (or the one a
// contender names as `against`), keyed by their keys: median wall and CPU
// time per call and the ratios.
async function compareInProcess(contenders, plan) {
  const batch = {};
  for (const c of contenders) batch[c.key] = await batchSize(c, plan);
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
  const result = {};
  contenders.forEach((c) => {
    const base = samples[c.against || contenders[0].key];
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

// How late the event loop's timers ran while `work` (async) ran, from
// perf_hooks' histogram, whose resolution is a whole number of milliseconds.
// Node records the whole interval between two ticks of its timer, the
// resolution included, so that is taken off. In ns.
async function loopDelayWhile(work, resolutionMs) {
  collectGarbage();
  const histogram = monitorEventLoopDelay({ resolution: resolutionMs });
  histogram.enable();
  const calls = await work();
  histogram.disable();
  const late = (ns) => Math.max(0, ns - resolutionMs * 1e6);
  return { p99: late(histogram.percentile(99)), max: late(histogram.max), calls };
}

// A worker thread that spins for the given time per message: what any busy
// thread costs the event loop on this machine (on two cores it takes one from
// the main thread and whatever else runs), to hold the delay of the walk on
// the pool's threads against.
function startSpinner() {
  const worker = new Worker(`
    const { parentPort } = require('worker_threads');
    parentPort.on('message', (ns) => {
      const end = process.hrtime.bigint() + BigInt(Math.round(ns));
      while (process.hrtime.bigint() < end);
      parentPort.postMessage(null);
    });`, { eval: true });
  return {
    spin: (ns) => new Promise((resolve) => {
      worker.once('message', resolve);
      worker.postMessage(ns);
    }),
    stop: () => worker.terminate()
  };
}

// Calls `fn` (async) back to back for `ms`; gives the number of calls.
async function backToBack(fn, ms) {
  const end = process.hrtime.bigint() + BigInt(ms * 1e6);
  let calls = 0;
  while (process.hrtime.bigint() < end) {
    await fn();
    calls++;
  }
  return calls;
}

// The event loop's delay while each of `asyncCs` is awaited back to back
// for plan.busyMs, against the loop left idle for plan.idleMs (the machine's
// own share), against a worker thread that spins as long as a synchronous
// call takes, back to back for plan.busyMs, and against the time of one
// call of `syncC`, which holds the loop for all of it; in alternating order,
// medians over the rounds.
//
// First each async contender runs back to back for plan.warmUpMs, untimed:
// V8 starts a process with a small young generation and grows it as
// objects survive, and the scavenges of that growth (each table's objects
// live until the call settles) belong to a fresh process, not to the call.
async function compareEventLoopDelay(asyncCs, syncC, plan) {
  const syncBatch = await batchSize(syncC, plan);
  const spinNs = (await timeBatch(syncC, syncBatch)).wall;
  for (const c of asyncCs) await backToBack(c.fn, plan.warmUpMs);
  const spinner = startSpinner();
  await spinner.spin(0);
  const ms = plan.resolutionMs;
  const steps = {
    idle: () => loopDelayWhile(() => new Promise((resolve) => setTimeout(resolve, plan.idleMs)), ms),
    spin: () => loopDelayWhile(() => backToBack(() => spinner.spin(spinNs), plan.busyMs), ms),
    sync: () => timeBatch(syncC, syncBatch)
  };
  asyncCs.forEach((c) => {
    steps[c.key] = () => loopDelayWhile(() => backToBack(c.fn, plan.busyMs), ms);
  });
  const keys = Object.keys(steps);
  const samples = {};
  keys.forEach((key) => { samples[key] = []; });
  try {
    for (let r = 0; r < plan.rounds; r++) {
      const order = keys.map((_, k) => keys[(k + r) % keys.length]);
      if (r % 2) order.reverse();
      for (const key of order) samples[key].push(await steps[key]());
    }
  } finally {
    await spinner.stop();
  }
  const busy = {};
  asyncCs.forEach((c) => {
    const s = samples[c.key];
    busy[c.key] = {
      p99Ns: median(s.map((x) => x.p99)),
      maxNs: Math.max(...s.map((x) => x.max)),
      callsPerRound: median(s.map((x) => x.calls))
    };
  });
  return {
    resolutionMs: ms,
    busy,
    idleP99Ns: median(samples.idle.map((s) => s.p99)),
    spinP99Ns: median(samples.spin.map((s) => s.p99)),
    syncNs: median(samples.sync.map((s) => s.wall)),
    busyMs: plan.busyMs,
    warmUpMs: plan.warmUpMs,
    rounds: plan.rounds
  };
}

// Contenders that each need a subject of their own for every call (a
// process tree, which the call ends): per round, each in alternating order
// gets a fresh one from `prepare()`, is timed on it once (`fn(subject)`,
// awaited), and `finish(subject, outcome, contender)` checks what it left,
// untimed. A first round warms up, untimed. Medians of the calls and of the
// rounds' ratios to the first contender.
async function compareOnFreshSubjects(contenders, { prepare, finish, rounds }) {
  const samples = {};
  contenders.forEach((c) => { samples[c.key] = []; });
  for (const c of contenders) {
    const subject = await prepare();
    await finish(subject, await c.fn(subject), c);
  }
  for (let r = 0; r < rounds; r++) {
    const order = r % 2 ? contenders.slice().reverse() : contenders;
    for (const c of order) {
      const subject = await prepare();
      collectGarbage();
      const start = process.hrtime.bigint();
      const outcome = await c.fn(subject);
      samples[c.key].push(Number(process.hrtime.bigint() - start));
      await finish(subject, outcome, c);
    }
  }
  const base = samples[contenders[0].key];
  const result = {};
  contenders.forEach((c) => {
    const wall = samples[c.key];
    result[c.key] = { medianNs: median(wall), ratio: median(wall.map((ns, r) => ns / base[r])), rounds: wall.length };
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

// What the async calls keep, in a fresh Node (bench/async-footprint.js):
// resident memory over plan.calls calls of each, and the threads and memory
// that plan.instances fresh instances of the package add.
function asyncFootprint(plan) {
  const report = path.join(out, 'async-footprint.json');
  childProcess.execFileSync(process.execPath, ['--expose-gc', path.join(__dirname, 'async-footprint.js'),
    String(plan.calls), String(plan.instances), report], { stdio: ['ignore', 'ignore', 'inherit'] });
  return JSON.parse(fs.readFileSync(report, 'utf8'));
}

module.exports = {
  compareInProcess, compareEventLoopDelay, compareOnFreshSubjects, compareCommands, maxRssKiB, timeAffinityMask,
  asyncFootprint
};
