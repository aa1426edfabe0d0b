'use strict';
// Every error code that the package's errors carry, and the helpers that make
// them: each code and each form of message is written here alone. Plain ES5:
// Node 7 loads this file.

var codes = {
  // The loader (lib/load.js): no native module fits this host, one that fits
  // would not load, or the host has no Node-API for the Node-API module.
  NATIVE_NOT_BUILT: 'TORV_NATIVE_NOT_BUILT',
  NATIVE_LOAD_FAILED: 'TORV_NATIVE_LOAD_FAILED',
  NO_NODE_API: 'TORV_NO_NODE_API',
  // The process table could not be read (with the system's errno).
  TABLE_UNREADABLE: 'TORV_TABLE_UNREADABLE',
  // killTree: members that could not be signalled; a tree that holds the
  // caller; a /proc of another pid namespace.
  NOT_SIGNALLED: 'TORV_NOT_SIGNALLED',
  CALLER_IN_TREE: 'TORV_CALLER_IN_TREE',
  FOREIGN_PROC: 'TORV_FOREIGN_PROC',
  // Node's own codes, as its functions give them for the same faults.
  INVALID_ARG_TYPE: 'ERR_INVALID_ARG_TYPE',
  OUT_OF_RANGE: 'ERR_OUT_OF_RANGE',
  UNKNOWN_SIGNAL: 'ERR_UNKNOWN_SIGNAL'
};

var PREFIX = 'torv_native: ';

// An Error of `code` with `message` and `fields` (errno, failures...).
function coded(code, message, fields) {
  return Object.assign(new Error(PREFIX + message), { code: code }, fields);
}

// A value as an argument error shows it.
function describe(value) {
  if (value === null) return 'null';
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  if (typeof value === 'string') return JSON.stringify(value.length > 28 ? value.slice(0, 25) + '...' : value);
  return typeof value === 'object' && Array.isArray(value) ? 'an array' : 'type ' + typeof value;
}

// A TypeError for argument `name`, which must be `expected` ("a finite
// number", "an object").
function invalidArgument(name, expected, value) {
  return Object.assign(new TypeError(PREFIX + 'The "' + name + '" argument must be ' + expected + '. Received ' +
    describe(value)), { code: codes.INVALID_ARG_TYPE });
}

// A RangeError for argument `name`, whose value must be `range`.
function outOfRange(name, range, value) {
  return Object.assign(new RangeError(PREFIX + 'The value of "' + name + '" is out of range. It must be ' + range +
    '. Received ' + describe(value)), { code: codes.OUT_OF_RANGE });
}

// Node's error for a signal it does not know (process.kill's wording).
function unknownSignal(signal) {
  return Object.assign(new TypeError('Unknown signal: ' + (typeof signal === 'string' || typeof signal === 'number' ?
    signal : typeof signal)), { code: codes.UNKNOWN_SIGNAL });
}

// Throws invalidArgument unless `pid` is a finite number.
function checkPid(pid) {
  if (typeof pid !== 'number' || !isFinite(pid)) throw invalidArgument('pid', 'a finite number', pid);
}

module.exports = {
  codes: codes,
  coded: coded,
  invalidArgument: invalidArgument,
  outOfRange: outOfRange,
  unknownSignal: unknownSignal,
  checkPid: checkPid
};
