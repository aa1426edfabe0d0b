'use strict';
// `npm run build:addon`: builds build/Release/torv_native_napi.node (the
// Node-API module), build/Release/proclist and, where it is wanted,
// build/Release/torv_native.node (the add-on) from source with node-gyp. In
// an installed package, `npm explore torv_native -- npm run build:addon`.
//
// node-gyp builds in a folder of its own, out/gyp unless --stage=DIR names
// another: src/binding.gyp as its binding.gyp, package.json (which names the
// Node-API version) and a link to src. Without --stage that folder's build/
// then becomes the package's build/, where the loader looks; a staged build
// (another host's headers, sanitizer flags in CXXFLAGS) stays in DIR.
//
// The add-on (NAN) is built where this Node lacks Node-API 8, which the
// Node-API module needs, or where nan is at hand (a checkout, for its tests);
// --torv_build_addon=true or false decides instead. nan and node-addon-api
// are optional peer dependencies: a build that finds one it needs missing
// gets it from npm into out/node_modules.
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
// in the environment) go to its rebuild. Before it runs, the tools it needs
// are looked for on PATH: a missing one is said in one line, with the
// commands that install them.
//
// Plain ES5: a host without a prebuilt file may be Node 8.
var fs = require('fs');
var path = require('path');
var run = require('./run').run;
var hasNodeApi = require('../lib/load').hasNodeApi;

var root = path.join(__dirname, '..');
var pkg = require('../package.json');

// npm passes its settings on as npm_config_* (npm_config_dist_url or
// npm_config_dist-url), and node-gyp reads them as its options. These choose
// what node-gyp builds for and whose headers it takes, or move the build out
// of build/Release where the loader looks (debug).
var TARGET_SETTINGS = ['nodedir', 'target', 'target_arch', 'arch', 'runtime', 'dist_url', 'disturl', 'devdir',
  'tarball', 'debug'];

// What a source build needs, and how to install it, said once.
var NEEDS = 'a source build needs Python 3, make and a C++ compiler';
var INSTALL_COMMANDS = 'Debian/Ubuntu: apt-get install python3 make g++; Alpine: apk add python3 make g++; ' +
  'Fedora: dnf install python3 make gcc-c++; macOS: xcode-select --install';

function log(line) {
  console.log('torv_native: ' + line);
}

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

// The first of NAMES that is an executable file on PATH (or a path itself),
// else null.
function onPath(names) {
  var dirs = (process.env.PATH || '').split(path.delimiter).filter(Boolean);
  for (var i = 0; i < names.length; i++) {
    var name = names[i].split(' ')[0];
    var list = name.indexOf('/') >= 0 ? [name] : dirs.map(function (d) { return path.join(d, name); });
    for (var j = 0; j < list.length; j++) {
      try {
        fs.accessSync(list[j], fs.constants ? fs.constants.X_OK : 1);
        if (fs.statSync(list[j]).isFile()) return list[j];
      } catch (err) {
        // not this one
      }
    }
  }
  return null;
}

// What node-gyp needs and PATH lacks here, as names for people ([] on
// Windows, where node-gyp finds Visual Studio itself).
function missingTools(env) {
  if (process.platform === 'win32') return [];
  var python = [env.npm_config_python, env.PYTHON, 'python3', 'python'].filter(Boolean);
  var compiler = [env.CXX, 'c++', 'g++', 'clang++'].filter(Boolean);
  var missing = [];
  if (onPath(python) === null) missing.push('python3');
  if (onPath(['make']) === null) missing.push('make');
  if (onPath(compiler) === null) missing.push('a C++ compiler (' + compiler.join(', ') + ')');
  return missing;
}

// node-gyp's command: the one npm hands to its scripts, else npm's own copy
// beside this Node, else one on PATH.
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

// fs.mkdirSync's recursive and fs.rmSync came after Node 8.
function makeDir(dir) {
  if (fs.existsSync(dir)) return;
  makeDir(path.dirname(dir));
  fs.mkdirSync(dir);
}

function removeTree(file) {
  var stat;
  try {
    stat = fs.lstatSync(file);
  } catch (err) {
    return;
  }
  if (stat.isDirectory()) {
    fs.readdirSync(file).forEach(function (name) { removeTree(path.join(file, name)); });
    fs.rmdirSync(file);
  } else {
    fs.unlinkSync(file);
  }
}

function copy(from, to) {
  fs.writeFileSync(to, fs.readFileSync(from));
}

// Makes DIR the folder node-gyp builds in: src/binding.gyp as binding.gyp and
// package.json beside a link to src. DIR must lie inside the package, where
// binding.gyp's nan resolves.
function stage(dir) {
  makeDir(dir);
  copy(path.join(root, 'src', 'binding.gyp'), path.join(dir, 'binding.gyp'));
  copy(path.join(root, 'package.json'), path.join(dir, 'package.json'));
  var link = path.join(dir, 'src');
  try {
    fs.unlinkSync(link);
  } catch (err) {
    if (err.code !== 'ENOENT') throw err;
  }
  // A junction on Windows: it needs no privilege, and takes an absolute path.
  if (process.platform === 'win32') fs.symlinkSync(path.join(root, 'src'), link, 'junction');
  else fs.symlinkSync(path.relative(dir, path.join(root, 'src')), link);
}

// The headers a source build takes from npm packages: node-addon-api for the
// Node-API module, nan for the add-on. Both are optional peer dependencies,
// so that an install with prebuilt files fetches neither.
var HEADERS = { nan: 'nan.h', 'node-addon-api': 'napi.h' };

// Whether package NAME's header is found from DIR up, as binding.gyp's
// require finds it.
function headerFrom(dir, name) {
  for (var d = dir; ; d = path.dirname(d)) {
    if (fs.existsSync(path.join(d, 'node_modules', name, HEADERS[name]))) return true;
    if (path.dirname(d) === d) return false;
  }
}

// The packages NAMES from npm into out/node_modules (the build folder
// resolves them there). Returns null, or why it could not.
function fetchHeaders(names) {
  var specs = names.map(function (name) {
    return name + '@' + (pkg.peerDependencies || pkg.devDependencies)[name];
  });
  log(specs.join(' and ') + ' (the headers of this source build): npm install ' + specs.join(' '));
  var npmCli = process.env.npm_execpath;
  var command = npmCli && /npm-cli\.js$/.test(npmCli) ? [process.execPath, npmCli] :
    [process.platform === 'win32' ? 'npm.cmd' : 'npm'];
  var r = run(command[0], command.slice(1).concat(['install', '--no-save', '--no-package-lock', '--ignore-scripts',
    '--no-audit', '--no-fund', '--prefix', path.join(root, 'out')], specs), {
    shell: command.length === 1 && process.platform === 'win32'
  });
  return r.ok ? null : 'npm install ' + specs.join(' ') + ' failed (' + r.why + ')';
}

function isAddonOption(arg) {
  return /^--torv_build_addon=/.test(arg);
}

function main(argv) {
  var stageDir = null;
  argv = argv.filter(function (arg) {
    var m = /^--stage=(.+)$/.exec(arg);
    if (m) stageDir = path.resolve(m[1]);
    return !m;
  });
  var gypDir = stageDir || path.join(root, 'out', 'gyp');
  var isOption = function (arg) { return /^--/.test(arg); };
  var options = argv.filter(isOption);
  var nodeDir = argv.filter(function (arg) { return !isOption(arg); })[0] || nodeDirOf(process.execPath);
  var env = process.env;
  if (nodeDir) {
    options.push('--nodedir=' + path.resolve(nodeDir));
    env = {};
    Object.keys(process.env).forEach(function (key) {
      if (!movesTarget(key)) env[key] = process.env[key];
    });
  }
  var missing = missingTools(env);
  if (missing.length > 0) {
    console.error('torv_native: ' + NEEDS + '; missing here: ' + missing.join(', ') + '. ' + INSTALL_COMMANDS);
    return 1;
  }
  if (!nodeDir) {
    log('no Node headers beside ' + process.execPath + '; node-gyp fetches the headers of Node ' +
      process.version + '.');
  }
  stage(gypDir);
  // A Node without the Node-API version of the Node-API module needs the
  // add-on; where nan is at hand (a checkout) it is built too, for its tests.
  var addon = options.some(isAddonOption) ? null : headerFrom(gypDir, 'nan') || !hasNodeApi();
  if (addon !== null) options.push('--torv_build_addon=' + addon);
  var wanted = ['node-addon-api'].concat(addon ? ['nan'] : []).filter(function (name) {
    return !headerFrom(gypDir, name);
  });
  if (wanted.length > 0) {
    var why = fetchHeaders(wanted);
    if (why !== null) {
      console.error('torv_native: ' + why + '; the source build needs ' + wanted.join(' and ') + '.');
      return 1;
    }
  }
  var command = nodeGypCommand();
  if (!stageDir) removeTree(path.join(root, 'build'));
  var result = run(command[0], command.slice(1).concat(['rebuild', '--jobs=max'], options), {
    cwd: gypDir, env: env, shell: command.length === 1 && process.platform === 'win32'
  });
  if (result.error) console.error('torv_native: could not run node-gyp (' + result.why + ')');
  if (!result.ok) return 1;
  if (!stageDir) fs.renameSync(path.join(gypDir, 'build'), path.join(root, 'build'));
  return 0;
}

if (require.main === module) process.exitCode = main(process.argv.slice(2));

module.exports = { main: main, NEEDS: NEEDS, INSTALL_COMMANDS: INSTALL_COMMANDS };
