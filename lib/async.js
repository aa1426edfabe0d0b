'use strict';
// GetProcessListSnapshotAsync: the same snapshot, taken in a worker thread so
// that the event loop goes on while the table is read. One worker serves
// every call in turn; it holds the process open only while a call is
// pending. Hosts without worker threads (Node 7; Node 10 without its flag)
// resolve with a snapshot taken at once. Plain ES5: Node 7 loads it.
var path = require('path');
var native = require('./native');

var threads;
try {
  threads = require('worker_threads');
} catch (err) {
  threads = null;
}

var worker = null;
var pending = [];  // { resolve, reject }, in the order the requests were posted

function failAll(error) {
  var waiting = pending;
  pending = [];
  worker = null;
  for (var i = 0; i < waiting.length; i++) waiting[i].reject(error);
}

function startWorker() {
  var w = new threads.Worker(path.join(__dirname, 'snapshot-worker.js'));
  w.unref();
  w.on('message', function (snapshot) {
    var request = pending.shift();
    if (pending.length === 0) w.unref();
    // Transferred as a typed array; the caller gets the plain array that the
    // synchronous call returns.
    var list = new Array(snapshot.length);
    for (var i = 0; i < snapshot.length; i++) list[i] = snapshot[i];
    request.resolve(list);
  });
  w.on('error', function (error) {
    if (worker === w) failAll(error);
  });
  w.on('exit', function (code) {
    if (worker === w) failAll(new Error('torv_native: the snapshot worker stopped (exit code ' + code + ')'));
  });
  return w;
}

function GetProcessListSnapshotAsync() {
  if (threads === null) {
    return new Promise(function (resolve) { resolve(native.GetProcessListSnapshot()); });
  }
  return new Promise(function (resolve, reject) {
    if (worker === null) worker = startWorker();
    if (pending.length === 0) worker.ref();
    pending.push({ resolve: resolve, reject: reject });
    worker.postMessage(null);
  });
}

module.exports = { GetProcessListSnapshotAsync: GetProcessListSnapshotAsync };
