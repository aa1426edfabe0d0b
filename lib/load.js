'use strict';
// The package's one loader. Its rule: the add-on where the host has no
// Node-API 8 (Node 7.10.1, interface version 51, prebuilt; Node 8 to 12.21
// from a source build), the Node-API module everywhere else. The two:
// - the add-on (NAN, on V8's C++ interface): GetProcessListSnapshot and
//   CreateAffinityMask, one file per Node add-on interface version
//   (process.versions.modules), which only Node itself can load;
// - the Node-API module (Node-API's C interface): the same two functions and
//   the process table, one file per platform and arch for every host that
//   loads Node-API modules (Node 12.22, 14.17, 16 and later, Electron, Bun,
//   Deno).
// Each file is a candidate with tags, as node-gyp-build tags its prebuilt
// files (runtime, interface version, Node-API version, arch, C library);
// a candidate whose tags do not fit this host is never loaded. Only a load
// that succeeded is kept: a failed one (no free descriptor, say) is tried
// again at the next call. Plain ES5: Node 7 loads it.
var fs = require('fs');
var errors = require('./errors');
var locate = require('./locate');
var libc = require('./libc');

// The Node-API version the Node-API module is built for (src/binding.gyp and the
// cross builds read it from package.json too).
var NODE_API_VERSION = require('../package.json').binary.napi_versions[0];

// The functions that need the Node-API module, as the errors name them.
var NAPI_FUNCTIONS = 'processTable, processTableAsync, processInfo and killTree';
// How to build what no shipped file serves (README: "Building from source").
var SOURCE_BUILD = '`npm explore torv_native -- npm run build:addon` builds them from source (Python 3, make and a ' +
  'C++ compiler)';

// This host, tagged as the candidates are. The C library is read only on
// Linux, where a candidate asks for it.
function hostTags() {
  var v = process.versions;
  return {
    // Hosts that are not Node load Node-API modules alone: a file on V8's C++
    // interface must not even be tried there.
    runtime: v.bun ? 'bun' : v.deno ? 'deno' : 'node',
    abi: v.modules,
    napi: Number(v.napi) || 0,
    arch: process.arch
  };
}

function describeHost(host) {
  var v = process.versions;
  var name = host.runtime === 'node' ? 'Node ' + process.version : host.runtime + ' ' + v[host.runtime] +
    ' (as Node ' + process.version + ')';
  return name + ', add-on interface version ' + host.abi + ', ' +
    (host.napi ? 'Node-API ' + host.napi : 'no Node-API') + ', ' + locate.platformTag;
}

// The candidates of one kind ('addon' or 'napi') in the order they are tried:
// this folder's source build first, as node-gyp-build orders them, so that a
// build from source is never shadowed by an older prebuilt file; but only
// when it was made for this host's interface version and arch (a folder
// copied from another machine, an arm64 Node under emulation beside an x64
// build), which node-gyp-build does not check. The prebuilt Linux files are
// built against glibc; the Node-API module has a musl build too, a
// candidate only where this Node uses musl.
function candidates(kind) {
  var prebuiltLibc = process.platform === 'linux' ? 'glibc' : undefined;
  var builtArch = locate.builtSetting('target_arch');
  if (kind === 'addon') {
    return [
      { kind: kind, file: locate.built(locate.names.builtAddon), abi: locate.builtInterfaceVersion(), arch: builtArch },
      { kind: kind, file: locate.prebuiltAddon(), abi: locate.abi, libc: prebuiltLibc }
    ];
  }
  var list = [
    { kind: kind, file: locate.built(locate.names.builtNapi), napi: NODE_API_VERSION, arch: builtArch },
    { kind: kind, file: locate.prebuiltNapi(), napi: NODE_API_VERSION, libc: prebuiltLibc }
  ];
  // Under musl the musl build is the one that can load (the glibc file stays
  // in the list, named as passed over).
  if (prebuiltLibc && libc.family() === 'musl') {
    list.push({ kind: kind, file: locate.prebuiltNapi('musl'), napi: NODE_API_VERSION, libc: 'musl' });
  }
  return list;
}

// Why CANDIDATE does not fit HOST, or null when it does (compared as
// node-gyp-build's compareTags compares them).
function unfit(candidate, host) {
  if (candidate.kind === 'addon' && host.runtime !== 'node') {
    return 'an add-on for Node itself, not tried in ' + host.runtime;
  }
  if (candidate.kind === 'napi' && host.napi < candidate.napi) {
    return 'needs Node-API ' + candidate.napi + ', which this host lacks';
  }
  if (!fs.existsSync(candidate.file)) return 'missing';
  if (candidate.abi && String(candidate.abi) !== String(host.abi)) {
    return 'built for interface version ' + candidate.abi;
  }
  if (candidate.arch && candidate.arch !== host.arch) return 'built for ' + candidate.arch;
  if (candidate.libc && libc.family() === 'musl' && candidate.libc !== 'musl') {
    return 'built for ' + candidate.libc + '; this host uses musl';
  }
  return null;
}

function firstLine(text) {
  return String(text).split('\n')[0];
}

// The errno of a file that would not load, where opening it fails now too
// (no free descriptor, say): the loader's message gives only its text.
function openErrno(file) {
  try {
    fs.closeSync(fs.openSync(file, 'r'));
  } catch (err) {
    var errno = err && require('os').constants.errno[err.code];
    if (typeof errno === 'number') return errno;
  }
  return undefined;
}

// The first candidate of KINDS that fits and loads: { module, file, tried };
// else { tried, loadFailed, errno }. `tried` has a line for each candidate
// passed over.
function loadFirst(kinds) {
  var host = hostTags();
  var tried = [];
  var loadFailed = false;
  var errno;
  for (var k = 0; k < kinds.length; k++) {
    var list = candidates(kinds[k]);
    for (var i = 0; i < list.length; i++) {
      var why = unfit(list[i], host);
      if (why === null) {
        try {
          return { module: require(list[i].file), file: list[i].file, tried: tried };
        } catch (err) {
          why = firstLine(err && err.message);
          loadFailed = true;
          if (errno === undefined) errno = openErrno(list[i].file);
        }
      }
      tried.push({ file: list[i].file, why: why });
    }
  }
  return { tried: tried, loadFailed: loadFailed, errno: errno, host: host };
}

// The coded error for a load that found nothing: TORV_NATIVE_LOAD_FAILED
// where a file that fits would not load (its reason is in the list; `errno`
// where the system gave one, as for too few descriptors),
// TORV_NATIVE_NOT_BUILT where none fits.
function notLoaded(what, result) {
  var failed = result.loadFailed;
  var lines = result.tried.map(function (t) { return t.file + ' (' + t.why + ')'; });
  return errors.coded(failed ? errors.codes.NATIVE_LOAD_FAILED : errors.codes.NATIVE_NOT_BUILT,
    'no native module ' + (failed ? 'could be loaded' : 'is built') + ' for ' +
    what + ' in this host (' + describeHost(result.host) + ').\nTried:\n  ' + lines.join('\n  ') +
    (failed ? '\nThe reason is given above; a later call tries again.' : '') + '\n' +
    SOURCE_BUILD + '; in a checkout of the package, `npm run build:addon`.',
  failed && result.errno !== undefined ? { errno: result.errno } : null);
}

var functionsLoaded = null;  // { module, file } once loaded
var napiLoaded = null;

// The module that serves GetProcessListSnapshot and CreateAffinityMask: the
// Node-API module where the host has Node-API 8, else the add-on. Throws the
// coded error where it does not load.
function functions() {
  if (functionsLoaded === null) {
    var result = loadFirst(hasNodeApi() ? ['napi'] : ['addon']);
    if (!result.module) throw notLoaded('GetProcessListSnapshot and CreateAffinityMask', result);
    functionsLoaded = result;
  }
  return functionsLoaded;
}

// Whether this host has the Node-API version the Node-API module needs (Node
// 7 has none).
function hasNodeApi() {
  return hostTags().napi >= NODE_API_VERSION;
}

// The Node-API module, which the process table, killTree and the async calls
// need. Throws TORV_NO_NODE_API in a host without Node-API, else the coded
// error of notLoaded.
function napi() {
  if (napiLoaded === null) {
    if (!hasNodeApi()) {
      throw errors.coded(errors.codes.NO_NODE_API, NAPI_FUNCTIONS + ' need Node-API version ' +
        NODE_API_VERSION + ' (Node 12.22, 14.17, 16 and later); Node ' + process.version + ' has ' +
        (process.versions.napi ? 'version ' + process.versions.napi : 'none') + '.');
    }
    var result = loadFirst(['napi']);
    if (!result.module) throw notLoaded(NAPI_FUNCTIONS, result);
    napiLoaded = result;
  }
  return napiLoaded;
}

// Whether the Node-API module can be had now.
function napiAvailable() {
  try {
    napi();
    return true;
  } catch (err) {
    return false;
  }
}

module.exports = {
  NODE_API_VERSION: NODE_API_VERSION,
  NAPI_FUNCTIONS: NAPI_FUNCTIONS,
  SOURCE_BUILD: SOURCE_BUILD,
  hostTags: hostTags,
  hasNodeApi: hasNodeApi,
  functions: functions,
  napi: napi,
  napiAvailable: napiAvailable
};
