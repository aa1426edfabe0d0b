'use strict';
// `npm run prebuild`: makes prebuilds/, every prebuilt file of the release,
// each kept only after the checks of its host passed:
//   linux-x64/torv_native.abi<N>.node  the host matrix (tools/test-hosts.js)
//                                      builds and checks one per Linux host of
//                                      tools/hosts.json; the installed Node's
//                                      is its checked build/Release
//   linux-x64/proclist                 static, after proclist's tests ran on it
//   win32-x64/torv_native.abi<N>.node, proclist.exe, torvWindowsNative.dll
//                                      cross-built and checked under Wine
//                                      (tools/windows/test.sh), kept only when
//                                      every Windows check passed
// `npm pack` afterwards makes the release tarball.
const { spawnSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const hosts = require('./hosts');
const { artifacts } = require('./windows/build');

const root = path.join(__dirname, '..');
const prebuilds = path.join(root, 'prebuilds');
const linux = path.join(prebuilds, 'linux-x64');
const windows = path.join(prebuilds, 'win32-x64');

function run(what, file, args, env) {
  console.log(`\n== prebuild: ${what}`);
  const r = spawnSync(file, args, { cwd: root, stdio: 'inherit', env: Object.assign({}, process.env, env) });
  if (r.error) throw r.error;
  return r.status === 0;
}

function keep(from, to) {
  fs.mkdirSync(path.dirname(to), { recursive: true });
  fs.copyFileSync(from, to + '.tmp');
  fs.renameSync(to + '.tmp', to);
  console.log(`prebuild: kept ${path.relative(root, to)}`);
}

function main() {
  fs.rmSync(prebuilds, { recursive: true, force: true });
  const failed = [];

  // The matrix leaves only the files of the hosts whose checks passed.
  if (run('the Linux host matrix', process.execPath, ['tools/test-hosts.js'])) {
    keep(path.join(root, 'build', 'Release', 'torv_native.node'),
      path.join(linux, `torv_native.abi${process.versions.modules}.node`));
  } else {
    failed.push('the Linux host matrix');
  }

  const proclist = path.join(root, 'out', 'release', 'proclist');
  if (run('proclist', process.execPath, ['scripts/build-proclist.js']) &&
      run('proclist\'s tests', process.execPath, ['--test', 'test/proclist.test.js'], { TORV_PROCLIST: proclist })) {
    keep(proclist, path.join(linux, 'proclist'));
  } else {
    failed.push('proclist');
  }

  const out = path.join(root, 'out', 'windows');
  if (run('the Windows builds and their checks under Wine', 'bash', ['tools/windows/test.sh', out])) {
    const files = artifacts(out);
    for (const build of hosts.windowsBuilds().filter((b) => b.binding === 'exe')) {
      keep(files.addon(build.name), path.join(windows, `torv_native.abi${build.host.modules}.node`));
    }
    keep(files.proclist, path.join(windows, 'proclist.exe'));
    keep(files.dll, path.join(windows, 'torvWindowsNative.dll'));
  } else {
    failed.push('the Windows builds');
  }

  console.log(failed.length === 0 ? '\nprebuild: every file kept' : `\nprebuild: FAILED: ${failed.join(', ')}`);
  return failed.length === 0 ? 0 : 1;
}

process.exitCode = main();
