'use strict';
// The prebuilt files a release tarball must hold, named once: the consumer
// test checks the tarball against this list, and `npm pack` (prepack) stops
// when prebuilds/ lacks any of them, since a tarball without them fails to
// install wherever no compiler is.
//   node tools/release.js --check   the prepack check
const fs = require('fs');
const path = require('path');
const hosts = require('./hosts');
const linuxArches = require('./linux-arches');
const macos = require('./macos/build');
const musl = require('./musl/build');
const windowsArm64 = require('./windows/arm64');
const { names, prebuiltPath, platformTagOf } = require('../lib/locate');

const root = path.join(__dirname, '..');

// Paths in the package, as npm's tarball lists them: the add-on of each host
// with a "build" step (Node 7.10.1), the Node-API module and proclist.
function prebuiltFiles() {
  const archs = Object.keys(linuxArches.ARCHS);
  const linux = (arch, name) => prebuiltPath(linuxArches.tag(arch), name);
  const abis = [...new Set(hosts.linuxAddonBuilds().map((b) => `${b.arch} ${b.host.modules}`))];
  return archs.flatMap((arch) => [linux(arch, names.proclist('linux')), linux(arch, names.napi)])
    .concat(abis.map((a) => linux(a.split(' ')[0], names.addon(a.split(' ')[1]))))
    .concat([names.proclist('win32'), names.windowsNative, names.napi].map((n) => prebuiltPath('win32-x64', n)))
    .concat(hosts.windowsBuilds().filter((b) => b.binding === 'exe')
      .map((b) => prebuiltPath('win32-x64', names.addon(b.host.modules))))
    .concat(Object.keys(macos.ARCHS).flatMap((arch) => [names.napi, names.proclist('darwin')]
      .map((name) => prebuiltPath(platformTagOf('darwin', arch), name))))
    .concat(Object.keys(musl.ARCHS).flatMap((arch) => [names.napi, names.proclist('linux')]
      .map((name) => prebuiltPath(musl.tag(arch), name))))
    .concat([names.napi, names.proclist('win32')].map((name) => prebuiltPath(windowsArm64.TAG, name)));
}

// The prepack check: 0 when every prebuilt file is there, else 1 with what
// is missing and how to make it.
function check() {
  const missing = prebuiltFiles().filter((f) => !fs.existsSync(path.join(root, f)));
  if (missing.length === 0) return 0;
  console.error(`npm pack: prebuilds/ lacks ${missing.length} of the release's files (${missing.slice(0, 3).join(', ')}` +
    `${missing.length > 3 ? ', ...' : ''}).\nA tarball without them fails to install wherever no compiler is. ` +
    'Make them first with `npm run prebuild` (CONTRIBUTING.md, "Releasing"; it needs the cross compilers and Wine ' +
    'that .ci/run installs), then `npm pack` again.');
  return 1;
}

if (require.main === module && process.argv.includes('--check')) process.exitCode = check();

module.exports = { prebuiltFiles };
