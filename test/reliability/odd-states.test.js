'use strict';
// The module lists what it can see and proclist prints it and exits 0: with
// 8000 more processes, behind hidepid, with names at the kernel's length
// limits and with a zombie; and neither breaks with no descriptor left.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { GetProcessListSnapshot } = require('../..');
const h = require('../helpers');

const HELD = Number(process.env.TORV_HELD || 8000);
const isRoot = process.getuid() === 0;

function runProclist() {
  const r = spawnSync(h.requireBuilt(h.PROCLIST, 'run npm start (scripts/build-proclist.js)'), [], {
    encoding: 'latin1', maxBuffer: 256 << 20,
  });
  assert.strictEqual(r.status, 0, `proclist exit ${r.status} ${r.signal || ''}`);
  assert.strictEqual(r.stderr, '');
  return h.parseReport(r.stdout);
}

test(`${HELD} more processes: all of them listed by both`, async () => {
  const hold = h.startGroup(h.requireBuilt(h.SLEEPERS, 'run tools/reliability.sh'), [String(HELD), '600']);
  try {
    await hold.waitFor(/ready \d+/);
    const pairs = h.pairsOf(GetProcessListSnapshot());
    const children = [...pairs.values()].filter((parent) => parent === hold.child.pid).length;
    assert.strictEqual(children, HELD);
    const blocks = runProclist();
    assert.strictEqual(blocks.filter((b) => b.parentPid === hold.child.pid).length, HELD);
    assert.strictEqual(new Set(blocks.map((b) => b.pid)).size, blocks.length, 'no pid twice');
    console.log(`held: ${HELD} children; snapshot of ${pairs.size} processes, proclist report of ${blocks.length}`);
  } finally {
    hold.kill();
    await hold.exited;
  }
});

for (const mode of ['invisible', 'noaccess']) {
  test(`/proc mounted with hidepid=${mode}: an unprivileged user sees its own processes, no error`,
    { skip: isRoot ? false : 'needs root for unshare and mount' }, () => {
      // Everything the user needs, readable by it wherever the checkout is.
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-hidepid-'));
      try {
        fs.chmodSync(dir, 0o755);
        for (const [from, to] of [[path.join(h.ROOT, 'build', 'Release', 'torv_native.node'), 'torv_native.node'],
          [h.PROCLIST, 'proclist'], [path.join(__dirname, 'fixtures', 'hidepid-check.js'), 'check.js']]) {
          fs.copyFileSync(from, path.join(dir, to));
          fs.chmodSync(path.join(dir, to), 0o755);
        }
        // Pid 1 of the namespace mounts its /proc, leaves a root-owned
        // process behind, and becomes the user nobody. Everything in the
        // namespace ends with it.
        const script = `mount -t proc -o hidepid=${mode} proc /proc || exit 97; ` +
          `sleep 600 & exec setpriv --reuid=65534 --regid=65534 --clear-groups ` +
          `"${process.execPath}" "${dir}/check.js" "${dir}/torv_native.node" "${dir}/proclist" $!`;
        const r = spawnSync('unshare', ['--pid', '--fork', '--mount', '--propagation', 'private', 'sh', '-c', script], {
          encoding: 'utf8', timeout: 60000, killSignal: 'SIGKILL',
        });
        assert.strictEqual(r.status, 0, `exit ${r.status} ${r.signal || ''}\n${r.stdout}\n${r.stderr}`);
        const seen = JSON.parse(r.stdout);
        assert.strictEqual(seen.uid, 65534);
        console.log(`hidepid=${mode}: snapshot ${JSON.stringify(seen.snapshot)}, proclist ${JSON.stringify(seen.proclist)}`);
      } finally {
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
}

// A path of exactly `length` bytes under `dir` that ends in `name`.
function pathOfLength(dir, name, length) {
  let remaining = length - dir.length - 1 - name.length;
  const parts = [];
  while (remaining > 0) {
    let k = Math.min(255, remaining - 1);
    if (remaining - (k + 1) === 1) k--;
    parts.push('d'.repeat(k));
    remaining -= k + 1;
  }
  const file = path.join(dir, ...parts, name);
  assert.strictEqual(file.length, length);
  return file;
}

test('names at the kernel\'s length limits, and a zombie, as both see them', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-names-'));
  const children = [];
  try {
    // comm holds 15 bytes; a file name 255; an executable's path 4095.
    const long = (tag) => pathOfLength(dir, `${tag}-${'n'.repeat(250 - tag.length)}.bin`, 4095);
    const cases = [
      { file: path.join(dir, 'fifteen-bytes15') },
      { file: path.join(dir, 'sixteen-bytes-16') },
      { file: long('kept') },
      { file: long('gone'), unlink: true }, // "(deleted)" makes the exe link too long: argv[0] serves
    ];
    for (const c of cases) {
      fs.mkdirSync(path.dirname(c.file), { recursive: true });
      fs.copyFileSync('/bin/sleep', c.file);
      fs.chmodSync(c.file, 0o755);
      c.child = spawn(c.file, ['600'], { stdio: 'ignore' });
      children.push(c.child);
      await new Promise((resolve, reject) => { c.child.once('spawn', resolve); c.child.once('error', reject); });
      if (c.unlink) {
        fs.unlinkSync(c.file);
        assert.throws(() => fs.readlinkSync(`/proc/${c.child.pid}/exe`), { code: 'ENAMETOOLONG' });
      }
    }
    // A zombie: sh's first child ends, and sh has become a sleep that never reaps it.
    const parent = spawn('/bin/sh', ['-c', 'sleep 0 & exec sleep 600'], { stdio: 'ignore' });
    children.push(parent);
    let zombie;
    for (let tries = 0; tries < 500 && !zombie; tries++) {
      const pairs = h.pairsOf(GetProcessListSnapshot());
      const pid = [...pairs].find(([, p]) => p === parent.pid)?.[0];
      if (pid !== undefined && h.procState(pid)?.state === 'Z') zombie = pid;
      else await new Promise((resolve) => setTimeout(resolve, 10));
    }
    assert.ok(zombie, 'the zombie appeared');

    const pairs = h.pairsOf(GetProcessListSnapshot());
    const blocks = new Map(runProclist().map((b) => [b.pid, b]));
    for (const c of cases) {
      assert.strictEqual(pairs.get(c.child.pid), process.pid);
      const b = blocks.get(c.child.pid);
      assert.ok(b, `${c.file.length}-byte path listed`);
      assert.strictEqual(b.name, path.basename(c.file), `${path.basename(c.file).length}-byte name`);
      assert.strictEqual(b.parentPid, process.pid);
    }
    assert.strictEqual(pairs.get(zombie), parent.pid);
    assert.deepStrictEqual(blocks.get(zombie), { name: 'sleep', pid: zombie, parentPid: parent.pid });
  } finally {
    for (const child of children) child.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('out of file descriptors: an empty snapshot, not an exception; proclist warns', () => {
  // In a child: the test runner needs its descriptors.
  const r = spawnSync(process.execPath, ['-e', `
    const fs = require('node:fs');
    const { GetProcessListSnapshot } = require(${JSON.stringify(h.ROOT)});
    const fds = [];
    try { for (;;) fds.push(fs.openSync('/dev/null', 'r')); } catch (e) { if (e.code !== 'EMFILE') throw e; }
    const seen = [];
    for (let free = 0; free < 3; free++) {
      if (free > 0) fs.closeSync(fds.pop());
      seen.push(GetProcessListSnapshot().length);
    }
    process.stdout.write(JSON.stringify(seen));`], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  // None free, then one (the directory opens, no stat does), then two.
  const [none, one, two] = JSON.parse(r.stdout);
  assert.deepStrictEqual([none, one], [0, 0]);
  assert.ok(two >= 2 && two % 2 === 0, `with two descriptors free: ${two}`);

  // Four: the dynamic loader needs one for the C library (with three it
  // stops before proclist starts); /proc opens, no stat does.
  const p = spawnSync('sh', ['-c', `ulimit -n 4 && exec "${h.PROCLIST}"`], { encoding: 'latin1' });
  assert.strictEqual(p.signal, null);
  assert.strictEqual(p.stdout, '\n  WARNING: Process32First failed with error 24 (Too many open files)');
});
