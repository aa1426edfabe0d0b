'use strict';
// Builds proclist from source with CMake into out/release (the tree that
// `npm test` also uses for the C++ tests; node-gyp's build/ is left alone).
// Works in a checkout and in an installed package.
var childProcess = require('child_process');
var os = require('os');
var path = require('path');
var locate = require('../lib/locate');

function run(args) {
  var r = childProcess.spawnSync('cmake', args, { cwd: locate.root, stdio: ['ignore', 'inherit', 'inherit'] });
  if (r.error) {
    console.error('proclist: cannot run cmake (' + r.error.message + ')');
    return 1;
  }
  return r.status === null ? 1 : r.status;
}

var tree = path.join('out', 'release');
var status = run(['-S', '.', '-B', tree, '-DCMAKE_BUILD_TYPE=Release']) ||
  run(['--build', tree, '--config', 'Release', '--target', 'proclist', '-j', String(os.cpus().length)]);
if (status === 0) console.log('proclist: ' + locate.proclist());
process.exitCode = status;
