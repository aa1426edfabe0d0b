'use strict';
// Builds build/Release/torv_native.node with node-gyp against the headers of
// the Node that runs this script (its install prefix's include/node), so that
// nothing is downloaded and no machine-wide npm setting can change the target.
var childProcess = require('child_process');
var fs = require('fs');
var path = require('path');

var root = path.join(__dirname, '..');

function nodeDirOf(execPath) {
  // <prefix>/bin/node on POSIX, <prefix>\node.exe on Windows.
  var dir = path.dirname(execPath);
  var candidates = [path.dirname(dir), dir];
  for (var i = 0; i < candidates.length; i++) {
    if (fs.existsSync(path.join(candidates[i], 'include', 'node', 'node.h'))) return candidates[i];
  }
  return null;
}

// Makes DIR a copy of the package to build in: binding.gyp beside a link to
// src. DIR must lie inside the package, where binding.gyp's nan resolves.
function stage(dir) {
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(path.join(root, 'binding.gyp'), path.join(dir, 'binding.gyp'));
  var link = path.join(dir, 'src');
  try {
    fs.unlinkSync(link);
  } catch (err) {
    if (err.code !== 'ENOENT') throw err;
  }
  fs.symlinkSync(path.relative(dir, path.join(root, 'src')), link);
}

function main(argv) {
  // --stage=DIR builds in DIR instead of the package itself, leaving build/
  // alone: another host's headers, or sanitizer flags in CXXFLAGS.
  var packageDir = root;
  argv = argv.filter(function (arg) {
    var m = /^--stage=(.+)$/.exec(arg);
    if (m) packageDir = path.resolve(m[1]);
    return !m;
  });
  if (packageDir !== root) stage(packageDir);
  var nodeDir = argv[0] || nodeDirOf(process.execPath);
  if (!nodeDir) {
    console.error('torv_native: no Node headers beside ' + process.execPath +
      ' (expected include/node/node.h under its install prefix).\n' +
      'Install the headers that belong to this Node (for example the distribution\'s nodejs ' +
      'development package) or pass the folder that holds include/node: node scripts/build.js DIR');
    return 1;
  }
  var env = {};
  Object.keys(process.env).forEach(function (key) {
    // npm passes its settings on as npm_config_*; node-gyp would read nodedir,
    // target, dist-url and the like from them.
    if (!/^npm_config_/i.test(key)) env[key] = process.env[key];
  });
  var nodeGyp = require.resolve('node-gyp/bin/node-gyp.js');
  var args = [nodeGyp, 'rebuild', '--nodedir=' + path.resolve(nodeDir), '--jobs=max'];
  var result = childProcess.spawnSync(process.execPath, args, { cwd: packageDir, env: env, stdio: 'inherit' });
  if (result.error) throw result.error;
  return result.status === null ? 1 : result.status;
}

process.exitCode = main(process.argv.slice(2));
