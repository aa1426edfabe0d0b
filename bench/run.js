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
//
// The same for the package's JavaScript: processTable against the pairs and
// against ps-list, the async calls whose walk runs on libuv's thread pool
// (time per call, and how late the event loop's timers run meanwhile),
// descendantsOf against pidtree, killTree against tree-kill, and what the
// async calls keep (memory over many calls, threads of fresh instances).
//
// The pieces: options.js, setup.js (tools, build), process-table.js (the
// sleeping processes), contenders.js (what is timed in-process), phases.js
// (what is measured at each size), timing.js, report.js, plot.js.
const fs = require('fs');
const path = require('path');
const { root, out } = require('./common');
const { parseOptions, UsageError, USAGE } = require('./options');
const setup = require('./setup');
const processTable = require('./process-table');
const contenders = require('./contenders');
const phases = require('./phases');
const report = require('./report');
const { plot } = require('./plot');

function publish(results, options) {
  const text = report.write(results);
  console.log(text);
  if (options.plot) {
    // A smoke run's plot is not the README's, also when it is replotted.
    const svg = results.quick ? path.join(out, 'performance.svg') : path.join(__dirname, 'performance.svg');
    console.log('\nplot: ' + path.relative(root, plot(results, svg)));
  }
  console.log(report.machineLine(results.machine));
}

async function main(options) {
  if (options.replot) return publish(report.read(), options);
  setup.checkTools(options);
  fs.mkdirSync(out, { recursive: true });
  setup.build();

  const { sizes, rest } = processTable.sizesThatFit(options.sizes);
  const ctx = {
    quick: options.quick,
    contenders: {
      snapshot: await contenders.load(contenders.SNAPSHOT),
      async: await contenders.load(contenders.ASYNC),
      fields: await contenders.load(contenders.FIELDS),
      info: await contenders.load(contenders.INFO),
      descendants: await contenders.load(contenders.DESCENDANTS),
      inList: await contenders.load(contenders.IN_LIST),
      kill: await contenders.load(contenders.KILL)
    }
  };
  const results = { machine: report.describeMachine(), quick: options.quick, sizes: [] };
  console.error('bench: ' + results.machine.cpu + ', ' + results.machine.cores + ' cores; ' + rest + ' processes at rest');

  for (let i = 0; i < sizes.length; i++) {
    const extra = sizes[i];
    const { before, table, grower } = await processTable.grow(extra);
    console.error('bench: +' + extra + ' sleeping processes (' + table + ' in the table)');
    const at = { ...ctx, extra, table, grower };
    const entry = { extra, table };
    for (const phase of phases.PER_SIZE) entry[phase.key] = await phase.run(at);
    if (i === sizes.length - 1) {
      for (const phase of phases.AT_LAST_SIZE) results[phase.key] = await phase.run(at);
    }
    results.sizes.push(entry);
    await processTable.shrink(before);
  }
  for (const phase of phases.AT_END) results[phase.key] = await phase.run(ctx);
  publish(results, options);
}

let options;
try {
  options = parseOptions(process.argv.slice(2));
} catch (err) {
  if (!(err instanceof UsageError)) throw err;
  console.error('bench: ' + err.message + '\n' + USAGE);
  process.exit(2);
}

main(options).then(() => {
  processTable.killSleepersNow();
}, (err) => {
  processTable.killSleepersNow();
  console.error(err && err.stack || err);
  process.exitCode = 1;
});
