'use strict';
// The socket table: each TCP and UDP socket with the process that holds it,
// from the Node-API module (src/napi_sockets.cc), loaded at the first call
// as the process table is. Plain ES5: Node 7 loads this file.
var load = require('./load');

var PROTOCOLS = { tcp: 1, udp: 2 };
var OPTIONS = ['port', 'pid', 'protocol', 'state'];
var hasOwn = Object.prototype.hasOwnProperty;

// A TypeError or RangeError with Node's code and the form of its message.
function argumentError(Type, code, message) {
  var error = new Type(message);
  error.code = code;
  return error;
}

function received(value) {
  if (value === null) return 'Received null';
  if (typeof value === 'object' || typeof value === 'function') return 'Received an instance of ' + (value.constructor && value.constructor.name || 'Object');
  if (value === undefined) return 'Received undefined';
  var shown = typeof value === 'string' ? JSON.stringify(value) : String(value);
  return 'Received type ' + typeof value + ' (' + shown + ')';
}

function invalidValue(name, value, reason) {
  return argumentError(TypeError, 'ERR_INVALID_ARG_VALUE', 'The property \'options.' + name + '\' ' + reason +
    '. Received ' + (typeof value === 'string' ? JSON.stringify(value) : String(value)));
}

// An integer option from `min` to `max`, or -1 where it is not given.
function integerOption(options, name, min, max) {
  var value = options[name];
  if (value === undefined) return -1;
  if (typeof value !== 'number') {
    throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'The "options.' + name + '" property must be of type number. ' +
      received(value));
  }
  if (!(value >= min && value <= max) || Math.floor(value) !== value) {
    throw argumentError(RangeError, 'ERR_OUT_OF_RANGE', 'The value of "options.' + name + '" is out of range. ' +
      'It must be an integer >= ' + min + ' && <= ' + max + '. Received ' + String(value));
  }
  return value;
}

function stringOption(options, name) {
  var value = options[name];
  if (value !== undefined && typeof value !== 'string') {
    throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'The "options.' + name + '" property must be of type string. ' +
      received(value));
  }
  return value;
}

// The native module's query [protocols, port, pid, states] of `options`.
function query(native, options) {
  if (options === undefined || options === null) return [3, -1, -1, 0];
  if (typeof options !== 'object') {
    throw argumentError(TypeError, 'ERR_INVALID_ARG_TYPE', 'The "options" argument must be of type object. ' + received(options));
  }
  // A misspelt filter would give the whole table, where a caller that
  // ends each socket's holder meant one port.
  for (var key in options) {
    if (hasOwn.call(options, key) && OPTIONS.indexOf(key) < 0) {
      throw argumentError(TypeError, 'ERR_INVALID_ARG_VALUE', 'The argument \'options\' has an unknown property ' +
        JSON.stringify(key) + '; the filters are ' + OPTIONS.join(', '));
    }
  }
  var port = integerOption(options, 'port', 0, 65535);
  var pid = integerOption(options, 'pid', 0, 4294967295);
  var protocol = stringOption(options, 'protocol');
  var protocols = 3;
  if (protocol !== undefined) {
    if (!hasOwn.call(PROTOCOLS, protocol)) throw invalidValue('protocol', protocol, 'must be \'tcp\' or \'udp\'');
    protocols = PROTOCOLS[protocol];
  }
  var state = stringOption(options, 'state');
  var states = 0;
  if (state !== undefined) {
    var index = native.socketStates.indexOf(state);
    if (index <= 0) {
      throw invalidValue('state', state, 'must be one of ' + native.socketStates.filter(Boolean).map(function (name) {
        return '\'' + name + '\'';
      }).join(', '));
    }
    states = 1 << index;
  }
  return [protocols, port, pid, states];
}

// The entries, or the coded Error of a table that could not be read.
function entries(native, result) {
  if (typeof result !== 'number') return result;
  throw Object.assign(new Error('torv_native: the socket table could not be read (' + native.errorText(result) + ')'),
    { code: 'TORV_SOCKETS_UNREADABLE', errno: result });
}

/** @type {typeof import('../index').socketTable} */
function socketTable(options) {
  var native = load.napi().module;
  var q = query(native, options);
  return entries(native, native.sockets(q[0], q[1], q[2], q[3]));
}

/** @type {typeof import('../index').socketTableAsync} */
function socketTableAsync(options) {
  var native;
  return new Promise(function (resolve) {
    native = load.napi().module;
    var q = query(native, options);
    resolve(native.socketsAsync(q[0], q[1], q[2], q[3]));
  }).then(function (result) {
    return entries(native, result);
  });
}

module.exports = { socketTable: socketTable, socketTableAsync: socketTableAsync };
