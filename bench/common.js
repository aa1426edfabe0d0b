'use strict';
// What the benchmark's modules share: where things are, and two helpers.
const path = require('path');
const { runChecked } = require('../scripts/run');

const root = path.join(__dirname, '..');
// The programs of the CMake tree out/release (bench/build.sh).
const built = path.join(root, 'out', 'release');

function median(values) {
  const s = values.slice().sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// The program's standard output; throws when it fails.
function run(file, args) {
  return runChecked(file, file, args, { output: 'capture' }).stdout;
}

module.exports = {
  root,
  out: path.join(__dirname, 'out'),
  proclist: path.join(built, 'proclist'),
  // The benchmark's own helpers: floor, floor.node, sleepers, runrss.
  helper: (name) => path.join(built, 'bench', name),
  median,
  run
};
