'use strict';
// `npm run lint`: ESLint over the JavaScript (eslint.config.js),
// clang-format's check over the C++ of src/ and test/native/ (.clang-format),
// tsc's check of lib/ against the typings (tsconfig.json), the Linux
// sources compiled against musl's C headers (tools/musl-check.js), so that a
// source build under musl (Alpine) keeps compiling, and the workflows' YAML.
const fs = require('node:fs');
const path = require('node:path');
const YAML = require('yaml');
const { run: runProgram } = require('../scripts/run');

const root = path.join(__dirname, '..');
const CXX_FOLDERS = ['src', path.join('test', 'native')];

function cxxFiles(dir) {
  return fs.readdirSync(path.join(root, dir), { withFileTypes: true }).flatMap((e) => {
    const file = path.join(dir, e.name);
    if (e.isDirectory()) return cxxFiles(file);
    return /\.(cc|h)$/.test(e.name) ? [file] : [];
  });
}

// The program's status as a number, saying why it could not start.
function run(file, args) {
  const r = runProgram(file, args, { cwd: root });
  if (r.error) console.error(`lint: cannot run ${file}: ${r.why}`);
  return r.ok ? 0 : 1;
}

const eslintBin = path.join(path.dirname(require.resolve('eslint/package.json')), require('eslint/package.json').bin.eslint);
const eslint = run(process.execPath, [eslintBin, '.']);
const format = run('clang-format', ['--dry-run', '--Werror', ...CXX_FOLDERS.flatMap(cxxFiles)]);
// The workflows parsed as YAML (they run only where the repository is
// hosted), each job with a runner and steps.
const workflows = path.join(root, '.github', 'workflows');
const yamlProblems = fs.readdirSync(workflows).filter((f) => /\.ya?ml$/.test(f)).flatMap((f) => {
  const file = path.join('.github', 'workflows', f);
  let doc;
  try {
    doc = YAML.parse(fs.readFileSync(path.join(root, file), 'utf8'), { uniqueKeys: true, strict: true });
  } catch (err) {
    return [`${file}: ${err.message}`];
  }
  const jobs = Object.entries((doc && doc.jobs) || {});
  if (jobs.length === 0) return [`${file}: no jobs`];
  return jobs.filter(([, job]) => !job['runs-on'] || !Array.isArray(job.steps) || job.steps.length === 0)
    .map(([name]) => `${file}: job ${name} has no runs-on or no steps`);
});
for (const problem of yamlProblems) console.error(`lint: ${problem}`);
const yaml = yamlProblems.length === 0 ? 0 : 1;
// lib/ type-checked against index.d.ts (tsconfig.json).
const tsc = run(process.execPath, [path.join(root, 'node_modules', 'typescript', 'bin', 'tsc'), '-p', 'tsconfig.json']);
const musl = run(process.execPath, [path.join(__dirname, 'musl-check.js')]);
if (eslint === 0 && format === 0 && yaml === 0 && tsc === 0 && musl === 0) console.log('lint: clean');
process.exitCode = eslint || format || yaml || tsc || musl;
