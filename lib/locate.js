'use strict';
// Where the package's native files are: the add-on, the Node-API module and
// proclist, built from source in this folder or prebuilt (node-gyp-build's
// layout: prebuilds/<platform>-<arch>/). The loader, the proclist launcher,
// the demo and the release tools all ask here. Plain ES5: Node 7 loads it.
var fs = require('fs');
var path = require('path');

var root = path.join(__dirname, '..');
var abi = process.versions.modules;

// The folder name of a platform's and arch's prebuilt files; Linux's musl
// files have a folder of their own (linux-x64-musl).
function platformTagOf(platform, arch, libcFamily) {
  return platform + '-' + arch + (libcFamily === 'musl' ? '-musl' : '');
}
var platformTag = platformTagOf(process.platform, process.arch);

// The release's file names, spelled here alone: the release tools make the
// files under these names and the loader and the launcher look for them.
var names = {
  // The add-on for one add-on interface version (node-gyp-build's abi tag).
  addon: function (interfaceVersion) { return 'torv_native.abi' + interfaceVersion + '.node'; },
  proclist: function (platform) { return 'proclist' + (platform === 'win32' ? '.exe' : ''); },
  windowsNative: 'torvWindowsNative.dll',
  // The Node-API module: one build per platform and arch (node-gyp-build's
  // napi tag).
  napi: 'torv_native.napi.node',
  // What a source build leaves in build/Release (src/binding.gyp's targets).
  builtAddon: 'torv_native.node',
  builtNapi: 'torv_native_napi.node'
};

// A prebuilt file's path inside the package, with forward slashes, as npm's
// tarball lists it: prebuilds/<platform>-<arch>/NAME.
function prebuiltPath(tag, name) {
  return 'prebuilds/' + tag + '/' + name;
}

function prebuilt(name, libcFamily) {
  return path.join(root, prebuiltPath(platformTagOf(process.platform, process.arch, libcFamily), name));
}

// A file of this folder's source build.
function built(name) {
  return path.join(root, 'build', 'Release', name);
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

// The prebuilt Node-API module for this platform and arch (it may be
// missing); LIBC 'musl' asks for the musl build's.
function prebuiltNapi(libcFamily) {
  return prebuilt(names.napi, libcFamily);
}

// proclist's candidates: the one `npm start` builds from source with CMake
// (in a folder of its own where the generator has several configurations,
// as Visual Studio's has), the one a source build of the package makes with
// node-gyp, then the prebuilt one.
function proclistCandidates() {
  var release = path.join(root, 'out', 'release');
  var name = names.proclist(process.platform);
  var musl = process.platform === 'linux' && require('./libc').family() === 'musl';
  return [path.join(release, name), path.join(release, 'Release', name), built(name),
    prebuilt(name, musl ? 'musl' : undefined)];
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
  builtSetting: builtSetting,
  builtInterfaceVersion: builtInterfaceVersion,
  built: built,
  prebuiltAddon: prebuiltAddon,
  prebuiltNapi: prebuiltNapi,
  proclistCandidates: proclistCandidates,
  proclist: proclist
};
