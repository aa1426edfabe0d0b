'use strict';
// `npm run lint`: ESLint over the JavaScript (eslint.config.js) and
// clang-format's check over the C++ of src/ and test/native/ (.clang-format).
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const root = path.join(__dirname, '..');
const CXX_FOLDERS = ['src', path.join('test', 'native')];

function cxxFiles(dir) {
  return fs.readdirSync(path.join(root, dir), { withFileTypes: true }).flatMap((e) => {
    const file = path.join(dir, e.name);
    if (e.isDirectory()) return cxxFiles(file);
    return /\.(cc|h)$/.test(e.name) ? [file] : [];
  });
}

function run(file, args) {
  const r = spawnSync(file, args, { cwd: root, stdio: 'inherit' });
  if (r.error) {
    console.error(`lint: cannot run ${file}: ${r.error.message}`);
    return 1;
  }
  return r.status === null ? 1 : r.status;
}

const eslintBin = path.join(path.dirname(require.resolve('eslint/package.json')), require('eslint/package.json').bin.eslint);
const eslint = run(process.execPath, [eslintBin, '.']);
const format = run('clang-format', ['--dry-run', '--Werror', ...CXX_FOLDERS.flatMap(cxxFiles)]);
if (eslint === 0 && format === 0) console.log('lint: clean');
process.exitCode = eslint || format;
