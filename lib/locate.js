'use strict';
// Where the package's native files are: the add-on and proclist, built from
// source in this folder or prebuilt (node-gyp-build's layout:
// prebuilds/<platform>-<arch>/). The loader, the install script, the
// proclist launcher and the demo all ask here. Plain ES5: Node 7 loads it.
var fs = require('fs');
var path = require('path');

var root = path.join(__dirname, '..');
var abi = process.versions.modules;
var platformTag = process.platform + '-' + process.arch;
var prebuildDir = path.join(root, 'prebuilds', platformTag);
var exe = process.platform === 'win32' ? '.exe' : '';

// The interface version that node-gyp recorded in a build folder (this
// package's build/ unless another is given), or null.
function builtInterfaceVersion(buildDir) {
  try {
    var config = fs.readFileSync(path.join(buildDir || path.join(root, 'build'), 'config.gypi'), 'utf8');
    var match = /"node_module_version":\s*(\d+)/.exec(config);
    return match ? match[1] : null;
  } catch (err) {
    return null;
  }
}

// The prebuilt add-on for this Node, platform and arch (it may be missing).
function prebuiltAddon() {
  return path.join(prebuildDir, 'torv_native.abi' + abi + '.node');
}

// The add-on's candidates in the order they are tried. The local build first,
// as node-gyp-build orders them, so that a build from source is never shadowed by
// an older prebuilt file; but only when it was made for this Node's
// interface version (abi), which node-gyp-build does not check.
function addonCandidates() {
  return [
    { file: path.join(root, 'build', 'Release', 'torv_native.node'), abi: builtInterfaceVersion() },
    { file: prebuiltAddon(), abi: abi }
  ];
}

// The process table module (torv_table, on Node-API): one build serves
// every Node with Node-API 8, so that no interface version is checked. The
// local build first, as for the add-on; the prebuilt file has the name
// node-gyp-build gives Node-API builds.
function prebuiltTable() {
  return path.join(prebuildDir, 'torv_table.napi.node');
}

function tableCandidates() {
  return [path.join(root, 'build', 'Release', 'torv_table.node'), prebuiltTable()];
}

// proclist's candidates: the one `npm start` builds from source (in a
// folder of its own where the generator has several configurations, as
// Visual Studio's has), then the prebuilt one.
function proclistCandidates() {
  var release = path.join(root, 'out', 'release');
  return [
    path.join(release, 'proclist' + exe),
    path.join(release, 'Release', 'proclist' + exe),
    path.join(prebuildDir, 'proclist' + exe)
  ];
}

// The first proclist that exists, or null.
function proclist() {
  var list = proclistCandidates();
  for (var i = 0; i < list.length; i++) {
    if (fs.existsSync(list[i])) return list[i];
  }
  return null;
}

module.exports = {
  root: root,
  abi: abi,
  platformTag: platformTag,
  builtInterfaceVersion: builtInterfaceVersion,
  prebuiltAddon: prebuiltAddon,
  addonCandidates: addonCandidates,
  prebuiltTable: prebuiltTable,
  tableCandidates: tableCandidates,
  proclistCandidates: proclistCandidates,
  proclist: proclist
};
