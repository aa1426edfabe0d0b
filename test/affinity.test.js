'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { functionModules } = require('./helpers');

// [index, count, the four lines written (index, count, mask, mask)]; the mask
// is also the returned string.
const CASES = require('./fixtures/affinity-cases');
const { argumentCases, runCase } = require('./fixtures/argument-cases');

function runChild(cases, ending, file) {
  const child = path.join(__dirname, 'fixtures', 'mask-table-child.js');
  const r = spawnSync(process.execPath, [child, JSON.stringify(cases.map(([i, c]) => [i, c])), ending, file], {
    encoding: 'utf8',
  });
  assert.strictEqual(r.status, 0, r.stderr);
  return { lines: r.stdout, results: JSON.parse(r.stderr) };
}

// The add-on and the Node-API module give the same results and lines.
for (const [label, file] of functionModules()) {
  const { CreateAffinityMask } = require(file);

  for (const ending of ['return', 'exit']) {
    test(`${label}: mask table: lines on a pipe and returned strings (${ending})`, () => {
      const { lines, results } = runChild(CASES, ending, file);
      const expected = CASES.map(([, , [i, c, m]]) => `${i}\n${c}\n${m}\n${m}\n`).join('');
      assert.strictEqual(lines, expected);
      assert.deepStrictEqual(results, CASES.map(([, , [, , m]]) => m));
    });
  }

  test(`${label}: argument cases: undefined without converting, or the exception after both conversions`, () => {
    const { cases, ran } = argumentCases();
    for (const c of cases) assert.strictEqual(runCase(CreateAffinityMask, c, ran), null, c.what);
  });

  test(`${label}: no argument case writes a line`, () => {
    const r = spawnSync(process.execPath, ['-e', `
      const { CreateAffinityMask } = require(${JSON.stringify(file)});
      const { argumentCases, runCase } = require(${JSON.stringify(require.resolve('./fixtures/argument-cases'))});
      const { cases, ran } = argumentCases();
      for (const c of cases) runCase(CreateAffinityMask, c, ran);`], { encoding: 'utf8' });
    assert.strictEqual(r.status, 0, r.stderr);
    assert.strictEqual(r.stdout, '');
  });

  // Once process.stdout has been used, Node leaves a piped stdout non-blocking.
  const FLOOD = (handleEpipe, file) => `
    const { CreateAffinityMask } = require(${JSON.stringify(file)});
    ${handleEpipe ? "process.stdout.on('error', () => {});" : ''}
    console.log('x');
    const masks = [];
    for (let i = 0; i < 20000; i++) masks.push(CreateAffinityMask(1, 4));
    process.stderr.write(masks.length + ' ' + new Set(masks).size + ' ' + masks[0]);`;

  test(`${label}: no line is lost on a non-blocking pipe whose reader is slow`, () => {
    const r = spawnSync('sh', ['-c', '"$0" -e "$1" | (sleep 1; cat)', process.execPath, FLOOD(false, file)], {
      encoding: 'utf8', maxBuffer: 16 * 1024 * 1024,
    });
    assert.strictEqual(r.status, 0, r.stderr);
    assert.strictEqual(r.stderr, '20000 1 240');
    // Whole and in order: 80,000 lines after the host's own.
    assert.strictEqual(r.stdout, 'x\n' + '1\n4\n240\n240\n'.repeat(20000));
  });

  test(`${label}: a reader that goes away ends the writing quietly; every call still returns its mask`, () => {
    const r = spawnSync('bash', ['-c', '"$0" -e "$1" | head -n 1 >/dev/null; echo " ${PIPESTATUS[0]}" >&2',
      process.execPath, FLOOD(true, file)], { encoding: 'utf8' });
    assert.strictEqual(r.stderr, '20000 1 240 0\n');
  });
}
