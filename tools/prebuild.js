'use strict';
// `npm run prebuild`: makes prebuilds/, every prebuilt file of the release,
// each kept only after the checks of its host passed:
//   linux-<ARCH>/torv_native.abi51.node
//                                      the add-on for Node 7.10.1: the host
//                                      matrix (tools/test-hosts.js) builds and
//                                      checks it per arch (arm64 cross-built,
//                                      checked under qemu)
//   linux-<ARCH>/torv_native.napi.node  the Node-API module (Node-API 8), one
//                                      per arch (the installed Node's build
//                                      for x64, a "napi" host's for another),
//                                      kept when the portable check passed
//                                      with it in every host of the arch that
//                                      has Node-API 8
//   linux-<ARCH>/proclist              for each arch of tools/linux-arches.js,
//                                      glibc linked dynamically, after
//                                      proclist's tests ran on it
//   win32-x64/torv_native.abi51.node, torv_native.napi.node, proclist.exe,
//   torvWindowsNative.dll              cross-built and checked under Wine
//                                      (tools/windows/test.sh), kept only when
//                                      every Windows check passed
//   darwin-<ARCH>/torv_native.napi.node, proclist
//                                      cross-built with Zig for x64 and arm64
//                                      and checked as Mach-O files
//                                      (tools/macos/build.js), kept only when
//                                      every check of the arch passed
//   linux-<ARCH>-musl/torv_native.napi.node, proclist
//   win32-arm64/torv_native.napi.node, proclist.exe
//                                      cross-built with Zig and checked here
//                                      (tools/musl/build.js: ELF headers and
//                                      proclist's tests; tools/windows/arm64.js:
//                                      PE headers), kept only when every check
//                                      of the target passed
// It fails, and says so last, when prebuilds/ lacks any file of the release
// (tools/release.js). `npm pack` afterwards makes the release tarball.
const fs = require('fs');
const path = require('path');
const { run: runProgram } = require('../scripts/run');
const hosts = require('./hosts');
const linuxArches = require('./linux-arches');
const { names, prebuiltPath, platformTagOf } = require('../lib/locate');
const { artifacts } = require('./windows/build');
const macos = require('./macos/build');
const { prebuiltFiles } = require('./release');
const musl = require('./musl/build');
const windowsArm64 = require('./windows/arm64');
const { Reporter } = require('../test/tools/reporter');

const root = path.join(__dirname, '..');
const prebuilds = path.join(root, 'prebuilds');
const linux = (arch, name) => path.join(root, prebuiltPath(linuxArches.tag(arch), name));
const windows = (name) => path.join(root, prebuiltPath('win32-x64', name));
const darwin = (arch, name) => path.join(root, prebuiltPath(platformTagOf('darwin', arch), name));

function run(what, file, args, env) {
  console.log(`\n== prebuild: ${what}`);
  const r = runProgram(file, args, { cwd: root, env: Object.assign({}, process.env, env) });
  if (r.error) throw r.error;
  return r.ok;
}

// Builds proclist for the arch; returns the program, or null when the build
// failed. The installed toolchain's is `npm start`'s (out/release); another
// arch's is cross-built by the same CMakeLists.txt.
function buildProclist(arch) {
  const name = names.proclist('linux');
  if (linuxArches.isNative(arch)) {
    return run(`proclist (${arch})`, process.execPath, ['scripts/build-proclist.js']) ?
      path.join(root, 'out', 'release', name) : null;
  }
  const tree = path.join('out', linuxArches.tag(arch), 'release');
  const built = run(`proclist (${arch}): configure`, 'cmake',
    ['-S', '.', '-B', tree, '-DCMAKE_BUILD_TYPE=Release'].concat(linuxArches.cmake(arch))) &&
    run(`proclist (${arch}): build`, 'cmake', ['--build', tree, '--target', 'proclist', '-j', '2']);
  return built ? path.join(root, tree, name) : null;
}

// proclist's tests on the arch's program (under qemu, through binfmt_misc,
// for a foreign arch).
function testProclist(arch, file) {
  const problem = linuxArches.spawnProblem(arch);
  if (problem) {
    console.log(`\n== prebuild: proclist's tests (${arch}) cannot run: ${problem}`);
    return false;
  }
  return run(`proclist's tests (${arch})`, process.execPath, ['--test', 'test/proclist.test.js'],
    linuxArches.env(arch, { TORV_PROCLIST: file }));
}

function keep(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to + '.tmp');
  fs.renameSync(to + '.tmp', to);
  console.log(`prebuild: kept ${path.relative(root, to)}`);
}

// The newest glibc symbol version that each Linux file may need, as the
// README's platform table states them: a newer one would keep the file from
// loading on the systems that the table promises (Node 18 runs on 2.17).
function glibcAtMost(name) {
  return name === names.proclist('linux') ? '2.35' : '2.17';
}

const newerThan = (a, b) => a.localeCompare(b, 'en', { numeric: true }) > 0;

// The newest glibc symbol version that each Linux file needs, printed;
// returns the files that need more than glibcAtMost allows.
function glibcBaselines() {
  const tooNew = [];
  for (const tag of fs.readdirSync(prebuilds).filter((t) => t.startsWith('linux-') && !t.endsWith('-musl'))) {
    for (const name of fs.readdirSync(path.join(prebuilds, tag))) {
      const file = path.join(prebuilds, tag, name);
      const r = runProgram('readelf', ['--version-info', '--wide', file], { output: 'capture' });
      const versions = (r.stdout.match(/Name: GLIBC_[0-9.]+/g) || []).map((v) => v.slice('Name: GLIBC_'.length));
      const newest = versions.sort((a, b) => a.localeCompare(b, 'en', { numeric: true })).pop();
      console.log(`prebuild: ${path.relative(root, file)} needs glibc ${newest || '(none found)'}`);
      if (newest && newerThan(newest, glibcAtMost(name))) {
        tooNew.push(`${path.relative(root, file)} needs glibc ${newest}, more than ${glibcAtMost(name)}`);
      }
    }
  }
  return tooNew;
}

function main() {
  fs.rmSync(prebuilds, { recursive: true, force: true });
  const failed = [];

  // The matrix leaves only the files of the hosts whose checks passed.
  if (!run('the Linux host matrix', process.execPath, ['tools/test-hosts.js'])) failed.push('the Linux host matrix');

  for (const arch of Object.keys(linuxArches.ARCHS)) {
    const proclist = buildProclist(arch);
    if (proclist && testProclist(arch, proclist)) {
      keep(proclist, linux(arch, names.proclist('linux')));
    } else {
      failed.push(`proclist (${arch})`);
    }
  }

  const out = path.join(root, 'out', 'windows');
  if (run('the Windows builds and their checks under Wine', 'bash', ['tools/windows/test.sh', out])) {
    const files = artifacts(out);
    for (const build of hosts.windowsBuilds().filter((b) => b.binding === 'exe')) {
      keep(files.addon(build.name), windows(names.addon(build.host.modules)));
    }
    keep(files.proclist, windows(names.proclist('win32')));
    keep(files.dll, windows(names.windowsNative));
    keep(files.napi, windows(names.napi));
  } else {
    failed.push('the Windows builds');
  }

  for (const arch of Object.keys(macos.ARCHS)) {
    console.log(`\n== prebuild: macOS (${arch}), cross-built and checked here`);
    const { ok, files } = macos.buildAndCheck(arch, new Reporter());
    if (ok) {
      for (const [name, file] of Object.entries(files)) keep(file, darwin(arch, name));
    } else {
      failed.push(`macOS (${arch})`);
    }
  }

  // The other Zig cross builds: musl for each arch, Windows arm64.
  const zigTargets = Object.keys(musl.ARCHS).map((arch) => [`musl (${arch})`, musl.tag(arch),
    () => musl.buildAndCheck(arch, new Reporter())])
    .concat([['Windows arm64', windowsArm64.TAG, () => windowsArm64.buildAndCheck(new Reporter())]]);
  for (const [what, tag, buildAndCheck] of zigTargets) {
    console.log(`\n== prebuild: ${what}, cross-built and checked here`);
    const { ok, files } = buildAndCheck();
    if (ok) {
      for (const [name, file] of Object.entries(files)) keep(file, path.join(root, prebuiltPath(tag, name)));
    } else {
      failed.push(what);
    }
  }

  if (fs.existsSync(prebuilds)) failed.push(...glibcBaselines());
  // A release that would ship less is a failure, whatever dropped the file.
  const missing = prebuiltFiles().filter((f) => !fs.existsSync(path.join(root, f)));
  if (missing.length > 0) failed.push(`the release lacks ${missing.length} file(s): ${missing.join(', ')}`);
  console.log(failed.length === 0 ? '\nprebuild: every file kept' :
    `\n${'='.repeat(72)}\nprebuild: FAILED: ${failed.join('; ')}\n${'='.repeat(72)}`);
  return failed.length === 0 ? 0 : 1;
}

process.exitCode = main();
