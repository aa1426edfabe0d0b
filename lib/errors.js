'use strict';
// Every error code of the package, and the errors that carry them: the
// package's own (TORV_*, with the reason's fields) and Node's argument errors,
// worded as Node words its own. Plain ES5: Node 7 loads it.

var codes = {
  // The package's own.
  TABLE_UNREADABLE: 'TORV_TABLE_UNREADABLE',
  NO_NODE_API: 'TORV_NO_NODE_API',
  NATIVE_NOT_BUILT: 'TORV_NATIVE_NOT_BUILT',
  NATIVE_LOAD_FAILED: 'TORV_NATIVE_LOAD_FAILED',
  NOT_SIGNALLED: 'TORV_NOT_SIGNALLED',
  CALLER_IN_TREE: 'TORV_CALLER_IN_TREE',
  FOREIGN_PROC: 'TORV_FOREIGN_PROC',
  // Node's, for arguments.
  INVALID_ARG_TYPE: 'ERR_INVALID_ARG_TYPE',
  INVALID_ARG_VALUE: 'ERR_INVALID_ARG_VALUE',
  OUT_OF_RANGE: 'ERR_OUT_OF_RANGE',
  UNKNOWN_SIGNAL: 'ERR_UNKNOWN_SIGNAL'
};

// An Error with `code` and the fields of `extra` (errno, failures, ...).
function coded(code, message, extra) {
  return Object.assign(new Error('torv_native: ' + message), { code: code }, extra);
}

// How Node's argument errors show the value they were given.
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

function withCode(err, code) {
  err.code = code;
  return err;
}

// `name`, an argument or a property of one ('options.fields'), is not of
// the kind `expected` says ('of type number', 'an array of field names').
function invalidArgType(name, expected, actual) {
  var what = name.indexOf('.') >= 0 || name.indexOf('[') >= 0 ? 'property' : 'argument';
  return withCode(new TypeError('The "' + name + '" ' + what + ' must be ' + expected + '. ' + received(actual)),
    codes.INVALID_ARG_TYPE);
}

// `name` is of the right kind but not one of the values it may take.
function invalidArgValue(name, reason, actual) {
  var what = name.indexOf('.') >= 0 || name.indexOf('[') >= 0 ? 'property' : 'argument';
  return withCode(new TypeError('The ' + what + ' \'' + name + '\' ' + reason + '. ' + received(actual)),
    codes.INVALID_ARG_VALUE);
}

// `name` is a number outside `range` ('a whole number from 0 to 2^53 - 1').
function outOfRange(name, range, actual) {
  return withCode(new RangeError('The value of "' + name + '" is out of range. It must be ' + range + '. Received ' +
    (typeof actual === 'number' ? String(actual) : received(actual).slice('Received '.length))), codes.OUT_OF_RANGE);
}

// A signal that names none of the platform's, as process.kill says it.
function unknownSignal(signal) {
  return withCode(new TypeError('Unknown signal: ' + (typeof signal === 'string' || typeof signal === 'number' ?
    signal : typeof signal)), codes.UNKNOWN_SIGNAL);
}

// A pid: any number that is finite (one that no process has finds none).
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
