'use strict';
// `npm test`: builds proclist and the C++ tests, runs the JavaScript suite,
// the README's examples (tools/doc-test.js), then the C++ suite twice: plain
// and under AddressSanitizer + UndefinedBehaviorSanitizer. Every stage runs
// even when an earlier one failed; the run ends with one line that adds them
// up.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { summaryLine, parseSummary } = require('../test/tools/reporter');
const { run: runProgram } = require('../scripts/run');

const root = path.join(__dirname, '..');
const jobs = String(os.availableParallelism ? os.availableParallelism() : os.cpus().length);
const results = path.join(root, 'out', 'test-results');

// Runs a command with its output on ours; returns its status.
function run(file, args) {
  const r = runProgram(file, args, { cwd: root });
  if (r.error) throw r.error;
  return r.ok ? 0 : 1;
}

function cmakeTree(dir, options) {
  const configured = run('cmake', ['-S', '.', '-B', dir, '-DTORV_BUILD_TESTS=ON', ...options]);
  return configured === 0 ? run('cmake', ['--build', dir, '-j', jobs]) : configured;
}

function testFiles() {
  return fs.readdirSync(path.join(root, 'test')).filter((f) => f.endsWith('.test.js')).map((f) => path.join('test', f));
}

// { passed, failed } of a stage: a stage that failed without a failed test
// to show for it counts as one failure.
function counted(passed, failed, status) {
  return { passed, failed: status !== 0 && failed === 0 ? 1 : failed };
}

// { passed, failed } of the node:test run, from its TAP copy.
function nodeTests() {
  const tap = path.join(results, 'node.tap');
  const status = run(process.execPath, ['--test', '--test-reporter=spec', '--test-reporter-destination=stdout',
    '--test-reporter=tap', `--test-reporter-destination=${tap}`, ...testFiles()]);
  const text = fs.existsSync(tap) ? fs.readFileSync(tap, 'utf8') : '';
  const count = (name) => Number((new RegExp(`^# ${name} (\\d+)$`, 'm').exec(text) || [])[1] || 0);
  const passed = count('pass');
  const failed = count('fail') + count('cancelled');
  return counted(passed, failed, status);
}

// { passed, failed } of a ctest run, from its JUnit file.
function ctest(dir, name) {
  const junit = path.join(results, `${name}.xml`);
  const status = run('ctest', ['--test-dir', dir, '--output-on-failure', '-j', jobs, '--output-junit', junit]);
  const text = fs.existsSync(junit) ? fs.readFileSync(junit, 'utf8') : '';
  const suite = /<testsuite\b[^>]*>/.exec(text);
  const attr = (key) => Number(suite && (new RegExp(`\\b${key}="(\\d+)"`).exec(suite[0]) || [])[1] || 0);
  const failed = attr('failures') + attr('errors');
  return counted(attr('tests') - failed - attr('disabled'), failed, status);
}

// { passed, failed } of the README's examples, from the doc test's closing
// line; its report is passed on.
function docTest() {
  const r = runProgram(process.execPath, ['tools/doc-test.js'], { cwd: root, output: ['pipe', 'inherit'] });
  if (r.error) throw r.error;
  process.stdout.write(r.stdout);
  const counts = parseSummary(r.stdout) || { passed: 0, failed: 0 };
  return counted(counts.passed, counts.failed, r.ok ? 0 : 1);
}

function main() {
  fs.rmSync(results, { recursive: true, force: true });
  fs.mkdirSync(results, { recursive: true });
  const counts = [];
  // A tree that does not build counts as one failure; its tests do not run.
  if (cmakeTree('out/release', ['-DCMAKE_BUILD_TYPE=Release']) === 0) {
    counts.push(nodeTests(), ctest('out/release', 'ctest-release'));
  } else {
    counts.push({ passed: 0, failed: 1 });
  }
  counts.push(docTest());
  if (cmakeTree('out/asan', ['-DCMAKE_BUILD_TYPE=Debug', '-DTORV_SANITIZE=ON']) === 0) {
    counts.push(ctest('out/asan', 'ctest-asan'));
  } else {
    counts.push({ passed: 0, failed: 1 });
  }
  const passed = counts.reduce((n, c) => n + c.passed, 0);
  const failed = counts.reduce((n, c) => n + c.failed, 0);
  console.log(`\nnpm test: ${summaryLine(passed, failed)}`);
  return failed === 0 ? 0 : 1;
}

process.exitCode = main();
