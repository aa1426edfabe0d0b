'use strict';
// Child of bench/timing.js: times CALLS calls of CreateAffinityMask with
// standard output wherever the parent put it, and writes the result to REPORT.
//
//   node bench/time-affinity-mask.js CALLS REPORT
const fs = require('fs');
const path = require('path');

const calls = Number(process.argv[2]);
const reportFile = process.argv[3];
const native = require(path.join(__dirname, '..'));

for (let w = 0; w < 1000; w++) native.CreateAffinityMask(1, 4);
const start = process.hrtime.bigint();
for (let i = 0; i < calls; i++) native.CreateAffinityMask(i & 7, 4);
const ns = Number(process.hrtime.bigint() - start);
fs.writeFileSync(reportFile, JSON.stringify({ nsPerCall: ns / calls }));
