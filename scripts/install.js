'use strict';
// The package's only install script. It takes the prebuilt add-on that fits
// this Node, platform and arch, and only without one builds from source
// (scripts/build.js). A git checkout always builds from source, as does
// `npm install --build-from-source`, so that the add-on matches the sources.
// Where the platform allows, it then puts the native proclist in place of
// its JavaScript launcher (bin/proclist), so that `npx proclist` starts
// without Node. Plain ES5: every supported Node runs it, Node 7 included.
var fs = require('fs');
var path = require('path');
var locate = require('../lib/locate');
var build = require('./build');
var run = require('./run').run;

function log(line) {
  console.log('torv_native: ' + line);
}

function fromSourceWanted() {
  return fs.existsSync(path.join(locate.root, '.git')) || process.env.npm_config_build_from_source === 'true';
}

// True when `file` loads in this Node (a prebuilt file may need a newer C
// library than the machine has).
function loads(file) {
  return run(process.execPath, ['-e', 'require(' + JSON.stringify(file) + ')'], { output: 'ignore' }).ok;
}

function addon() {
  var prebuilt = locate.prebuiltAddon();
  if (!fromSourceWanted() && fs.existsSync(prebuilt)) {
    if (loads(prebuilt)) {
      log('using the prebuilt ' + path.relative(locate.root, prebuilt));
      return 0;
    }
    log(path.relative(locate.root, prebuilt) + ' does not load here; building from source');
  } else if (!fromSourceWanted()) {
    log('no prebuilt add-on for Node ' + process.version + ' (interface version ' + locate.abi + ', ' +
      locate.platformTag + '); building from source');
  }
  return build.main([]);
}

// In an installed package on Linux, the launcher gives way to the program it
// would run. Windows keeps the launcher: npm's command shims run it with Node.
function nativeLauncher() {
  if (process.platform === 'win32' || fs.existsSync(path.join(locate.root, '.git'))) return;
  if (locate.root.split(path.sep).indexOf('node_modules') < 0) return;
  var program = locate.proclist();
  if (!program) return;
  if (!run(program, [], { output: 'ignore' }).ok) return;
  var launcher = path.join(locate.root, 'bin', 'proclist');
  var temporary = launcher + '.tmp';
  fs.writeFileSync(temporary, fs.readFileSync(program), { mode: 493 });  // 0755
  fs.renameSync(temporary, launcher);
}

var status = addon();
if (status === 0) nativeLauncher();
process.exitCode = status;
