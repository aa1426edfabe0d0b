'use strict';
// Child of bench/run.js: times CALLS calls of CreateAffinityMask with
// standard output wherever the parent put it, and writes the result to REPORT.
var fs = require('fs');
var path = require('path');

var calls = Number(process.argv[2]);
var reportFile = process.argv[3];
var native = require(path.join(__dirname, '..'));

for (var w = 0; w < 1000; w++) native.CreateAffinityMask(1, 4);
var start = process.hrtime.bigint();
for (var i = 0; i < calls; i++) native.CreateAffinityMask(i & 7, 4);
var ns = Number(process.hrtime.bigint() - start);
fs.writeFileSync(reportFile, JSON.stringify({ nsPerCall: ns / calls }));
