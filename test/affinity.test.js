'use strict';
const test = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { CreateAffinityMask } = require('..');

// [index, count, the four lines written (index, count, mask, mask)]; the mask
// is also the returned string.
const CASES = require('./fixtures/affinity-cases');

function runChild(cases, ending) {
  const child = path.join(__dirname, 'fixtures', 'affinity-child.js');
  const r = spawnSync(process.execPath, [child, JSON.stringify(cases.map(([i, c]) => [i, c])), ending], {
    encoding: 'utf8',
  });
  assert.strictEqual(r.status, 0, r.stderr);
  return { lines: r.stdout, results: JSON.parse(r.stderr) };
}

for (const ending of ['return', 'exit']) {
  test(`mask table: lines on a pipe and returned strings (${ending})`, () => {
    const { lines, results } = runChild(CASES, ending);
    const expected = CASES.map(([, , [i, c, m]]) => `${i}\n${c}\n${m}\n${m}\n`).join('');
    assert.strictEqual(lines, expected);
    assert.deepStrictEqual(results, CASES.map(([, , [, , m]]) => m));
  });
}

test('a missing or undefined argument returns undefined and converts nothing', () => {
  let converted = 0;
  const spy = { valueOf() { converted++; return 1; } };
  const throws = { valueOf() { throw new Error('must not run'); } };
  for (const args of [[], [4], [undefined, 4], [4, undefined], [spy], [spy, undefined], [undefined, spy], [throws]]) {
    assert.strictEqual(CreateAffinityMask(...args), undefined);
  }
  assert.strictEqual(converted, 0);
});

test('a conversion that throws reaches the caller after both conversions ran', () => {
  let secondRan = false;
  const boom = new Error('boom');
  assert.throws(() => CreateAffinityMask({ valueOf() { throw boom; } }, { valueOf() { secondRan = true; return 4; } }),
    (e) => e === boom);
  assert.ok(secondRan);
  let firstRan = false;
  assert.throws(() => CreateAffinityMask({ valueOf() { firstRan = true; return 1; } }, Symbol('s')), TypeError);
  assert.ok(firstRan);
  assert.throws(() => CreateAffinityMask(1n, 1), TypeError);
});

test('a throwing call writes nothing', () => {
  const r = spawnSync(process.execPath, ['-e', `
    const { CreateAffinityMask } = require(${JSON.stringify(path.join(__dirname, '..'))});
    try { CreateAffinityMask({ valueOf() { throw 1; } }, 2); } catch {}
    try { CreateAffinityMask(2, Symbol()); } catch {}
    CreateAffinityMask(undefined, 2);`], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.strictEqual(r.stdout, '');
});
