'use strict';
// Loads the native build that matches the running Node's add-on interface
// (process.versions.modules) and names every path it tried when none does.
var fs = require('fs');
var path = require('path');

var root = path.join(__dirname, '..');
var abi = process.versions.modules;
var platformTag = process.platform + '-' + process.arch;

// The interface version that node-gyp recorded for build/Release, or null.
function builtInterfaceVersion(buildDir) {
  try {
    var config = fs.readFileSync(path.join(buildDir, 'config.gypi'), 'utf8');
    var match = /"node_module_version":\s*(\d+)/.exec(config);
    return match ? match[1] : null;
  } catch (err) {
    return null;
  }
}

function candidates() {
  var buildDir = path.join(root, 'build');
  return [
    // The local build first, as node-gyp-build orders them, so that
    // `npm run build` is never shadowed by an older per-host file; but only
    // when it was made for this host, which node-gyp-build does not check.
    { file: path.join(buildDir, 'Release', 'torv_native.node'), abi: builtInterfaceVersion(buildDir) },
    // One file per host, named as node-gyp-build names prebuilds
    // (`npm run test:hosts` makes them).
    { file: path.join(root, 'prebuilds', platformTag, 'torv_native.abi' + abi + '.node') }
  ];
}

function load() {
  var tried = [];
  var list = candidates();
  for (var i = 0; i < list.length; i++) {
    var c = list[i];
    if (!fs.existsSync(c.file)) {
      tried.push(c.file + ' (missing)');
    } else if (c.abi && c.abi !== abi) {
      tried.push(c.file + ' (built for interface version ' + c.abi + ')');
    } else {
      return require(c.file);
    }
  }
  var error = new Error(
    'torv_native: no native build for this Node (' + process.version + ', add-on interface version ' +
    abi + ', ' + platformTag + ').\nTried:\n  ' + tried.join('\n  ') +
    '\nBuild it for this Node with `npm run build` in ' + root +
    ' (node-gyp, a C++17 compiler and the headers in include/node under Node\'s install prefix).');
  error.code = 'TORV_NATIVE_NOT_BUILT';
  throw error;
}

// The module's own exports object: CreateAffinityMask, then GetProcessListSnapshot.
module.exports = load();
