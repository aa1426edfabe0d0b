'use strict';
// The socket table: socketTable({ port }) against find-process's port lookup
// and a spawn of `ss -tlnp`, and the whole table against its floor (the
// least C++ doing the same reads, bench/socket_floor.cc), at rest and with
// extra sleeping processes (bench/process-table.js). Linux only; a
// benchmark, never a test. Prints a table and writes bench/out/sockets.json.
//
//   node bench/sockets.js [--sizes 0,2000] [--rounds N]
const fs = require('fs');
const net = require('net');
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

// Median milliseconds of `rounds` runs of `fn` (awaited), after one unmeasured.
async function time(rounds, fn) {
  await fn();
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const start = process.hrtime.bigint();
    await fn();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return median(times);
}

async function measure(port, rounds) {
  const found = torv.socketTable({ port });
  if (!found.some((s) => s.pid === process.pid)) throw new Error('socketTable({ port }) misses our listener');
  const theirs = await findProcess('port', port);
  if (!theirs.some((p) => p.pid === process.pid)) throw new Error('find-process misses our listener');
  const floor = childProcess.execFileSync(helper('socket_floor'), [String(rounds)], { encoding: 'utf8' });
  return {
    filtered: await time(rounds, () => torv.socketTable({ port })),
    filteredAsync: await time(rounds, () => torv.socketTableAsync({ port })),
    findProcess: await time(Math.max(5, rounds / 10), () => findProcess('port', port)),
    ss: await time(Math.max(5, rounds / 10), () => childProcess.spawnSync('ss', ['-tlnp'], { stdio: 'ignore' })),
    whole: await time(rounds, () => torv.socketTable()),
    floor: Number(floor.split(' ')[0]),
    sockets: torv.socketTable().length
  };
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
    ['socketTable(); floor', (r) => `${ms(r.whole)}; ${ms(r.floor)} (${r.sockets} sockets)`, '']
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
