'use strict';
// watchProcesses: 'start' and 'exit' events from comparing one asynchronous
// table with the next, every options.interval ms. A process is its id and
// start time, so a reused id is an exit and a start; a zombie has exited.
// Plain ES5: Node 7 loads it (and gets TORV_NO_NODE_API as an 'error').
var EventEmitter = require('events');
var errors = require('./errors');
var table = require('./table');

var INTERVAL_MS = 1000;

function key(entry) {
  return entry.pid + ':' + entry.startTime;
}

// The live processes of `list`, by key; `state` was added for the zombies'
// sake where it was not asked for, and is taken off again.
function live(list, keepState) {
  var byKey = new Map();
  for (var i = 0; i < list.length; i++) {
    var entry = list[i];
    if (entry.state === 'Z' || entry.state === 'X') continue;
    if (!keepState) delete entry.state;
    byKey.set(key(entry), entry);
  }
  return byKey;
}

/** @type {typeof import('../index').watchProcesses} */
function watchProcesses(options) {
  if (options !== undefined && options !== null && typeof options !== 'object') {
    throw errors.invalidArgType('options', 'of type object', options);
  }
  var interval = options && options.interval !== undefined ? options.interval : INTERVAL_MS;
  if (typeof interval !== 'number') throw errors.invalidArgType('options.interval', 'of type number (milliseconds)', interval);
  if (!(interval > 0) || !isFinite(interval)) {
    throw errors.outOfRange('options.interval', 'a finite number of milliseconds above 0', interval);
  }
  var fields = options && options.fields !== undefined ? options.fields : [];
  if (!Array.isArray(fields)) throw errors.invalidArgType('options.fields', 'an array of field names', fields);
  var keepState = fields.indexOf('state') >= 0;
  var read = { fields: keepState ? fields : fields.concat(['state']) };

  var emitter = /** @type {import('../index').ProcessWatcher<any>} */ (new EventEmitter());
  var previous = null;
  var timer = null;
  var closed = false;

  function next(startedAt) {
    if (closed) return;
    timer = setTimeout(step, Math.max(0, startedAt + interval - Date.now()));
  }

  function step() {
    timer = null;
    var startedAt = Date.now();
    table.processTableAsync(read).then(function (list) {
      if (closed) return;
      var now = live(list, keepState);
      if (previous !== null) {
        previous.forEach(function (entry, k) {
          if (!now.has(k) && !closed) emitter.emit('exit', entry);
        });
        now.forEach(function (entry, k) {
          if (!previous.has(k) && !closed) emitter.emit('start', entry);
        });
      }
      previous = now;
    }).then(function () {
      next(startedAt);
    }, function (err) {
      if (closed) return;
      next(startedAt);
      emitter.emit('error', err);
    });
  }

  emitter.close = function () {
    closed = true;
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  // The first table is the one the events compare with; it is read at once.
  step();
  return emitter;
}

module.exports = { watchProcesses: watchProcesses };
