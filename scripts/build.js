'use strict';
// Builds build/Release/torv_native.node, build/Release/torv_native_napi.node
// and build/Release/proclist from source with node-gyp.
//
// With the headers of the Node that runs this script at hand (include/node
// under its install prefix, or a folder given as the argument) the build is
// offline: node-gyp gets --nodedir, and npm's settings that would move the
// target (TARGET_SETTINGS) are kept from it; every other one (python,
// msvs_version, proxies...) reaches it. Without the headers node-gyp gets
// them (and, on Windows, the import library) its ordinary way, by download,
// with npm's settings as they are.
//
//   node scripts/build.js [NODEDIR] [--stage=DIR] [NODE-GYP-OPTION...]
//
// node-gyp's options (--arch=arm64 for a cross build, with CC, CXX and LINK
// in the environment) go to its rebuild.
//
// Plain ES5: the install script runs it in every supported Node.
var fs = require('fs');
var path = require('path');
var run = require('./run').run;

var root = path.join(__dirname, '..');

// npm passes its settings on as npm_config_* (npm_config_dist_url or
// npm_config_dist-url), and node-gyp reads them as its options. These choose
// what node-gyp builds for and whose headers it takes, or move the build out
// of build/Release where the loader looks (debug).
var TARGET_SETTINGS = ['nodedir', 'target', 'target_arch', 'arch', 'runtime', 'dist_url', 'disturl', 'devdir',
  'tarball', 'debug'];

// The setting that an environment variable holds (dist_url for
// npm_config_dist-url), or null.
function settingOf(envKey) {
  var m = /^npm_config_(.+)$/i.exec(envKey);
  return m === null ? null : m[1].toLowerCase().replace(/-/g, '_');
}

function movesTarget(envKey) {
  return TARGET_SETTINGS.indexOf(settingOf(envKey)) >= 0;
}

function nodeDirOf(execPath) {
  // <prefix>/bin/node on POSIX, <prefix>\node.exe on Windows.
  var dir = path.dirname(execPath);
  var candidates = [path.dirname(dir), dir];
  for (var i = 0; i < candidates.length; i++) {
    if (fs.existsSync(path.join(candidates[i], 'include', 'node', 'node.h'))) return candidates[i];
  }
  return null;
}

// node-gyp's command: the one npm hands to install scripts, else npm's own
// copy beside this Node, else one on PATH.
function nodeGypCommand() {
  var fromNpm = process.env.npm_config_node_gyp;
  if (fromNpm && fs.existsSync(fromNpm)) return [process.execPath, fromNpm];
  var prefix = path.dirname(path.dirname(process.execPath));
  var bundled = [
    path.join(prefix, 'lib', 'node_modules', 'npm', 'node_modules', 'node-gyp', 'bin', 'node-gyp.js'),
    path.join(path.dirname(process.execPath), 'node_modules', 'npm', 'node_modules', 'node-gyp', 'bin', 'node-gyp.js')
  ];
  for (var i = 0; i < bundled.length; i++) {
    if (fs.existsSync(bundled[i])) return [process.execPath, bundled[i]];
  }
  return [process.platform === 'win32' ? 'node-gyp.cmd' : 'node-gyp'];
}

// Makes DIR a copy of the package to build in: binding.gyp and package.json
// (which names the Node-API version) beside links to src. DIR must lie inside
// the package, where binding.gyp's nan resolves.
function stage(dir) {
  fs.mkdirSync(dir, { recursive: true });
  ['binding.gyp', 'package.json'].forEach(function (name) {
    fs.copyFileSync(path.join(root, name), path.join(dir, name));
  });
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
  var isOption = function (arg) { return /^--/.test(arg); };
  var nodeDir = argv.filter(function (arg) { return !isOption(arg); })[0] || nodeDirOf(process.execPath);
  var command = nodeGypCommand();
  var args = command.slice(1).concat(['rebuild', '--jobs=max'], argv.filter(isOption));
  var env = process.env;
  if (nodeDir) {
    args.push('--nodedir=' + path.resolve(nodeDir));
    env = {};
    Object.keys(process.env).forEach(function (key) {
      if (!movesTarget(key)) env[key] = process.env[key];
    });
  } else {
    console.log('torv_native: no Node headers beside ' + process.execPath +
      '; node-gyp fetches the headers of Node ' + process.version + '.');
  }
  var result = run(command[0], args, {
    cwd: packageDir, env: env, shell: command.length === 1 && process.platform === 'win32'
  });
  if (result.error) console.error('torv_native: could not run node-gyp (' + result.why + ')');
  return result.ok ? 0 : 1;
}

// Whether main([]) builds for the Node that runs it: always with its
// headers at hand, else unless npm's settings name another Node, runtime or
// arch (as a build for Electron does).
function buildsForThisNode() {
  if (nodeDirOf(process.execPath) !== null) return true;
  var thisNode = { target: process.versions.node, runtime: 'node', arch: process.arch, target_arch: process.arch };
  return Object.keys(process.env).every(function (key) {
    var setting = settingOf(key);
    var value = process.env[key].replace(/^v/, '');
    return !Object.prototype.hasOwnProperty.call(thisNode, setting) || value === '' || value === thisNode[setting];
  });
}

if (require.main === module) process.exitCode = main(process.argv.slice(2));

module.exports = { main: main, buildsForThisNode: buildsForThisNode };
