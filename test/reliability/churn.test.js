'use strict';
// Snapshots and proclist runs while another process forks and reaps
// short-lived processes as fast as it can (bounded in time and count).
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('node:child_process');
const { GetProcessListSnapshot } = require('../..');
const h = require('../helpers');

const SECONDS = Number(process.env.TORV_CHURN_SECONDS || 20);
const FULL_NAME = require('node:path').basename(h.CHURN);
const CUT_NAME = FULL_NAME.slice(0, 15);

test('snapshots and proclist reports stay whole while processes come and go', async () => {
  const churn = h.startGroup(h.requireBuilt(h.CHURN, 'run tools/reliability.sh'), ['churn', String(SECONDS + 10), '2000000']);
  const proclist = h.requireBuilt(h.PROCLIST, 'run npm start (scripts/build-proclist.js)');
  const stats = { snapshots: 0, reports: 0, compared: 0, listed: 0, helperBlocks: 0 };
  try {
    const end = Date.now() + SECONDS * 1000;
    // Every snapshot gets the cheap checks; every fifth is also compared
    // with /proc/PID/status, and every tenth round runs proclist.
    for (let round = 0; Date.now() < end; round++) {
      const takenAt = h.nowTicks();
      const pairs = h.pairsOf(GetProcessListSnapshot());
      assert.strictEqual(pairs.get(process.pid), process.ppid);
      stats.listed += pairs.size;
      if (round % 5 === 0) stats.compared += h.checkParents(pairs, takenAt, `snapshot ${stats.snapshots}`);
      stats.snapshots++;
      if (round % 10 !== 0) continue;

      const reportAt = h.nowTicks();
      const r = spawnSync(proclist, [], { encoding: 'latin1', maxBuffer: 64 << 20 });
      assert.strictEqual(r.status, 0, `proclist exit ${r.status} ${r.signal || ''}: ${r.stdout.slice(-200)}`);
      assert.strictEqual(r.stderr, '');
      const blocks = h.parseReport(r.stdout);
      const listed = new Map();
      for (const b of blocks) {
        assert.ok(!listed.has(b.pid), `proclist listed pid ${b.pid} twice`);
        listed.set(b.pid, b.parentPid);
        // The helper's processes: the whole name, or the kernel's 15 bytes
        // when the process ended before its exe link was read.
        if (b.name.startsWith(CUT_NAME)) {
          assert.ok(b.name === CUT_NAME || b.name === FULL_NAME, b.name);
          stats.helperBlocks++;
        }
      }
      assert.strictEqual(listed.get(r.pid), process.pid, 'proclist lists itself under this process');
      stats.compared += h.checkParents(listed, reportAt, `report ${stats.reports}`);
      stats.reports++;
    }
  } finally {
    try { process.kill(-churn.child.pid, 'SIGTERM'); } catch { /* ended on its own */ }
    const timer = setTimeout(() => churn.kill(), 5000);
    await churn.exited;
    clearTimeout(timer);
    churn.kill();
  }
  const forks = Number((/forks (\d+)/.exec(churn.output()) || [])[1]);
  console.log(`churn: ${forks} processes forked in ${SECONDS}s; ${stats.snapshots} snapshots ` +
    `(${Math.round(stats.listed / stats.snapshots)} processes each), ${stats.reports} proclist reports ` +
    `(${stats.helperBlocks} blocks of the helper's processes), ` +
    `${stats.compared} parent pids compared with /proc/PID/status`);
  assert.ok(forks > 1000, `the churn ran: ${churn.output()}`);
});
