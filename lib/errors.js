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
  // The process table, or the socket table, could not be read (with the
  // system's errno).
  TABLE_UNREADABLE: 'TORV_TABLE_UNREADABLE',
  SOCKETS_UNREADABLE: 'TORV_SOCKETS_UNREADABLE',
  // waitForExit: the process had not ended in time; killTree: members that
  // did not end even after SIGKILL.
  TIMEOUT: 'TORV_TIMEOUT',
  NOT_ENDED: 'TORV_NOT_ENDED',
  // killTree: members that could not be signalled; a tree that holds the
  // caller; a /proc of another pid namespace.
  NOT_SIGNALLED: 'TORV_NOT_SIGNALLED',
  CALLER_IN_TREE: 'TORV_CALLER_IN_TREE',
  FOREIGN_PROC: 'TORV_FOREIGN_PROC',
  // Node's own codes, as its functions give them for the same faults, in
  // Node's wording.
  INVALID_ARG_TYPE: 'ERR_INVALID_ARG_TYPE',
  INVALID_ARG_VALUE: 'ERR_INVALID_ARG_VALUE',
  OUT_OF_RANGE: 'ERR_OUT_OF_RANGE',
  UNKNOWN_SIGNAL: 'ERR_UNKNOWN_SIGNAL',
  // Node's code of an AbortError (waitForExit's options.signal).
  ABORT: 'ABORT_ERR'
};

var PREFIX = 'torv_native: ';

// An Error of `code` with `message` and `fields` (errno, failures...).
function coded(code, message, fields) {
  return Object.assign(new Error(PREFIX + message), { code: code }, fields);
}

// A value as Node's argument errors show it: "Received ...".
function received(value) {
  if (value === null || value === undefined) return 'Received ' + value;
  if (typeof value === 'function') return 'Received function ' + (value.name || '<anonymous>');
  if (typeof value === 'object') {
    var ctor = value.constructor;
    return 'Received ' + (ctor && ctor.name ? 'an instance of ' + ctor.name : 'an object');
  }
  var shown = typeof value === 'string' ? JSON.stringify(value.length > 28 ? value.slice(0, 25) + '...' : value) :
    typeof value === 'symbol' ? value.toString() : String(value) + (typeof value === 'bigint' ? 'n' : '');
  return 'Received type ' + typeof value + ' (' + shown + ')';
}

// An argument ('pid') or a property of one ('options.fields[0]').
function kind(name) {
  return name.indexOf('.') >= 0 || name.indexOf('[') >= 0 ? 'property' : 'argument';
}

function withCode(err, code) {
  err.code = code;
  return err;
}

// A TypeError: `name` is not of the kind `expected` says ("of type number",
// "an array of field names").
function invalidArgType(name, expected, value) {
  return withCode(new TypeError('The "' + name + '" ' + kind(name) + ' must be ' + expected + '. ' + received(value)),
    codes.INVALID_ARG_TYPE);
}

// A TypeError: `name` is of the right kind but `reason` ("must be one of
// ...") says why its value is not taken.
function invalidArgValue(name, reason, value) {
  return withCode(new TypeError('The ' + kind(name) + ' \'' + name + '\' ' + reason + '. ' + received(value)),
    codes.INVALID_ARG_VALUE);
}

// A RangeError: `name` is a number outside `range` ("a whole number from 0
// to 2^53 - 1").
function outOfRange(name, range, value) {
  return withCode(new RangeError('The value of "' + name + '" is out of range. It must be ' + range + '. Received ' +
    (typeof value === 'number' ? String(value) : received(value).slice('Received '.length))), codes.OUT_OF_RANGE);
}

// Node's error for a signal it does not know (process.kill's wording).
function unknownSignal(signal) {
  return withCode(new TypeError('Unknown signal: ' + (typeof signal === 'string' || typeof signal === 'number' ?
    signal : typeof signal)), codes.UNKNOWN_SIGNAL);
}

// Throws invalidArgType unless `pid` is a finite number (one that no
// process has finds none).
function checkPid(pid) {
  if (typeof pid !== 'number' || !isFinite(pid)) throw invalidArgType('pid', 'a finite number', pid);
}

module.exports = {
  codes: codes,
  coded: coded,
  invalidArgType: invalidArgType,
  invalidArgValue: invalidArgValue,
  outOfRange: outOfRange,
  unknownSignal: unknownSignal,
  checkPid: checkPid
};
