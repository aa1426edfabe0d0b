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
const fs = require('fs');
const path = require('path');
const { run: runProgram } = require('../scripts/run');
const hosts = require('./hosts');
const { names, prebuiltPath } = require('../lib/locate');
const { artifacts } = require('./windows/build');

const root = path.join(__dirname, '..');
const prebuilds = path.join(root, 'prebuilds');
const linux = (name) => path.join(root, prebuiltPath('linux-x64', name));
const windows = (name) => path.join(root, prebuiltPath('win32-x64', name));

function run(what, file, args, env) {
  console.log(`\n== prebuild: ${what}`);
  const r = runProgram(file, args, { cwd: root, env: Object.assign({}, process.env, env) });
  if (r.error) throw r.error;
  return r.ok;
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
    keep(path.join(root, 'build', 'Release', 'torv_native.node'), linux(names.addon(process.versions.modules)));
  } else {
    failed.push('the Linux host matrix');
  }

  const proclist = path.join(root, 'out', 'release', 'proclist');
  if (run('proclist', process.execPath, ['scripts/build-proclist.js']) &&
      run('proclist\'s tests', process.execPath, ['--test', 'test/proclist.test.js'], { TORV_PROCLIST: proclist })) {
    keep(proclist, linux(names.proclist('linux')));
  } else {
    failed.push('proclist');
  }

  const out = path.join(root, 'out', 'windows');
  if (run('the Windows builds and their checks under Wine', 'bash', ['tools/windows/test.sh', out])) {
    const files = artifacts(out);
    for (const build of hosts.windowsBuilds().filter((b) => b.binding === 'exe')) {
      keep(files.addon(build.name), windows(names.addon(build.host.modules)));
    }
    keep(files.proclist, windows(names.proclist('win32')));
    keep(files.dll, windows(names.windowsNative));
  } else {
    failed.push('the Windows builds');
  }

  console.log(failed.length === 0 ? '\nprebuild: every file kept' : `\nprebuild: FAILED: ${failed.join(', ')}`);
  return failed.length === 0 ? 0 : 1;
}

process.exitCode = main();
