'use strict';
// The process table with start times and names, from the Node-API module
// (src/napi_module.cc), loaded at its first use (lib/load.js) so that the rest
// of the package works without it: each function that needs it throws there
// the loader's coded error (TORV_NO_NODE_API in Node 7). Plain ES5: Node 7
// loads this file.
var load = require('./load');

// True when the module is there to use.
function tableAvailable() {
  return load.napiAvailable();
}

// The module's functions; where it cannot be had, an Error whose code says why.
function tableModule() {
  return load.napi().module;
}

// Processes per slice taken from the module (exports.sliceSize, which the
// tests lower): a large table is made into objects over several turns of the
// event loop, so that none of them holds the loop for long (the objects'
// fresh memory is what costs most).
var SLICE = 1024;

// ProcessInfo objects of the processes from..to-1 of the table behind
// `handle`, appended to `table`.
function unpack(native, handle, from, to, table) {
  var slice = native.tableSlice(handle, from, to);
  var numbers = slice[0];
  var names = slice[1].split('\0');
  for (var i = 0, k = 0; i < numbers.length; i += 3, k++) {
    table.push({ pid: numbers[i], ppid: numbers[i + 1], startTime: numbers[i + 2], name: names[k] });
  }
}

/** @type {typeof import('../index').processTable} */
function processTable() {
  var native = tableModule();
  var handle = native.table();
  var table = [];
  try {
    unpack(native, handle, 0, native.tableSize(handle), table);
  } finally {
    native.tableRelease(handle);
  }
  return table;
}

/** @type {typeof import('../index').processTableAsync} */
function processTableAsync() {
  var native = tableModule();
  return native.tableAsync().then(function (handle) {
    return new Promise(function (resolve, reject) {
      var count = native.tableSize(handle);
      var table = [];
      var from = 0;
      (function step() {
        try {
          var to = Math.min(count, from + module.exports.sliceSize);
          unpack(native, handle, from, to, table);
          from = to;
        } catch (err) {
          native.tableRelease(handle);
          return reject(err);
        }
        if (from < count) return setImmediate(step);
        native.tableRelease(handle);
        resolve(table);
      })();
    });
  });
}

module.exports = {
  sliceSize: SLICE,
  tableAvailable: tableAvailable,
  tableModule: tableModule,
  processTable: processTable,
  processTableAsync: processTableAsync
};
