'use strict';
// Runs a program to its end and says plainly why it failed: the one way the
// package's scripts, proclist's launcher and the maintainers' tools start
// other programs. Plain ES5: the install script runs it in every supported
// Node.
var childProcess = require('child_process');

// Runs FILE with ARGS and returns
//   { ok, status, signal, error, stdout, stderr, why }
// where `why` is null when it succeeded, else "exit status N", "killed by
// SIGNAL" or the reason it could not start. Options: cwd, env, input,
// timeout (ms), shell (as child_process's), and `output`:
//   'inherit' (default)  the program writes to our stdout and stderr;
//   'capture'            both are returned as text;
//   'ignore'             both are discarded;
//   [out, err]           each one of those, 'pipe' (captured) or the
//                        descriptor of an open file to write it to.
// Standard input is empty unless `input` is given.
function run(file, args, options) {
  options = options || {};
  var output = options.output || 'inherit';
  var streams = Array.isArray(output) ? output : output === 'capture' ? ['pipe', 'pipe'] : [output, output];
  streams = streams.map(function (s) { return s === 'capture' ? 'pipe' : s; });
  var captured = streams[0] === 'pipe' || streams[1] === 'pipe';
  var r = childProcess.spawnSync(file, args || [], {
    cwd: options.cwd,
    env: options.env,
    input: options.input,
    timeout: options.timeout,
    shell: options.shell,
    encoding: captured ? 'utf8' : undefined,
    maxBuffer: 256 * 1024 * 1024,
    stdio: [options.input === undefined ? 'ignore' : 'pipe'].concat(streams)
  });
  return outcome(r.error, r.status, r.signal, streams[0] === 'pipe' ? r.stdout || '' : '',
    streams[1] === 'pipe' ? r.stderr || '' : '');
}

function outcome(error, status, signal, stdout, stderr) {
  var why = null;
  if (error) why = error.message;
  else if (signal) why = 'killed by ' + signal;
  else if (status !== 0) why = 'exit status ' + status;
  return {
    ok: why === null,
    status: status,
    signal: signal,
    error: error || null,
    stdout: stdout,
    stderr: stderr,
    why: why
  };
}

// Starts FILE with ARGS and our standard streams, and returns the child at
// once (to pass signals on to it); `done` gets run()'s result when it ends.
function start(file, args, done) {
  var child = childProcess.spawn(file, args || [], { stdio: 'inherit' });
  var ended = false;
  function end(result) {
    if (!ended) done(result);
    ended = true;
  }
  child.on('error', function (err) {
    // After the start, an error is a signal that could not be sent; the
    // child's end still comes.
    if (child.pid === undefined) end(outcome(err, null, null, '', ''));
  });
  child.on('close', function (status, signal) {
    end(outcome(null, status, signal, '', ''));
  });
  return child;
}

// One message for a failed run: what failed, why, and the last lines of what
// it wrote (captured runs only).
function failure(what, result, tailLines) {
  var text = (result.stdout + result.stderr).replace(/\s+$/, '');
  var tail = text.split('\n').slice(-(tailLines || 25)).join('\n');
  return what + ' failed (' + result.why + ')' + (tail ? '\n' + tail : '');
}

// run(), throwing failure()'s message unless the program succeeded; the
// error's `result` is the run's result.
function runChecked(what, file, args, options) {
  var result = run(file, args, options);
  if (!result.ok) {
    var error = new Error(failure(what, result));
    error.result = result;
    throw error;
  }
  return result;
}

module.exports = { run: run, start: start, failure: failure, runChecked: runChecked };
