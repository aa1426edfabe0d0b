'use strict';
// The socket table: socketTable({ port }) against find-process's port lookup
// and a spawn of `ss -tlnp`, and the whole table against its floor (the
// least C++ doing the same reads on as many threads, bench/socket_floor.cc),
// at rest and with
// extra sleeping processes (bench/process-table.js). Linux only; a
// benchmark, never a test. Prints a table and writes bench/out/sockets.json.
//
//   node bench/sockets.js [--sizes 0,2000] [--rounds N]
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const childProcess = require('child_process');
const { out, helper, median } = require('./common');
const setup = require('./setup');
const processTable = require('./process-table');
const torv = require('..');
const findProcess = require('find-process').default;

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at < 0 ? fallback : process.argv[at + 1];
}

// Milliseconds of one run of `fn` (awaited).
async function once(fn) {
  const start = process.hrtime.bigint();
  await fn();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// The medians of `rounds` rounds, each running every contender once (the
// spawning ones every tenth round): the machine's load of a moment weighs
// on all of them alike.
async function measure(port, rounds) {
  const found = torv.socketTable({ port });
  if (!found.some((s) => s.pid === process.pid)) throw new Error('socketTable({ port }) misses our listener');
  const theirs = await findProcess('port', port);
  if (!theirs.some((p) => p.pid === process.pid)) throw new Error('find-process misses our listener');
  // As many threads as the table shares its walk among (src/linux/socket_table.cc:
  // one per 64 processes, at most 4 and the processors).
  const pids = fs.readdirSync('/proc').filter((n) => /^[1-9]\d*$/.test(n)).length;
  const threads = Math.min(4, os.cpus().length, Math.max(1, Math.floor(pids / 64)));
  const contenders = {
    filtered: () => torv.socketTable({ port }),
    filteredAsync: () => torv.socketTableAsync({ port }),
    whole: () => torv.socketTable(),
    floor: () => Number(childProcess.execFileSync(helper('socket_floor'), ['3', String(threads)], { encoding: 'utf8' })
      .split(' ')[0]),
    findProcess: () => findProcess('port', port),
    ss: () => childProcess.spawnSync('ss', ['-tlnp'], { stdio: 'ignore' })
  };
  const spawning = ['findProcess', 'ss'];
  const times = {};
  for (const name of Object.keys(contenders)) times[name] = [];
  for (let round = 0; round <= rounds; round++) {
    for (const [name, fn] of Object.entries(contenders)) {
      if (spawning.includes(name) && round % 10 !== 0) continue;
      // The floor times itself (its own start is not the reads').
      const ms = name === 'floor' ? fn() : await once(fn);
      // The first round warms every one up.
      if (round > 0 || spawning.includes(name)) times[name].push(ms);
    }
  }
  const result = { threads, sockets: torv.socketTable().length };
  for (const name of Object.keys(times)) result[name] = median(times[name]);
  return result;
}

async function main() {
  if (process.platform !== 'linux') throw new Error('the benchmark reads /proc: Linux only');
  if (childProcess.spawnSync('ss', ['-V'], { stdio: 'ignore' }).status !== 0) throw new Error('ss not found (Debian: iproute2)');
  setup.build();
  fs.mkdirSync(out, { recursive: true });
  const sizes = option('--sizes', '0,2000').split(',').map(Number);
  const rounds = Number(option('--rounds', '100'));
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const results = [];
  try {
    for (const extra of processTable.sizesThatFit(sizes).sizes) {
      const { before, table } = await processTable.grow(extra);
      const m = await measure(server.address().port, rounds);
      results.push(Object.assign({ extra, table }, m));
      await processTable.shrink(before);
    }
  } finally {
    processTable.killSleepersNow();
    server.close();
  }
  fs.writeFileSync(path.join(out, 'sockets.json'), JSON.stringify(results, null, 2));
  const ms = (v) => v.toFixed(2) + ' ms';
  const x = (v) => v.toFixed(2) + '×';
  const rows = [
    ['socketTable({ port })', (r) => ms(r.filtered), ''],
    ['socketTableAsync({ port })', (r) => ms(r.filteredAsync), ''],
    ['find-process ÷ socketTable({ port })', (r) => x(r.findProcess / r.filtered), '≥ 10'],
    ['spawn of ss -tlnp ÷ socketTable({ port })', (r) => x(r.ss / r.filtered), '≥ 1.5'],
    ['socketTable() ÷ its floor', (r) => x(r.whole / r.floor), '≤ 1.2'],
    ['socketTable(); floor', (r) => `${ms(r.whole)}; ${ms(r.floor)} (${r.sockets} sockets, ${r.threads} threads)`, '']
  ];
  console.log(`| measure | ${results.map((r) => `+${r.extra} (${r.table})`).join(' | ')} | goal |`);
  console.log(`| --- | ${results.map(() => '---:').join(' | ')} | --- |`);
  for (const [name, cell, goal] of rows) console.log(`| ${name} | ${results.map(cell).join(' | ')} | ${goal} |`);
}

main().catch((err) => {
  processTable.killSleepersNow();
  console.error(err.stack);
  process.exitCode = 1;
});
