'use strict';
// The package as a consuming project sees it: imported from ES modules and
// from TypeScript, by its name through node_modules.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { run: runProgram, failure } = require('../scripts/run');

const ROOT = path.join(__dirname, '..');
const TSC = path.join(ROOT, 'node_modules', 'typescript', 'bin', 'tsc');

const SOURCE = `
import { GetProcessListSnapshot, CreateAffinityMask, GetProcessListSnapshotAsync, parentOf, processTable,
  processTableAsync } from 'torv_native';
import native from 'torv_native';
const list: number[] = GetProcessListSnapshot();
const mask: string = CreateAffinityMask(1, 4);
const none: string | undefined = native.CreateAffinityMask(undefined, 4);
const later: number[] = await GetProcessListSnapshotAsync();
const parent: number | undefined = parentOf(process.pid, later);
const starts: number[] = (await processTableAsync()).map((p) => p.startTime);
const tableParent: number | undefined = parentOf(process.pid, processTable());
process.stderr.write(JSON.stringify([list.length % 2, list.includes(process.pid), mask, none === undefined,
  native.GetProcessListSnapshot === GetProcessListSnapshot, parent === process.ppid,
  native.descendantsOf(1, [2, 1]).length, starts.length > 0, tableParent === process.ppid,
  typeof native.killTree]));
`;

function project() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-esm-'));
  fs.mkdirSync(path.join(dir, 'node_modules'));
  fs.symlinkSync(ROOT, path.join(dir, 'node_modules', 'torv_native'));
  // Node's own typings, from this checkout's devDependencies.
  fs.symlinkSync(path.join(ROOT, 'node_modules', '@types'), path.join(dir, 'node_modules', '@types'));
  return dir;
}

function run(dir, file) {
  const r = runProgram(process.execPath, [file], { cwd: dir, output: 'capture' });
  assert.ok(r.ok, failure(file, r));
  return JSON.parse(r.stderr);
}

const EXPECTED = [0, true, '240', true, true, true, 1, true, true, 'function'];

test('named and default imports from an ES module', () => {
  const dir = project();
  try {
    // The same program without its types.
    fs.writeFileSync(path.join(dir, 'main.mjs'), SOURCE.replace(/: (number \| undefined|number\[\]|string \| undefined|string)/g, ''));
    assert.deepStrictEqual(run(dir, 'main.mjs'), EXPECTED);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('TypeScript with --module nodenext --strict compiles against the typings and runs', { skip: !fs.existsSync(TSC) && 'typescript is not installed' }, () => {
  const dir = project();
  try {
    fs.writeFileSync(path.join(dir, 'main.mts'), SOURCE);
    const tsc = runProgram(process.execPath, [TSC, '--module', 'nodenext', '--strict', '--types', 'node',
      '--outDir', 'out', 'main.mts'], { cwd: dir, output: 'capture' });
    assert.ok(tsc.ok, failure('tsc', tsc));
    assert.deepStrictEqual(run(dir, path.join('out', 'main.mjs')), EXPECTED);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
