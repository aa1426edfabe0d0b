'use strict';
// GetProcessListSnapshotAsync: the same snapshot, read on libuv's thread pool
// by the Node-API module, so that the event loop goes on while the
// table is read; no thread of our own. Where that module cannot be had
// (Node 7; a platform or build without it) it resolves with a snapshot taken
// at once. Plain ES5: Node 7 loads it.
var load = require('./load');
var table = require('./table');

/** @type {typeof import('../index').GetProcessListSnapshotAsync} */
function GetProcessListSnapshotAsync() {
  return new Promise(function (resolve) {
    resolve(table.internal.tableAvailable() ? table.internal.tableModule().pairsAsync() : load.functions().module.GetProcessListSnapshot());
  }).then(function (pairs) {
    if (Array.isArray(pairs)) return pairs;
    // The plain array that the synchronous call returns.
    var list = new Array(pairs.length);
    for (var i = 0; i < pairs.length; i++) list[i] = pairs[i];
    return list;
  });
}

module.exports = { GetProcessListSnapshotAsync: GetProcessListSnapshotAsync };
