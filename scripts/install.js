'use strict';
// The package's only install script. It builds from source only where no
// shipped file serves this host, or when asked: a git checkout always builds
// from source, as does `npm install --build-from-source`, so that the files
// match the sources. Everywhere else the loader's choice (lib/load.js) is
// checked in a Node of its own: the add-on for this Node where one fits and
// loads, else the Node-API module, which serves every host with Node-API 8
// (Node 7 needs the add-on); the Node-API module for the process table
// where this Node has Node-API 8. Whatever the install leaves must serve
// GetProcessListSnapshot and CreateAffinityMask in this Node: a source build
// that does not fails the install, with the loader's reason. A Node-API
// module that cannot be had never fails it: one line says why and that
// processTable, processInfo and the others that need it will throw.
//
// Then proclist's launcher (bin/proclist): on Linux and macOS an installed
// package puts the native program in its place, so that `npx proclist` starts
// without Node. That is an optimisation: when it cannot be done, one line
// says why and the install goes on. On Windows npm's command shims run the
// launcher with Node, so it must be JavaScript: a Linux node_modules copied
// over gets it back. Plain ES5: every supported Node runs it, Node 7 included.
//
// A package manager that runs no install script leaves the package as it is
// shipped: the loader then makes the same choice at the first require, and
// bin/proclist stays the JavaScript launcher.
var fs = require('fs');
var path = require('path');
var locate = require('../lib/locate');
var load = require('../lib/load');
var build = require('./build');
var run = require('./run').run;

var LAUNCHER = path.join(locate.root, 'bin', 'proclist');
var LAUNCHER_SOURCE = path.join(locate.root, 'lib', 'launcher.js');
var SOURCE_BUILD_NEEDS = 'a source build needs ' + load.BUILD_NEEDS;

function log(line) {
  console.log('torv_native: ' + line);
}

function shown(file) {
  return path.relative(locate.root, file);
}

function fromSourceWanted() {
  return fs.existsSync(path.join(locate.root, '.git')) || process.env.npm_config_build_from_source === 'true';
}

function firstLine(text) {
  var lines = text.split(/\r?\n/).filter(function (line) {
    return line.trim() !== '';
  });
  return lines.length > 0 ? lines[0].trim() : null;
}

// The loader's choice (lib/load.js: choice()), asked in a Node of its own so
// that this one is left as it was.
var PROBE = 'process.stdout.write(JSON.stringify(require(process.argv[1]).choice()));';

function probe() {
  var r = run(process.execPath, ['-e', PROBE, path.join(locate.root, 'lib', 'load.js')], { output: 'capture' });
  if (!r.ok) return { functions: null, napi: null, functionsWhy: firstLine(r.stderr) || r.why };
  return JSON.parse(r.stdout);
}

// null when the program FILE runs and succeeds, else why not: the dynamic
// loader's first line, or why it could not start.
function runError(file) {
  var r = run(file, [], { output: 'capture' });
  return r.ok ? null : firstLine(r.stderr) || r.why;
}

function removeIfThere(file) {
  try {
    fs.unlinkSync(file);
  } catch (err) {
    if (err.code !== 'ENOENT') throw err;
  }
}

// Where the Node-API module cannot be had.
function withoutNapi(why) {
  log(why + '; ' + load.NAPI_FUNCTIONS + ' will throw until it can be had: ' + load.SOURCE_BUILD);
  return 0;
}

function named(file) {
  return (/^prebuilds[\\/]/.test(file) ? 'the prebuilt ' : '') + file;
}

// What the loader takes, said in the install's log.
function using(found) {
  found.passedOver.forEach(function (line) {
    log('passed over ' + line);
  });
  if (found.functions !== found.napi || !found.napi) log('using ' + named(found.functions));
  if (found.napi) {
    log('using ' + named(found.napi) + (found.functions === found.napi ?
      ' (it serves GetProcessListSnapshot and CreateAffinityMask too: no add-on for this host)' : ''));
  }
}

// The native modules: 0 when what they leave serves the two functions (the
// Node-API module may be missing), else 1.
function addon() {
  var needsNapi = load.hasNodeApi();
  var napiOnly = false;
  if (!fromSourceWanted()) {
    var found = probe();
    if (found.functions && (found.napi || !needsNapi)) {
      using(found);
      return 0;
    }
    // The add-on serves; the Node-API module is built from source.
    napiOnly = !!found.functions;
    log('no shipped file serves ' + (napiOnly ? 'the process table' : 'this host') + ' (' +
      (found.functionsWhy || found.napiWhy) + '); building from source: ' + SOURCE_BUILD_NEEDS);
  }
  if (build.main([]) !== 0) {
    if (napiOnly) {
      // An add-on that the failed build left must not shadow the prebuilt
      // one, whose load check passed.
      removeIfThere(locate.built(locate.names.builtAddon));
      return withoutNapi('the source build failed');
    }
    log('the source build failed; ' + load.SOURCE_BUILD);
    return 1;
  }
  return builtModules(needsNapi);
}

// Loads the module named by its argument and writes the loader's error
// message, if any, to stderr.
var LOAD = 'try { require(process.argv[1]); } catch (err) { process.stderr.write(String(err && err.message)); ' +
  'process.exit(1); }';

// null when the module FILE loads in this host (in a process of its own),
// else the first line of the loader's error: a missing GLIBC_ version, a
// noexec mount...
function loadError(file) {
  if (!fs.existsSync(file)) return 'it is missing';
  var r = run(process.execPath, ['-e', LOAD, file], { output: 'capture' });
  return r.ok ? null : firstLine(r.stderr) || r.why;
}

// The modules of a source build: 0 when the one that serves the two
// functions here loads (or was built for another Node, as npm's settings
// asked), else 1. A host that is not Node has the Node-API module alone.
function builtModules(needsNapi) {
  var builtAddon = locate.built(locate.names.builtAddon);
  var builtNapi = locate.built(locate.names.builtNapi);
  var nodeItself = load.hostTags().runtime === 'node';
  var main = nodeItself ? builtAddon : builtNapi;
  var error = loadError(main);
  if (error !== null) {
    if (!build.buildsForThisNode()) {
      // npm's settings (target, runtime...) chose another Node to build for.
      log(shown(main) + ' was built as npm\'s settings ask and does not load in Node ' + process.version +
        ' (' + error + ')');
      return 0;
    }
    log(shown(main) + ' does not load (' + error + ')');
    return 1;
  }
  log('built ' + shown(main));
  if (!needsNapi || !nodeItself || !build.buildsForThisNode()) return 0;
  error = loadError(builtNapi);
  if (error !== null) return withoutNapi(shown(builtNapi) + ' does not load (' + error + ')');
  log('built ' + shown(builtNapi));
  return 0;
}

// Replaces FILE by a new file that `make(temporary)` creates, in one rename,
// so that FILE is never half written. No temporary file is left behind.
function replace(file, make) {
  var temporary = file + '.tmp';
  try {
    make(temporary);
    fs.renameSync(temporary, file);
  } catch (err) {
    try {
      fs.unlinkSync(temporary);
    } catch (ignored) {
      // there was none
    }
    throw err;
  }
}

function sameFile(a, b) {
  try {
    var sa = fs.statSync(a);
    var sb = fs.statSync(b);
    return sa.dev === sb.dev && sa.ino === sb.ino;
  } catch (err) {
    return false;
  }
}

// In an installed package on Linux and macOS, the launcher gives way to the program it
// would run: a hard link to it where the file system allows (no second copy),
// else a copy.
function nativeLauncher() {
  if (fs.existsSync(path.join(locate.root, '.git'))) return;
  if (locate.root.split(path.sep).indexOf('node_modules') < 0) return;
  var program = locate.proclist();
  if (program === null) return;
  var why = runError(program);
  if (why !== null) {
    log(shown(program) + ' does not run here (' + why + '); `npx proclist` will fail too. ' +
      '`npm rebuild torv_native --build-from-source` builds it from source: ' + SOURCE_BUILD_NEEDS);
    return;
  }
  // Done already (npm rebuild): a rename onto a link to the same file would
  // do nothing and leave the temporary link behind.
  if (sameFile(program, LAUNCHER)) return;
  try {
    replace(LAUNCHER, function (temporary) {
      try {
        fs.linkSync(program, temporary);
      } catch (err) {
        if (['EXDEV', 'EPERM', 'ENOTSUP', 'EOPNOTSUPP', 'EMLINK'].indexOf(err.code) < 0) throw err;
        fs.writeFileSync(temporary, fs.readFileSync(program), { mode: 493 });  // 0755
      }
    });
  } catch (err) {
    log('could not put ' + shown(program) + ' in place of bin/proclist (' + err.message + '); ' +
      'bin/proclist is left as it was');
  }
}

function isJavaScriptLauncher(file) {
  try {
    var fd = fs.openSync(file, 'r');
    var head = Buffer.alloc(2);
    var n = fs.readSync(fd, head, 0, 2, 0);
    fs.closeSync(fd);
    return n === 2 && head.toString('latin1') === '#!';
  } catch (err) {
    return false;
  }
}

// On Windows the launcher must be JavaScript; a package installed on Linux
// and copied over has the native Linux program there.
function javaScriptLauncher() {
  if (isJavaScriptLauncher(LAUNCHER)) return;
  try {
    replace(LAUNCHER, function (temporary) {
      fs.writeFileSync(temporary, fs.readFileSync(LAUNCHER_SOURCE));
    });
    log('bin/proclist was not the JavaScript launcher (a package installed for another platform?); put it back');
  } catch (err) {
    log('bin/proclist is not the JavaScript launcher and could not be put back (' + err.message +
      '); `npx proclist` will fail');
  }
}

// proclist's launcher by the system's name: the native program where a
// command starts it by itself, the JavaScript launcher where npm's shims run
// it with Node.
var LAUNCHERS = { linux: nativeLauncher, darwin: nativeLauncher, win32: javaScriptLauncher };

function main() {
  var status = addon();
  if (status !== 0) return status;
  var launcher = LAUNCHERS[process.platform];
  if (launcher) launcher();
  return 0;
}

if (require.main === module) process.exitCode = main();

module.exports = { loadError: loadError, javaScriptLauncher: javaScriptLauncher };
