'use strict';
// The worker behind GetProcessListSnapshotAsync: one snapshot per message,
// sent back as a transferred Uint32Array (no copy on the way).
var threads = require('worker_threads');
var native = require('./native');

threads.parentPort.on('message', function () {
  var list = native.GetProcessListSnapshot();
  var snapshot = new Uint32Array(list);
  threads.parentPort.postMessage(snapshot, [snapshot.buffer]);
});
