'use strict';
// The package's only install script. It takes the prebuilt add-on that fits
// this Node, platform and arch, and only without one builds from source
// (scripts/build.js): also where the prebuilt file does not load, and under
// musl, for which there is none. A git checkout always builds from source,
// as does `npm install --build-from-source`, so that the add-on matches the
// sources. Whatever it leaves must load in this Node: a source build that
// does not fails the install, with the loader's reason.
//
// The process table module (torv_table, one Node-API build per platform and
// arch) is taken the same way where this Node has Node-API 8 (Node 7 needs
// none): its prebuilt file after a load check, else a source build (the same
// node-gyp run makes both). It never fails the install: where it cannot be
// had, the add-on serves alone, and one line says why and that processTable,
// processTableAsync and killTree will throw.
//
// Then proclist's launcher (bin/proclist): on Linux an installed package
// puts the native program in its place, so that `npx proclist` starts
// without Node. That is an optimisation: when it cannot be done, one line
// says why and the install goes on. On Windows npm's command shims run the
// launcher with Node, so it must be JavaScript: a Linux node_modules copied
// over gets it back. Plain ES5: every supported Node runs it, Node 7 included.
var fs = require('fs');
var path = require('path');
var locate = require('../lib/locate');
var build = require('./build');
var libc = require('./libc');
var table = require('../lib/table');
var run = require('./run').run;

var LAUNCHER = path.join(locate.root, 'bin', 'proclist');
var LAUNCHER_SOURCE = path.join(locate.root, 'lib', 'launcher.js');
var SOURCE_BUILD_NEEDS = 'a source build needs Python 3, make and a C++17 compiler ' +
  '(on Alpine: apk add python3 make g++; elsewhere see node-gyp\'s instructions)';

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

// Loads the module named by its argument and writes the loader's error
// message, if any, to stderr.
var LOAD = 'try { require(process.argv[1]); } catch (err) { process.stderr.write(String(err && err.message)); ' +
  'process.exit(1); }';

// null when the add-on FILE loads in this Node (in a Node of its own, so
// that this one is left as it was), else the first line of the loader's
// error: a missing GLIBC_ version, a noexec mount...
function loadError(file) {
  var r = run(process.execPath, ['-e', LOAD, file], { output: 'capture' });
  return r.ok ? null : firstLine(r.stderr) || r.why;
}

// null when the program FILE runs and succeeds, else why not: the dynamic
// loader's first line, or why it could not start.
function runError(file) {
  var r = run(file, [], { output: 'capture' });
  return r.ok ? null : firstLine(r.stderr) || r.why;
}

// Why the prebuilt file PREBUILT does not serve here, or null; MISSING says
// why when it is not there.
function prebuiltUnfit(prebuilt, missing) {
  if (process.platform === 'linux' && libc.family() === 'musl') {
    return 'this Node uses the musl C library, and the prebuilt add-ons are for glibc';
  }
  if (!fs.existsSync(prebuilt)) return missing;
  var why = loadError(prebuilt);
  return why === null ? null : shown(prebuilt) + ' does not load here (' + why + ')';
}

function removeIfThere(file) {
  try {
    fs.unlinkSync(file);
  } catch (err) {
    if (err.code !== 'ENOENT') throw err;
  }
}

// Where the process table module cannot be had: the add-on serves alone.
function withoutTable(why) {
  log(why + '; processTable, processTableAsync and killTree will throw TORV_NATIVE_NOT_BUILT until ' +
    '`npm rebuild torv_native` builds it; ' + SOURCE_BUILD_NEEDS);
  return 0;
}

// The add-on and the process table module: 0 when what they leave loads (or
// the table alone does not), else 1.
function addon() {
  var needsTable = table.hasNodeApi();
  var tableOnly = false;
  if (!fromSourceWanted()) {
    var prebuilt = locate.prebuiltAddon();
    var unfit = prebuiltUnfit(prebuilt, 'no prebuilt add-on for Node ' + process.version + ' (interface version ' +
      locate.abi + ', ' + locate.platformTag + ')');
    var tableUnfit = needsTable ? prebuiltUnfit(locate.prebuiltTable(), 'no prebuilt process table module for ' +
      locate.platformTag + ' (' + shown(locate.prebuiltTable()) + ')') : null;
    if (unfit === null && tableUnfit === null) {
      log('using the prebuilt ' + shown(prebuilt));
      if (needsTable) log('using the prebuilt ' + shown(locate.prebuiltTable()));
      return 0;
    }
    tableOnly = unfit === null;
    log((unfit || tableUnfit) + '; building from source: ' + SOURCE_BUILD_NEEDS);
  }
  if (build.main([]) !== 0) {
    if (tableOnly) {
      // An add-on that the failed build left must not shadow the prebuilt
      // one, whose load check passed.
      removeIfThere(locate.addonCandidates()[0].file);
      return withoutTable('the source build failed');
    }
    log('the source build failed; ' + SOURCE_BUILD_NEEDS);
    return 1;
  }
  var status = builtAddon();
  if (status !== 0 || !needsTable || !build.buildsForThisNode()) return status;
  var builtTable = locate.tableCandidates()[0];
  var error = fs.existsSync(builtTable) ? loadError(builtTable) : 'it is missing';
  if (error !== null) return withoutTable(shown(builtTable) + ' does not load (' + error + ')');
  log('built ' + shown(builtTable));
  return 0;
}

// The add-on of a source build: 0 when it loads (or was built for another
// Node, as npm's settings asked), else 1.
function builtAddon() {
  var built = locate.addonCandidates()[0].file;
  var error = fs.existsSync(built) ? loadError(built) : 'it is missing';
  if (error === null) {
    log('built ' + shown(built));
    return 0;
  }
  if (!build.buildsForThisNode()) {
    // npm's settings (target, runtime...) chose another Node to build for.
    log(shown(built) + ' was built as npm\'s settings ask and does not load in Node ' + process.version +
      ' (' + error + ')');
    return 0;
  }
  log(shown(built) + ' does not load (' + error + ')');
  return 1;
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

// In an installed package on Linux, the launcher gives way to the program it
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

function main() {
  var status = addon();
  if (status !== 0) return status;
  if (process.platform === 'win32') javaScriptLauncher();
  else if (process.platform === 'linux') nativeLauncher();
  return 0;
}

if (require.main === module) process.exitCode = main();

module.exports = { loadError: loadError, javaScriptLauncher: javaScriptLauncher };
