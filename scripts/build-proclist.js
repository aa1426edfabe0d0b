'use strict';
// Builds proclist from source with CMake into out/release (the tree that
// `npm test` also uses for the C++ tests; node-gyp's build/ is left alone).
// Works in a checkout and in an installed package.
var os = require('os');
var path = require('path');
var locate = require('../lib/locate');
var run = require('./run').run;

function cmake(args) {
  var r = run('cmake', args, { cwd: locate.root });
  if (r.error) console.error('proclist: cannot run cmake (' + r.why + ')');
  return r.ok ? 0 : 1;
}

var tree = path.join('out', 'release');
var status = cmake(['-S', '.', '-B', tree, '-DCMAKE_BUILD_TYPE=Release']) ||
  cmake(['--build', tree, '--config', 'Release', '--target', 'proclist', '-j', String(os.cpus().length)]);
if (status === 0) console.log('proclist: ' + locate.proclist());
process.exitCode = status;
