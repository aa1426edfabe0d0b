'use strict';
// The README's examples, run as written: every fenced `js`, `cjs`, `mjs`, `ts`
// or `mts` block, in a project whose node_modules/torv_native is the package.
// A block runs as a CommonJS file, or as an ES module where it is tagged
// `mjs`/`mts` or uses `import`, `export` or a top-level `await` (so a block
// that mixes `require` with a top-level `await` fails, as it would for a
// user). TypeScript is compiled first by the devDependency's tsc
// (`--module nodenext`, strict). A block fails on a compiler error, an
// exception or a non-zero exit status; what it prints is shown only then.
//
//   node tools/doc-test.js [PROJECT]
//
// PROJECT is a folder whose node_modules holds the installed package (the
// consumer's test passes its own); without it, out/doc-test/project with a
// link to this checkout. Reports in test/tools/reporter.js's form.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { Reporter } = require('../test/tools/reporter');
const { run: runProgram } = require('../scripts/run');

const root = path.join(__dirname, '..');
const README = path.join(root, 'README.md');
const TSC = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');
// Node's own typings, from this checkout's devDependencies, wherever PROJECT is.
const TYPE_ROOTS = path.join(root, 'node_modules', '@types');
const TIMEOUT_MS = 60 * 1000;
const TAGS = { js: 'js', cjs: 'js', mjs: 'js', ts: 'ts', mts: 'ts' };

// [{ line, tag, code }] of the fenced blocks with a tag of TAGS.
function examples(text) {
  const found = [];
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const open = /^```(\w+)\s*$/.exec(lines[i]);
    if (!open) continue;
    const end = lines.findIndex((l, k) => k > i && /^```\s*$/.test(l));
    if (end < 0) throw new Error(`README.md:${i + 1}: the block is not closed`);
    if (TAGS[open[1]]) found.push({ line: i + 1, tag: open[1], code: lines.slice(i + 1, end).join('\n') + '\n' });
    i = end;
  }
  return found;
}

// False where the code cannot be a CommonJS module's body: an import or
// export statement, or an `await` outside any function.
function parsesAsCommonJS(code) {
  try {
    new vm.Script(`(function (exports, require, module, __filename, __dirname) {${code}\n})`);
    return true;
  } catch (err) {
    if (err instanceof SyntaxError) return false;
    throw err;
  }
}

function isModule({ tag, code }) {
  if (tag === 'mjs' || tag === 'mts') return true;
  if (tag === 'cjs') return false;
  if (TAGS[tag] === 'js') return !parsesAsCommonJS(code);
  // TypeScript's annotations are not JavaScript: the statements tell.
  return /^(import|export)\s/m.test(code) || /^[^\s/].*\bawait\b/m.test(code);
}

// { ok, output } of a program run in cwd; the output ends with why it failed.
function run(file, args, cwd) {
  const r = runProgram(file, args, { cwd, timeout: TIMEOUT_MS, output: 'capture' });
  const output = r.stdout + r.stderr;
  return { ok: r.ok, output: r.ok ? output : `${output}\n(${r.why})` };
}

// Writes the block into dir and runs it (compiled first where it is
// TypeScript); { ok, output }.
function runExample(example, dir) {
  const esm = isModule(example);
  const base = `readme-${example.line}`;
  if (TAGS[example.tag] === 'js') {
    const file = `${base}.${esm ? 'mjs' : 'cjs'}`;
    fs.writeFileSync(path.join(dir, file), example.code);
    return run(process.execPath, [file], dir);
  }
  const source = `${base}.${esm ? 'mts' : 'cts'}`;
  fs.writeFileSync(path.join(dir, source), example.code);
  const compiled = run(process.execPath, [TSC, '--ignoreConfig', '--module', 'nodenext', '--strict', '--types', 'node',
    '--typeRoots', TYPE_ROOTS, '--outDir', 'js', source], dir);
  if (!compiled.ok) return { ok: false, output: `tsc: ${compiled.output}` };
  return run(process.execPath, [path.join('js', `${base}.${esm ? 'mjs' : 'cjs'}`)], dir);
}

// out/doc-test/project: node_modules/torv_native links to this checkout.
function checkoutProject() {
  const project = path.join(root, 'out', 'doc-test', 'project');
  fs.mkdirSync(path.join(project, 'node_modules'), { recursive: true });
  const link = path.join(project, 'node_modules', 'torv_native');
  fs.rmSync(link, { force: true });
  fs.symlinkSync(root, link);
  return project;
}

function main(argv) {
  const project = argv[0] ? path.resolve(argv[0]) : checkoutProject();
  const reporter = new Reporter();
  const found = examples(fs.readFileSync(README, 'utf8'));
  reporter.check('README.md has examples to run', found.length > 0);
  // Inside the project, so that `torv_native` resolves from its node_modules.
  const dir = fs.mkdtempSync(path.join(project, 'doc-test-'));
  try {
    for (const example of found) {
      const { ok, output } = runExample(example, dir);
      reporter.check(`README.md:${example.line} (${example.tag}, ${isModule(example) ? 'ES module' : 'CommonJS'}) runs`,
        ok, output.trim() || undefined);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return reporter.end();
}

process.exitCode = main(process.argv.slice(2));
