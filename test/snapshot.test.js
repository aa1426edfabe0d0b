'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');

const { pairsOf, statusParent, procState, functionModules } = require('./helpers');
const { snapshotProblem, entryProblem } = require('./fixtures/snapshot-contract');

// The add-on and the Node-API module, each against the same contract.
for (const [label, file] of functionModules()) {
  const { GetProcessListSnapshot } = require(file);

  test(`${label}: the snapshot is an even array of uint32 numbers with no pid twice`, () => {
    for (const args of [[], [1], ['x'], [{}]]) {
      const list = GetProcessListSnapshot(...args);
      assert.strictEqual(snapshotProblem(list), null, JSON.stringify(args));
      assert.ok(list.length >= 2);
    }
  });

  test(`${label}: own pid stands with process.ppid`, () => {
    assert.strictEqual(entryProblem(GetProcessListSnapshot(), process.pid, process.ppid), null);
  });

  test(`${label}: the order is the order of /proc`, () => {
    const list = GetProcessListSnapshot();
    const pids = list.filter((_, i) => i % 2 === 0);
    // fs.readdirSync sorts; a Dir yields the kernel's own order.
    const dir = fs.opendirSync('/proc');
    const dirOrder = [];
    for (let e; (e = dir.readSync()) !== null;) if (/^[1-9]\d*$/.test(e.name)) dirOrder.push(Number(e.name));
    dir.closeSync();
    // Processes come and go between the two reads; those in both keep their order.
    const both = new Set(dirOrder);
    const common = pids.filter((p) => both.has(p));
    const inSnapshot = new Set(pids);
    assert.deepStrictEqual(common, dirOrder.filter((p) => inSnapshot.has(p)));
  });

  test(`${label}: a child whose name holds ") (" and spaces is listed with this process as parent`, async () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-snap-'));
    const exe = path.join(dir, 'a) (b c) d');
    fs.copyFileSync('/bin/sleep', exe);
    fs.chmodSync(exe, 0o755);
    const child = spawn(exe, ['30'], { stdio: 'ignore' });
    try {
      await new Promise((resolve, reject) => { child.once('spawn', resolve); child.once('error', reject); });
      assert.match(fs.readFileSync(`/proc/${child.pid}/stat`, 'latin1'), /\(a\) \(b c\) d\)/);
      assert.strictEqual(pairsOf(GetProcessListSnapshot()).get(child.pid), process.pid);
    } finally {
      child.kill('SIGKILL');
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test(`${label}: every pair agrees with /proc/PID/status for processes still alive`, () => {
    const pairs = pairsOf(GetProcessListSnapshot());
    let checked = 0;
    for (const [pid, parent] of pairs) {
      const now = statusParent(pid);
      if (now === null) continue;
      // A process whose parent ended since the snapshot has been reparented
      // (the parent may linger as a zombie until it is reaped).
      if (now !== parent && (statusParent(parent) === null || procState(parent)?.state === 'Z')) continue;
      assert.strictEqual(now, parent, `parent of ${pid}`);
      checked++;
    }
    assert.ok(checked > 0);
  });
}
