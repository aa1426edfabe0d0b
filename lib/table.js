'use strict';
// The process table with start times and names, from the Node-API module
// torv_table (src/table_module.cc), loaded at its first use so that the rest
// of the package works without it. Plain ES5: Node 7 loads this file, and
// each function that needs the module throws TORV_NO_NODE_API there.
var fs = require('fs');
var locate = require('./locate');

// The Node-API version the module is built for (binding.gyp: NAPI_VERSION).
var NODE_API_VERSION = 8;

var loaded = null;  // { module } or { code, message } of the first attempt

function firstLine(text) {
  return String(text).split('\n')[0];
}

// Whether this Node has the Node-API version the module needs (Node 7 has
// none).
function hasNodeApi() {
  return Number(process.versions.napi) >= NODE_API_VERSION;
}

function load() {
  if (!hasNodeApi()) {
    return {
      code: 'TORV_NO_NODE_API',
      message: 'torv_native: processTable, processTableAsync and killTree need Node-API version ' +
        NODE_API_VERSION + ' (Node 12.22, 14.17, 16 and later); Node ' + process.version + ' has ' +
        (process.versions.napi ? 'version ' + process.versions.napi : 'none') + '.'
    };
  }
  var tried = [];
  var candidates = locate.tableCandidates();
  for (var i = 0; i < candidates.length; i++) {
    var file = candidates[i];
    if (!fs.existsSync(file)) {
      tried.push(file + ' (missing)');
      continue;
    }
    try {
      return { module: require(file) };
    } catch (err) {
      tried.push(file + ' (' + firstLine(err.message) + ')');
    }
  }
  return {
    code: 'TORV_NATIVE_NOT_BUILT',
    message: 'torv_native: no build of the process table module for ' + locate.platformTag + '.\nTried:\n  ' +
      tried.join('\n  ') + '\nBuild it with `npm run build:addon` in ' + locate.root +
      ' (node-gyp and a C++17 compiler; Node\'s headers must give Node-API ' + NODE_API_VERSION + ').'
  };
}

// True when the module is there to use.
function tableAvailable() {
  if (loaded === null) loaded = load();
  return loaded.module !== undefined;
}

// The module's functions; where it cannot be had, an Error whose code says why.
function tableModule() {
  if (tableAvailable()) return loaded.module;
  throw Object.assign(new Error(loaded.message), { code: loaded.code });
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

// Throws, with the table released, when the walk behind `handle` could not
// read the table (an empty table is not one that could not be read).
function checkRead(native, handle) {
  var errno = native.tableError(handle);
  if (errno === 0) return;
  native.tableRelease(handle);
  throw Object.assign(new Error('torv_native: the process table could not be read (' + native.errorText(errno) + ')'),
    { code: 'TORV_TABLE_UNREADABLE', errno: errno });
}

/** @type {typeof import('../index').processTable} */
function processTable() {
  var native = tableModule();
  var handle = native.table();
  checkRead(native, handle);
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
  var native;
  return new Promise(function (resolve) {
    native = tableModule();
    resolve(native.tableAsync());
  }).then(function (handle) {
    checkRead(native, handle);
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
  NODE_API_VERSION: NODE_API_VERSION,
  hasNodeApi: hasNodeApi,
  sliceSize: SLICE,
  tableAvailable: tableAvailable,
  tableModule: tableModule,
  processTable: processTable,
  processTableAsync: processTableAsync
};
