'use strict';
// Runs a program to its end and says plainly why it failed: the one way the
// package's scripts and the maintainers' tools start other programs. Plain
// ES5: the install script runs it in every supported Node.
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
  var why = null;
  if (r.error) why = r.error.message;
  else if (r.signal) why = 'killed by ' + r.signal;
  else if (r.status !== 0) why = 'exit status ' + r.status;
  return {
    ok: why === null,
    status: r.status,
    signal: r.signal,
    error: r.error || null,
    stdout: streams[0] === 'pipe' ? r.stdout || '' : '',
    stderr: streams[1] === 'pipe' ? r.stderr || '' : '',
    why: why
  };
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

module.exports = { run: run, failure: failure, runChecked: runChecked };
