'use strict';
// What the benchmark needs before it measures: Linux, its tools, and its
// helpers and proclist built (bench/build.sh).
const childProcess = require('child_process');
const path = require('path');

function has(command) {
  return childProcess.spawnSync('sh', ['-c', 'command -v ' + command], { stdio: 'ignore' }).status === 0;
}

function checkTools({ plot }) {
  if (process.platform !== 'linux') throw new Error('the benchmark reads /proc: Linux only');
  ['hyperfine', 'ps', 'g++', 'cmake'].concat(plot ? ['gnuplot'] : []).forEach((tool) => {
    if (!has(tool)) throw new Error(tool + ' not found (Debian: apt-get install hyperfine gnuplot-nox procps g++ cmake)');
  });
}

function build() {
  childProcess.execFileSync('bash', [path.join(__dirname, 'build.sh')], { stdio: 'inherit' });
}

module.exports = { checkTools, build };
