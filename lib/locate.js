'use strict';
// Where the package's native files are: the add-on and proclist, built from
// source in this folder or prebuilt (node-gyp-build's layout:
// prebuilds/<platform>-<arch>/). The loader, the install script, the
// proclist launcher and the demo all ask here. Plain ES5: Node 7 loads it.
var fs = require('fs');
var path = require('path');

var root = path.join(__dirname, '..');
var abi = process.versions.modules;

// The folder name of a platform's and arch's prebuilt files.
function platformTagOf(platform, arch) {
  return platform + '-' + arch;
}
var platformTag = platformTagOf(process.platform, process.arch);

// The release's file names, spelled here alone: the release tools make the
// files under these names and the loader, the install script and the
// launcher look for them.
var names = {
  // The add-on for one add-on interface version (node-gyp-build's abi tag).
  addon: function (interfaceVersion) { return 'torv_native.abi' + interfaceVersion + '.node'; },
  proclist: function (platform) { return 'proclist' + (platform === 'win32' ? '.exe' : ''); },
  windowsNative: 'torvWindowsNative.dll',
  // The process table module: one Node-API build per platform and arch
  // (node-gyp-build's napi tag).
  table: 'torv_table.napi.node'
};

// A prebuilt file's path inside the package, with forward slashes, as npm's
// tarball lists it: prebuilds/<platform>-<arch>/NAME.
function prebuiltPath(tag, name) {
  return 'prebuilds/' + tag + '/' + name;
}

function prebuilt(name) {
  return path.join(root, prebuiltPath(platformTag, name));
}

// A setting that node-gyp recorded in a build folder (this package's build/
// unless another is given), as text, or null.
function builtSetting(name, buildDir) {
  try {
    var config = fs.readFileSync(path.join(buildDir || path.join(root, 'build'), 'config.gypi'), 'utf8');
    var match = new RegExp('"' + name + '":\\s*"?([\\w.-]+)').exec(config);
    return match ? match[1] : null;
  } catch (err) {
    return null;
  }
}

// The interface version of a build folder's add-on, or null.
function builtInterfaceVersion(buildDir) {
  return builtSetting('node_module_version', buildDir);
}

// The prebuilt add-on for this Node, platform and arch (it may be missing).
function prebuiltAddon() {
  return prebuilt(names.addon(abi));
}

// The add-on's candidates in the order they are tried. The local build first,
// as node-gyp-build orders them, so that a build from source is never shadowed by
// an older prebuilt file; but only when it was made for this Node's
// interface version (abi) and arch (a folder copied from another machine, or
// an arm64 Node under emulation beside an x64 build), which node-gyp-build
// does not check.
function addonCandidates() {
  return [
    { file: path.join(root, 'build', 'Release', 'torv_native.node'), abi: builtInterfaceVersion(),
      arch: builtSetting('target_arch') },
    { file: prebuiltAddon(), abi: abi }
  ];
}

// The prebuilt process table module for this platform and arch (it may be
// missing).
function prebuiltTable() {
  return prebuilt(names.table);
}

// The process table module (torv_table, on Node-API): one build serves
// every Node with Node-API 8, so that no interface version is checked. The
// local build first, as for the add-on.
function tableCandidates() {
  return [path.join(root, 'build', 'Release', 'torv_table.node'), prebuiltTable()];
}

// proclist's candidates: the one `npm start` builds from source with CMake
// (in a folder of its own where the generator has several configurations,
// as Visual Studio's has), the one a source build of the package makes with
// node-gyp, then the prebuilt one.
function proclistCandidates() {
  var release = path.join(root, 'out', 'release');
  var name = names.proclist(process.platform);
  return [path.join(release, name), path.join(release, 'Release', name), path.join(root, 'build', 'Release', name),
    prebuilt(name)];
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
  platformTagOf: platformTagOf,
  names: names,
  prebuiltPath: prebuiltPath,
  builtInterfaceVersion: builtInterfaceVersion,
  prebuiltAddon: prebuiltAddon,
  addonCandidates: addonCandidates,
  prebuiltTable: prebuiltTable,
  tableCandidates: tableCandidates,
  proclistCandidates: proclistCandidates,
  proclist: proclist
};
