'use strict';
// Runs inside a Windows node.exe (under Wine) against one torv_native.node:
//   node addon_check.js ADDON RESULTS.json load STDOUT_FILE
//   node addon_check.js ADDON RESULTS.json refused
// Writes its findings to RESULTS.json: checks made in here, the snapshot, the
// host's pid, and the diagnostic lines that standard output must hold at the
// end (the caller compares them with the file that stdout went to). Nothing
// else is written to stdout, so that file holds the add-on's lines alone.
// Plain ES2015: it also runs in Node 7.
var fs = require('fs');
var contract = require('../fixtures/snapshot-contract');

var addonPath = process.argv[2];
var resultsPath = process.argv[3];
var mode = process.argv[4];
var stdoutFile = process.argv[5];  // where this process's stdout goes

var results = {
  pid: process.pid,
  ppid: typeof process.ppid === 'number' ? process.ppid : null,
  modules: process.versions.modules,
  checks: [],
  snapshot: null,
  expectedStdout: ''
};

function check(name, ok, detail) {
  results.checks.push({ name: name, ok: !!ok, detail: ok ? undefined : detail });
}

function save() {
  fs.writeFileSync(resultsPath, JSON.stringify(results));
}

function same(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

if (mode === 'refused') {
  // A build bound to a host library that this host is not: the loader refuses
  // the file, no code of the module runs, and the host carries on.
  var error = null;
  try {
    require(addonPath);
  } catch (e) {
    error = e;
  }
  check('the loader refuses the module: require throws an Error', error instanceof Error,
    String(error));
  save();
  process.exit(0);
}

var native = require(addonPath);

// --- exports ---------------------------------------------------------------
check('exports: CreateAffinityMask, then GetProcessListSnapshot',
  same(Object.keys(native), ['CreateAffinityMask', 'GetProcessListSnapshot']), Object.keys(native));
Object.keys(native).forEach(function (name) {
  var d = Object.getOwnPropertyDescriptor(native, name);
  check('exports: ' + name + ' is a function in a plain data property',
    typeof d.value === 'function' && d.writable && d.enumerable && d.configurable, d);
});

// --- GetProcessListSnapshot -------------------------------------------------
var snapshot = native.GetProcessListSnapshot();
results.snapshot = snapshot;
var shape = contract.shapeProblem(snapshot);
check('snapshot: an array of even length', shape === null && snapshot.length > 0, shape || 'empty');
var elements = shape === null ? contract.elementsProblem(snapshot) : shape;
check('snapshot: every element an integer from 0 to 4294967295, no pid twice', elements === null, elements);
var self = contract.entryProblem(snapshot, process.pid);
check('snapshot: lists this host process', self === null, self);
// Node 7 has no process.ppid.
if (results.ppid !== null) {
  var parent = contract.entryProblem(snapshot, process.pid, results.ppid);
  check('snapshot: this process\'s parent is process.ppid', parent === null, parent);
}
// Node 7 has no process.ppid: then the host's own entry is checked without it.
var ownParent = results.ppid === null ? undefined : results.ppid;
[[1], ['x', {}], [null, undefined, 3]].forEach(function (args) {
  var p = contract.ownSnapshotProblem(native.GetProcessListSnapshot.apply(null, args), ownParent);
  check('snapshot: arguments are ignored (' + JSON.stringify(args) + ')', p === null, p);
});

// --- CreateAffinityMask ------------------------------------------------------
// [description, arguments, lines written (index, count, mask, mask) or null, returned]
function describe(args) {
  return args.map(function (v) { return typeof v === 'string' ? JSON.stringify(v) : String(v); }).join(', ');
}
var cases = require('../fixtures/affinity-cases').map(function (c) {
  var lines = c[2];
  return [describe([c[0], c[1]]), [c[0], c[1]], [lines[0], lines[1], lines[2], lines[2]], lines[2]];
}).concat([
  ['1, 4, extra arguments ignored', [1, 4, 99, 'x'], ['1', '4', '240', '240'], '240']
]);
var expectedLines = [];
cases.forEach(function (c) {
  var returned = native.CreateAffinityMask.apply(null, c[1]);
  check('CreateAffinityMask(' + c[0] + ') returns ' + JSON.stringify(c[3]), returned === c[3], returned);
  if (c[2]) expectedLines = expectedLines.concat(c[2]);
});

// Undefined without converting, or the conversion's exception after both
// conversions; none writes a line (the stdout file is compared at the end).
var argumentTable = require('../fixtures/argument-cases');
var table = argumentTable.argumentCases();
table.cases.forEach(function (c) {
  var problem = argumentTable.runCase(native.CreateAffinityMask, c, table.ran);
  check('CreateAffinityMask(' + c.what + '): ' + ('throws' in c ? 'throws after both conversions' :
    'returns undefined, converting nothing'), problem === null, problem);
});

// The module's standard output is its C runtime's own stream, fully
// buffered on a file: nothing has reached the file yet.
var sizeAfterTable = fs.statSync(stdoutFile).size;
check('diagnostic lines wait in the module\'s buffer: the stdout file is still empty', sizeAfterTable === 0,
  sizeAfterTable);
// More than a buffer's worth: whole 4096-byte buffers are written out.
for (var k = 0; k < 120; k++) {
  native.CreateAffinityMask(0, -1);
  expectedLines = expectedLines.concat(['0', '18446744073709551615', '18446744073709551615',
    '18446744073709551615']);
}
var sizeAfterMany = fs.statSync(stdoutFile).size;
// Text mode: each line ends in CR LF. What the buffer still holds is written
// at exit. (Windows' runtime writes whole 4096-byte buffers; Wine's writes out
// what it holds when the next line does not fit: only the bounds are checked.)
var total = expectedLines.map(function (line) { return line + '\r\n'; }).join('').length;
check('a full buffer is written out during the run, no more than a buffer is left for the exit',
  sizeAfterMany > 0 && sizeAfterMany < total && total - sizeAfterMany <= 4096, [sizeAfterMany, total]);

function finish() {
  results.expectedStdout = expectedLines.map(function (line) { return line + '\r\n'; }).join('');
  save();
}

// --- worker threads (hosts that have them) -------------------------------------
var threads;
try {
  threads = require('worker_threads');
} catch (e) {
  threads = null;
}
if (threads === null) {
  finish();
} else {
  // The module is already loaded in the main thread; a worker loads it again.
  var source = 'var t = require("worker_threads"); var m = require(t.workerData);' +
    't.parentPort.postMessage([Object.keys(m), m.GetProcessListSnapshot().length, m.CreateAffinityMask(1, 4)]);';
  var worker = new threads.Worker(source, { eval: true, workerData: addonPath });
  var message = null;
  worker.on('message', function (m) { message = m; });
  worker.on('error', function (e) { message = String(e); });
  worker.on('exit', function () {
    check('a worker thread loads the module too and calls both functions',
      same(message && message[0], ['CreateAffinityMask', 'GetProcessListSnapshot']) && message[1] > 0 &&
      message[1] % 2 === 0 && message[2] === '240', message);
    // Its lines go through the same stream, after the main thread's.
    expectedLines = expectedLines.concat(['1', '4', '240', '240']);
    finish();
  });
}
