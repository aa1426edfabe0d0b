'use strict';
// Loads the native build that matches the running Node's add-on interface
// (process.versions.modules) and names every path it tried when none does.
var fs = require('fs');
var locate = require('./locate');

function load() {
  var tried = [];
  var list = locate.addonCandidates();
  for (var i = 0; i < list.length; i++) {
    var c = list[i];
    if (!fs.existsSync(c.file)) {
      tried.push(c.file + ' (missing)');
    } else if (c.abi && c.abi !== locate.abi) {
      tried.push(c.file + ' (built for interface version ' + c.abi + ')');
    } else if (c.arch && c.arch !== process.arch) {
      tried.push(c.file + ' (built for ' + c.arch + ')');
    } else {
      return require(c.file);
    }
  }
  throw Object.assign(new Error(
    'torv_native: no native build for this Node (' + process.version + ', add-on interface version ' +
    locate.abi + ', ' + locate.platformTag + ').\nTried:\n  ' + tried.join('\n  ') +
    '\nBuild it for this Node with `npm run build:addon` in ' + locate.root +
    ' (node-gyp and a C++17 compiler; node-gyp fetches Node\'s headers unless they are in include/node ' +
    'under its install prefix).'), { code: 'TORV_NATIVE_NOT_BUILT' });
}

// The module's own exports object: CreateAffinityMask, then GetProcessListSnapshot.
module.exports = load();
