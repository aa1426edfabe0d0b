'use strict';
// waitForExit: a promise of the end of any process, not only a child, named
// by its id and start time so that a reused id is not mistaken for it. The
// Node-API module waits (src/napi/wait.cc: a pidfd, a kqueue or a process
// handle, each watched by the event loop); where the system gives no way,
// one timer shared by every such wait reads each one's process again.
// And killTree's timeout (afterSignal): the members signalled, awaited, then
// forced. Plain ES5: Node 7 loads it (and gets TORV_NO_NODE_API).
var os = require('os');
var table = require('./table');
var errors = require('./errors');

// The polling's period at least; longer where one round of reads took more
// than a quarter of it, so that polling never takes most of the loop.
var POLL_MS = 10;
// How long killTree waits after SIGKILL before it names what is left.
var KILL_BOUND_MS = 1000;

var coded = errors.coded;

// As Node's own AbortError (fs.promises, timers/promises, events.once).
function abortError(signal) {
  var error = Object.assign(new Error('The operation was aborted'), { code: errors.codes.ABORT });
  error.name = 'AbortError';
  if (signal.reason !== undefined) error.cause = signal.reason;
  return error;
}

function checkTimeout(timeout, name) {
  if (timeout === undefined) return;
  if (typeof timeout !== 'number') throw errors.invalidArgType(name, 'of type number (milliseconds)', timeout);
  if (!(timeout >= 0)) throw errors.outOfRange(name, '0 or more (milliseconds)', timeout);
}

// Bun's and Deno's event loops are not libuv's, whose descriptors the
// module's waits hand to the loop: there every wait polls.
var LIBUV_LOOP = !process.versions.bun && !process.versions.deno;

// The waits that poll, and the timer they share.
var polled = [];
var pollTimer = null;

function pollRound() {
  pollTimer = null;
  var native = table.internal.tableModule();
  var started = Date.now();
  var ended = [];
  polled = polled.filter(function (w) {
    if (!native.processEnded(w.pid, w.startTime)) return true;
    ended.push(w);
    return false;
  });
  for (var i = 0; i < ended.length; i++) ended[i].done();
  schedulePoll(Date.now() - started);
}

function schedulePoll(lastRound) {
  if (pollTimer === null && polled.length > 0) pollTimer = setTimeout(pollRound, Math.max(POLL_MS, 4 * lastRound));
}

// Calls done() once the process has ended (maybe at once, never during
// this call); returns the function that ends the wait without a call.
function watch(native, pid, startTime, done) {
  var token = module.exports.forcePolling || !LIBUV_LOOP ? -1 : native.waitExit(pid, startTime, done);
  if (token > 0) return function () { native.cancelWait(token); };
  if (token === 0 || native.processEnded(pid, startTime)) {
    var immediate = setImmediate(done);
    return function () { clearImmediate(immediate); };
  }
  var entry = { pid: pid, startTime: startTime, done: done };
  polled.push(entry);
  schedulePoll(0);
  return function () {
    polled = polled.filter(function (w) { return w !== entry; });
    if (polled.length === 0 && pollTimer !== null) {
      clearTimeout(pollTimer);
      pollTimer = null;
    }
  };
}

// Whether `pid`, which the table did not list, is there all the same
// (kill(pid, 0) finds it): the read failed, or /proc hides it.
function unreadable(pid) {
  if (process.platform === 'win32' || !(pid >= 1 && pid <= 0x7fffffff && pid % 1 === 0)) return false;
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    return err.code === 'EPERM';
  }
}

/** @type {typeof import('../index').waitForExit} */
function waitForExit(target, options) {
  return new Promise(function (resolve, reject) {
    var native = table.internal.tableModule();
    var named = target !== null && typeof target === 'object';
    var pid = named ? /** @type {{ pid: number }} */ (target).pid : /** @type {number} */ (target);
    var startTime = named ? /** @type {{ startTime: number }} */ (target).startTime : undefined;
    errors.checkPid(pid);
    if (startTime !== undefined && (typeof startTime !== 'number' || !isFinite(startTime))) {
      throw errors.invalidArgType('target.startTime', 'a finite number, as the table gives it', startTime);
    }
    if (options !== undefined && options !== null && typeof options !== 'object') {
      throw errors.invalidArgType('options', 'of type object', options);
    }
    var timeout = options ? options.timeout : undefined;
    var signal = options ? options.signal : undefined;
    checkTimeout(timeout, 'options.timeout');
    if (signal !== undefined && (signal === null || typeof signal !== 'object' || typeof signal.addEventListener !== 'function')) {
      throw errors.invalidArgType('options.signal', 'an instance of AbortSignal', signal);
    }
    if (signal && signal.aborted) throw abortError(signal);
    if (startTime === undefined) {
      var now = table.processInfo(pid);
      if (now === undefined && unreadable(pid)) {
        throw coded(errors.codes.TABLE_UNREADABLE, 'process ' + pid + ' is there but could not be read (too few ' +
          'descriptors, or hidden by hidepid): its start time is unknown', { pid: pid });
      }
      if (now === undefined) return resolve(undefined);
      startTime = now.startTime;
    }

    var timer = null;
    var stop = null;
    function settle(error) {
      if (stop === null) return;
      stop();
      stop = null;
      if (timer !== null) clearTimeout(timer);
      if (signal) signal.removeEventListener('abort', onAbort);
      if (error) reject(error);
      else resolve(undefined);
    }
    function onAbort() { settle(abortError(signal)); }

    stop = watch(native, pid, startTime, function () { settle(null); });
    if (timeout !== undefined) {
      timer = setTimeout(function () {
        settle(coded(errors.codes.TIMEOUT, 'process ' + pid + ' has not ended within ' + timeout + ' ms',
          { pid: pid, timeout: timeout }));
      }, timeout);
    }
    if (signal) signal.addEventListener('abort', onAbort);
  });
}

// killTree's options.timeout: undefined without one.
function killTimeout(options) {
  if (options === undefined || options === null) return undefined;
  if (typeof options !== 'object') throw errors.invalidArgType('options', 'of type object', options);
  checkTimeout(options.timeout, 'options.timeout');
  return options.timeout;
}

// Waits up to `timeout` ms for each of `entries` ({ pid, startTime }) to
// end, then sends SIGKILL to those still there (each only while it is the
// same process; on Windows, where every signal is a termination, it only
// waits on), and waits KILL_BOUND_MS more; rejects with TORV_NOT_ENDED
// naming what is left.
function afterSignal(native, entries, timeout) {
  var left = [];
  function waitAll(list, ms) {
    return Promise.all(list.map(function (entry) {
      return waitForExit(entry, { timeout: ms }).then(function () { return null; }, function (err) {
        if (err.code !== errors.codes.TIMEOUT) throw err;
        return entry;
      });
    })).then(function (results) {
      return results.filter(function (entry) { return entry !== null; });
    });
  }
  return waitAll(entries, timeout).then(function (rest) {
    left = rest;
    if (process.platform !== 'win32') {
      var kill = os.constants.signals.SIGKILL;
      left.forEach(function (entry) { native.signalIfStarted(entry.pid, entry.startTime, kill); });
    }
    return waitAll(left, KILL_BOUND_MS);
  }).then(function (rest) {
    if (rest.length === 0) return;
    var pids = rest.map(function (entry) { return entry.pid; });
    throw coded(errors.codes.NOT_ENDED, 'killTree: ' + pids.join(', ') + ' did not end within ' + timeout + ' ms, nor ' +
      KILL_BOUND_MS + ' ms after SIGKILL', { pids: pids });
  });
}

// killTree's tree ended by end(module), which signals through
// module.signalIfStarted: with a timeout, each member it signalled is then
// awaited and forced (afterSignal), and the pids end() gave come after.
function ending(native, timeout, end) {
  if (timeout === undefined) return end(native);
  var sent = [];
  var recording = Object.create(native);
  recording.signalIfStarted = function (pid, startTime, signal) {
    var result = native.signalIfStarted(pid, startTime, signal);
    if (result === 0) sent.push({ pid: pid, startTime: startTime });
    return result;
  };
  return Promise.resolve(end(recording)).then(function (signalled) {
    return afterSignal(native, sent, timeout).then(function () { return signalled; });
  });
}

module.exports = {
  // Tests set it: every wait then polls, as where the system gives no way.
  forcePolling: false,
  waitForExit: waitForExit,
  killTimeout: killTimeout,
  afterSignal: afterSignal,
  ending: ending
};
