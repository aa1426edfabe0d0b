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

function load() {
  if (!(Number(process.versions.napi) >= NODE_API_VERSION)) {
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
  var error = new Error(loaded.message);
  error.code = loaded.code;
  throw error;
}

// The module's packed table ([numbers, names]: pid, parent pid and start time
// per process; the names each followed by a NUL) as ProcessInfo objects.
function unpack(packed) {
  var numbers = packed[0];
  var names = packed[1].split('\0');
  var table = [];
  for (var i = 0, k = 0; i < numbers.length; i += 3, k++) {
    table.push({ pid: numbers[i], ppid: numbers[i + 1], startTime: numbers[i + 2], name: names[k] });
  }
  return table;
}

function processTable() {
  return unpack(tableModule().table());
}

function processTableAsync() {
  return tableModule().tableAsync().then(unpack);
}

module.exports = {
  tableAvailable: tableAvailable,
  tableModule: tableModule,
  processTable: processTable,
  processTableAsync: processTableAsync
};
