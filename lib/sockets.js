'use strict';
// The socket table: each TCP and UDP socket with the process that holds it,
// from the Node-API module (src/napi/sockets.cc), loaded at the first call
// as the process table is. Plain ES5: Node 7 loads this file.
var errors = require('./errors');
var load = require('./load');

var PROTOCOLS = { tcp: 1, udp: 2 };
var OPTIONS = ['port', 'pid', 'protocol', 'state'];
var hasOwn = Object.prototype.hasOwnProperty;

// An integer option from `min` to `max`, or -1 where it is not given.
function integerOption(options, name, min, max) {
  var value = options[name];
  if (value === undefined) return -1;
  if (typeof value !== 'number') throw errors.invalidArgType('options.' + name, 'of type number', value);
  if (!(value >= min && value <= max) || Math.floor(value) !== value) {
    throw errors.outOfRange('options.' + name, 'an integer >= ' + min + ' && <= ' + max, value);
  }
  return value;
}

function stringOption(options, name) {
  var value = options[name];
  if (value !== undefined && typeof value !== 'string') {
    throw errors.invalidArgType('options.' + name, 'of type string', value);
  }
  return value;
}

// The native module's query [protocols, port, pid, states] of `options`.
function query(native, options) {
  if (options === undefined || options === null) return [3, -1, -1, 0];
  if (typeof options !== 'object') throw errors.invalidArgType('options', 'of type object', options);
  // A misspelt filter would give the whole table, where a caller that
  // ends each socket's holder meant one port.
  for (var key in options) {
    if (hasOwn.call(options, key) && OPTIONS.indexOf(key) < 0) {
      throw errors.invalidArgValue('options', 'has an unknown property ' + JSON.stringify(key) + '; the filters are ' +
        OPTIONS.join(', '), options);
    }
  }
  var port = integerOption(options, 'port', 0, 65535);
  var pid = integerOption(options, 'pid', 0, 4294967295);
  var protocol = stringOption(options, 'protocol');
  var protocols = 3;
  if (protocol !== undefined) {
    if (!hasOwn.call(PROTOCOLS, protocol)) throw errors.invalidArgValue('options.protocol', 'must be \'tcp\' or \'udp\'', protocol);
    protocols = PROTOCOLS[protocol];
  }
  var state = stringOption(options, 'state');
  var states = 0;
  if (state !== undefined) {
    var index = native.socketStates.indexOf(state);
    if (index <= 0) {
      throw errors.invalidArgValue('options.state', 'must be one of ' + native.socketStates.filter(Boolean).map(function (name) {
        return '\'' + name + '\'';
      }).join(', '), state);
    }
    states = 1 << index;
  }
  return [protocols, port, pid, states];
}

// The entries, or the coded Error of a table that could not be read.
function entries(native, result) {
  if (typeof result !== 'number') return result;
  throw errors.coded(errors.codes.SOCKETS_UNREADABLE, 'the socket table could not be read (' + native.errorText(result) + ')',
    { errno: result });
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
