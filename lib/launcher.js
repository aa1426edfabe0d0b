#!/usr/bin/env node
'use strict';
// proclist's JavaScript launcher: runs the native proclist of this platform
// (built from source, or prebuilt) with the same arguments and streams,
// passes SIGINT, SIGTERM and SIGHUP on to it, and ends as it ended: with its
// status, or by its signal. bin/proclist runs this file. On Linux an
// installed package puts the program itself in bin/proclist; on Windows the
// install puts a copy of this file there when it is not JavaScript (a Linux
// node_modules copied over), so the paths below work from bin/ as from lib/.
// Plain ES5: Node 7 runs it.
var os = require('os');
var path = require('path');
var locate = require(path.join(__dirname, '..', 'lib', 'locate'));
var start = require(path.join(__dirname, '..', 'scripts', 'run')).start;

var FORWARDED = ['SIGINT', 'SIGTERM', 'SIGHUP'];

var program = locate.proclist();
if (program === null) {
  console.error('proclist: no native program for ' + locate.platformTag + '. Tried:\n  ' +
    locate.proclistCandidates().join('\n  ') + '\nBuild it with `npm start` in ' + locate.root +
    ' (CMake and a C++17 compiler).');
  process.exit(127);
}

// A signal that reaches the launcher alone (a supervisor's SIGTERM, a
// closed terminal) reaches proclist too; the launcher waits for its end.
// The handlers come first: proclist may be running before the next line is.
var child = null;
FORWARDED.forEach(function (signal) {
  process.on(signal, function () {
    child.kill(signal);
  });
});

child = start(program, process.argv.slice(2), function (result) {
  FORWARDED.forEach(function (signal) {
    process.removeAllListeners(signal);
  });
  if (result.error) {
    console.error('proclist: ' + result.error.message);
    process.exit(126);
  }
  if (result.signal) {
    // Ends this process the same way where Node lets it; else the shell's code.
    process.kill(process.pid, result.signal);
    process.exit(128 + (os.constants.signals[result.signal] || 0));
  }
  process.exit(result.status);
});
