'use strict';
// The process table with start times and names, from the Node-API module
// (src/napi_module.cc), loaded at its first use (lib/load.js) so that the rest
// of the package works without it: each function that needs it throws there
// the loader's coded error (TORV_NO_NODE_API in Node 7). Plain ES5: Node 7
// loads this file.
var load = require('./load');
var errors = require('./errors');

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

var hasOwn = Object.prototype.hasOwnProperty;

// The bits of options.fields among the module's fields (`known`: { name:
// bit }); a name it does not have is a TypeError.
function fieldBits(known, options) {
  if (options === undefined || options === null) return 0;
  if (typeof options !== 'object') throw errors.invalidArgType('options', 'of type object', options);
  var fields = options.fields;
  if (fields === undefined) return 0;
  if (!Array.isArray(fields)) throw errors.invalidArgType('options.fields', 'an array of field names', fields);
  var bits = 0;
  for (var i = 0; i < fields.length; i++) {
    var name = fields[i];
    if (typeof name !== 'string') throw errors.invalidArgType('options.fields[' + i + ']', 'of type string', name);
    if (!hasOwn.call(known, name)) {
      throw errors.invalidArgValue('options.fields[' + i + ']', 'must be one of ' + Object.keys(known).join(', '), name);
    }
    bits |= known[name];
  }
  return bits;
}

// Appends to `table` the entries of the processes from..to-1 of the table
// behind `handle`, each built by its columns ([name, kind, keys...], as
// native.tableColumns describes them): a kind says what the column takes
// from the slice's numbers (NaN for null) and strings.
function unpack(native, handle, columns, from, to, table) {
  var slice = native.tableSlice(handle, from, to);
  var numbers = slice[0];
  var strings = slice[1].split('\0');
  var n = 0;
  var s = 0;
  while (n < numbers.length) {
    var entry = {};
    for (var c = 0; c < columns.length; c++) {
      var column = columns[c];
      var value = numbers[n];
      switch (column[1]) {
        case 'number':
          n++;
          entry[column[0]] = value === value ? value : null;
          break;
        case 'string':
          entry[column[0]] = strings[s++];
          break;
        case 'text':
          n++;
          entry[column[0]] = value === value ? strings[s++] : null;
          break;
        case 'list':
          n++;
          entry[column[0]] = value === value ? strings.slice(s, s += value) : null;
          break;
        default:  // 'record': one number per key
          var record = null;
          if (value === value) {
            record = {};
            for (var k = 2; k < column.length; k++) record[column[k]] = numbers[n + k - 2];
          }
          n += column.length - 2;
          entry[column[0]] = record;
      }
    }
    table.push(entry);
  }
}

// Throws, with the table released, when the walk behind `handle` could not
// read the table (an empty table is not one that could not be read).
function checkRead(native, handle) {
  var errno = native.tableError(handle);
  if (errno === 0) return;
  native.tableRelease(handle);
  throw errors.coded(errors.codes.TABLE_UNREADABLE, 'the process table could not be read (' + native.errorText(errno) + ')',
    { errno: errno });
}

// A reader of the table behind `handle`: next() appends the entries of its
// next `module.exports.sliceSize` processes to `table` and says whether more
// are left. A table read with cpuTime carries when it was read (readAt, not
// enumerated), for cpuPercent.
function reader(native, handle, bits) {
  var columns = native.tableColumns(handle);
  var count = native.tableSize(handle);
  var table = [];
  if (bits & native.fields.cpuTime) Object.defineProperty(table, 'readAt', { value: native.tableReadAt(handle) });
  var from = 0;
  return {
    table: table,
    next: function () {
      var to = Math.min(count, from + module.exports.sliceSize);
      unpack(native, handle, columns, from, to, table);
      from = to;
      return from < count;
    }
  };
}

// (A cast: tsc cannot follow the generic overloads through the function's body.)
var processTable = /** @type {typeof import('../index').processTable} */ (function (options) {
  var native = tableModule();
  var bits = fieldBits(native.fields, options);
  var handle = native.table(bits);
  checkRead(native, handle);
  try {
    var read = reader(native, handle, bits);
    while (read.next()) { /* the whole table on this turn */ }
    return read.table;
  } finally {
    native.tableRelease(handle);
  }
});

var processTableAsync = /** @type {typeof import('../index').processTableAsync} */ (function (options) {
  var native;
  var bits;
  return new Promise(function (resolve) {
    native = tableModule();
    bits = fieldBits(native.fields, options);
    resolve(native.tableAsync(bits));
  }).then(function (handle) {
    checkRead(native, handle);
    return new Promise(function (resolve, reject) {
      var read = null;
      (function step() {
        var more;
        try {
          if (read === null) read = reader(native, handle, bits);
          more = read.next();
        } catch (err) {
          native.tableRelease(handle);
          return reject(err);
        }
        if (more) return setImmediate(step);
        native.tableRelease(handle);
        resolve(read.table);
      })();
    });
  });
});

// undefined only where no process has that id: a read that failed throws.
/** @type {typeof import('../index').processInfo} */
function processInfo(pid, options) {
  var native = tableModule();
  errors.checkPid(pid);
  var bits = fieldBits(native.fields, options);
  var handle = native.process(pid, bits);
  checkRead(native, handle);
  try {
    var table = [];
    unpack(native, handle, native.tableColumns(handle), 0, 1, table);
    return table[0];
  } finally {
    native.tableRelease(handle);
  }
}

module.exports = {
  sliceSize: SLICE,
  tableAvailable: tableAvailable,
  tableModule: tableModule,
  processTable: processTable,
  processTableAsync: processTableAsync,
  processInfo: processInfo
};
