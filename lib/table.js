'use strict';
// The process table with start times and names, from the Node-API module
// (src/napi/), loaded at its first use (lib/load.js) so that the rest
// of the package works without it: each function that needs it throws there
// the loader's coded error (TORV_NO_NODE_API in Node 7). Plain ES5: Node 7
// loads this file.
var errors = require('./errors');
var load = require('./load');

// True when the module is there to use.
function tableAvailable() {
  return load.napiAvailable();
}

// The module's functions; where it cannot be had, an Error whose code says why.
function tableModule() {
  return load.napi().module;
}

// Processes per slice of an asynchronous table (internal.sliceSize, which
// the tests lower): a large table is made into objects over several turns of
// the event loop, so that none of them holds the loop for long (the objects'
// fresh memory is what costs most). A synchronous table is one answer.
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

// The columns of a table read with `bits`, from the module's description of
// every column ([name, kind, keys...]): those of no field, and those of the
// fields asked for.
function columnsOf(native, bits) {
  return native.columns.filter(function (column) {
    return !hasOwn.call(native.fields, column[0]) || (bits & native.fields[column[0]]) !== 0;
  });
}

// Appends to `table` an entry per process of a slice (`numbers`, `strings`),
// each built by its columns: a kind says what the column takes from the
// numbers (NaN for null) and the strings.
function unpack(columns, numbers, text, table) {
  var strings = text.split('\0');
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

// A table's first answer ([size, error, readAt, numbers, strings, handle],
// src/napi/table.cc) as a reader: `table` holds the entries of the answer's
// slice, and next() appends those of the next slice of the rest and says
// whether more are left. Throws when the walk could not read the table (an
// empty table is not one that could not be read). A table read with cpuTime
// carries when it was read (readAt, not enumerated), for cpuPercent.
function reader(native, answer, bits) {
  var size = answer[0];
  var errno = answer[1];
  var handle = answer[5];
  if (errno !== 0) {
    if (handle) native.tableRelease(handle);
    throw errors.coded(errors.codes.TABLE_UNREADABLE, 'the process table could not be read (' + native.errorText(errno) +
      ')', { errno: errno });
  }
  var columns = columnsOf(native, bits);
  var table = [];
  if (bits & native.fields.cpuTime) Object.defineProperty(table, 'readAt', { value: answer[2] });
  unpack(columns, answer[3], answer[4], table);
  var from = table.length;
  return {
    table: table,
    next: function () {
      if (from >= size) return false;
      var to = Math.min(size, from + internal.sliceSize);
      // The slice that reaches the end frees the native table.
      var slice = native.tableSlice(handle, from, to);
      unpack(columns, slice[0], slice[1], table);
      from = to;
      return from < size;
    },
    release: function () {
      if (from < size) native.tableRelease(handle);
      from = size;
    }
  };
}

// index.d.ts gives the typed overloads, which tsc cannot follow through the
// body: an entry's properties are the fields asked for.
/**
 * @param {import('../index').TableOptions<any>} [options]
 * @returns {any}
 */
function processTable(options) {
  var native = tableModule();
  var bits = fieldBits(native.fields, options);
  // The whole table in one answer: nothing native outlives the call.
  return reader(native, native.table(bits), bits).table;
}

/**
 * @param {import('../index').TableOptions<any>} [options]
 * @returns {Promise<any>}
 */
function processTableAsync(options) {
  var native;
  var bits;
  return new Promise(function (resolve) {
    native = tableModule();
    bits = fieldBits(native.fields, options);
    resolve(native.tableAsync(bits, internal.sliceSize));
  }).then(function (answer) {
    var read = reader(native, answer, bits);
    return new Promise(function (resolve, reject) {
      (function step() {
        var more;
        try {
          more = read.next();
        } catch (err) {
          read.release();
          return reject(err);
        }
        if (more) return setImmediate(step);
        resolve(read.table);
      })();
    });
  });
}

// undefined only where no process has that id: a read that failed throws.
/** @type {typeof import('../index').processInfo} */
function processInfo(pid, options) {
  var native = tableModule();
  errors.checkPid(pid);
  var bits = fieldBits(native.fields, options);
  return reader(native, native.process(pid, bits), bits).table[0];
}

// What the package's own modules and tests use, apart from the public API.
var internal = {
  sliceSize: SLICE,
  tableAvailable: tableAvailable,
  tableModule: tableModule
};

module.exports = {
  internal: internal,
  processTable: processTable,
  processTableAsync: processTableAsync,
  processInfo: processInfo
};
