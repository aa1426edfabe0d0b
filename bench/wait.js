'use strict';
// The waits for a process's end, measured (Linux; a benchmark, never a test):
//   node bench/wait.js [ROUNDS]
// - waitForExit's latency from SIGKILL to the promise's reaction, for an
//   orphan (not a child of this process), with pidfds and with the polling
//   forced on (lib/wait.js's forcePolling), ROUNDS each (50 unless given);
// - 1000 waits at once: memory, descriptors and threads they add, how late a
//   5 ms timer runs meanwhile, and how long after the last SIGKILL the last
//   promise settles;
// - watchProcesses' CPU time per interval against one processTableAsync.
// Prints a JSON report; docs/performance.md records a run.
const fs = require('fs');
const { spawn } = require('child_process');
const torv = require('..');
const wait = require('../lib/wait');

const ROUNDS = Number(process.argv[2]) || 50;
const MANY = 1000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function percentile(values, p) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * p))];
}

// `count` sleeps started by a shell that waits for them (so that none is
// left a zombie, which pid 1 would not reap here): none is a child of this
// process. As table entries.
async function orphans(count) {
  const shell = spawn('sh', ['-c', `for i in $(seq ${count}); do sleep 600 </dev/null >/dev/null 2>&1 & echo $!; done; ` +
    'exec >&-; wait'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let out = '';
  shell.stdout.on('data', (d) => { out += d; });
  await new Promise((resolve) => shell.stdout.once('close', resolve));
  return out.trim().split('\n').map(Number).map((pid) => torv.processInfo(pid));
}

function kill(entries) {
  for (const e of entries) {
    const now = torv.processInfo(e.pid, { fields: ['state'] });
    if (now && now.startTime === e.startTime && now.state !== 'Z') process.kill(e.pid, 'SIGKILL');
  }
}

async function latency(polling) {
  wait.forcePolling = polling;
  const ms = [];
  try {
    for (let i = 0; i < ROUNDS; i++) {
      const [entry] = await orphans(1);
      let resolvedAt = 0;
      const waiting = torv.waitForExit(entry).then(() => { resolvedAt = nowMs(); });
      await sleep(20);
      const killedAt = nowMs();
      process.kill(entry.pid, 'SIGKILL');
      await waiting;
      ms.push(resolvedAt - killedAt);
    }
  } finally {
    wait.forcePolling = false;
  }
  return { median: median(ms), p90: percentile(ms, 0.9), max: Math.max(...ms) };
}

const count = (dir) => fs.readdirSync(dir).length;
const rss = () => Number(fs.readFileSync('/proc/self/statm', 'utf8').split(' ')[1]) * 4096;

async function many(polling) {
  wait.forcePolling = polling;
  const entries = await orphans(MANY);
  try {
    global.gc && global.gc();
    const before = { rss: rss(), heap: process.memoryUsage().heapUsed, fds: count('/proc/self/fd'),
      threads: count('/proc/self/task') };
    let settled = 0;
    let lastAt = 0;
    const all = entries.map((e) => torv.waitForExit(e).then(() => { settled++; lastAt = nowMs(); }));
    await sleep(200);
    global.gc && global.gc();
    const after = { rss: rss(), heap: process.memoryUsage().heapUsed, fds: count('/proc/self/fd'),
      threads: count('/proc/self/task') };
    // How late a 5 ms timer runs while the waits are pending, over a second.
    let late = 0;
    let at = nowMs();
    const lag = setInterval(() => {
      const t = nowMs();
      late = Math.max(late, t - at - 5);
      at = t;
    }, 5);
    await sleep(1000);
    clearInterval(lag);
    const killedAt = nowMs();
    kill(entries);
    const lastKillAt = nowMs();
    await Promise.all(all);
    return {
      waits: settled,
      bytesEach: { rss: Math.round((after.rss - before.rss) / MANY), heap: Math.round((after.heap - before.heap) / MANY) },
      descriptorsAdded: after.fds - before.fds,
      threadsAdded: after.threads - before.threads,
      timerLateMaxMs: Number(late.toFixed(2)),
      killMs: Number((lastKillAt - killedAt).toFixed(1)),
      lastSettledAfterLastKillMs: Number((lastAt - lastKillAt).toFixed(1)),
    };
  } finally {
    kill(entries);
    wait.forcePolling = false;
  }
}

// CPU time of `reads` reads of the table by watchProcesses (interval 100 ms)
// and by processTableAsync alone, per read.
async function watchCost(reads) {
  const table = { start: process.cpuUsage() };
  for (let i = 0; i < reads; i++) await torv.processTableAsync();
  const tableUs = process.cpuUsage(table.start);
  const watch = { start: process.cpuUsage() };
  let n = -1;
  await new Promise((resolve) => {
    const watcher = torv.watchProcesses({ interval: 100 });
    const poll = setInterval(() => {
      // Each interval ends with one read; count them by the timer.
      if (++n >= reads) {
        clearInterval(poll);
        watcher.close();
        resolve();
      }
    }, 100);
  });
  const watchUs = process.cpuUsage(watch.start);
  const per = (u) => Number(((u.user + u.system) / 1000 / reads).toFixed(3));
  return { processes: torv.processTable().length, tableAsyncMs: per(tableUs), watchPerIntervalMs: per(watchUs),
    ratio: Number((per(watchUs) / per(tableUs)).toFixed(2)) };
}

async function main() {
  const report = {
    node: process.version,
    kernel: fs.readFileSync('/proc/sys/kernel/osrelease', 'utf8').trim(),
    cpus: require('os').cpus().length,
    latencyPidfd: await latency(false),
    latencyPolling: await latency(true),
    manyPidfd: await many(false),
    manyPolling: await many(true),
    watchAtRest: await watchCost(50),
  };
  const extra = await orphans(MANY);
  try {
    report.watchWith1000More = await watchCost(30);
  } finally {
    kill(extra);
  }
  console.log(JSON.stringify(report, null, 2));
}

if (require.main === module) main();
