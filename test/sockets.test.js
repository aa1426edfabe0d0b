'use strict';
// The socket table: a server's sockets with their holders, its filters and
// their errors, against ss, as another user, and from /proc/net where
// netlink is refused.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const torv = require('..');
const { ROOT, startGroup, cannotRunAsNobody, copyForEveryone } = require('./helpers');

const SERVER = path.join(__dirname, 'fixtures', 'socket-server.js');

const show = (s) => `${s.protocol}${s.family} ${s.localAddress} ${s.localPort} ${s.remoteAddress} ${s.remotePort} ${s.state}`;

// Runs `body(server, ports)` beside a running socket-server.js; ends it
// (its group: the sleeper too) on every path.
async function withServer(body) {
  const server = startGroup(process.execPath, [SERVER]);
  try {
    const ports = JSON.parse(await server.waitFor(/\n/));
    return await body(server.child.pid, ports);
  } finally {
    server.kill();
  }
}

// What the server holds, as `show` gives it.
const held = (p) => ({
  listener: `tcp4 127.0.0.1 ${p.tcp4} null null LISTEN`,
  accepted: `tcp4 127.0.0.1 ${p.tcp4} 127.0.0.1 ${p.client} ESTABLISHED`,
  client: `tcp4 127.0.0.1 ${p.client} 127.0.0.1 ${p.tcp4} ESTABLISHED`,
  listener6: `tcp6 ::1 ${p.tcp6} null null LISTEN`,
  udp: `udp4 127.0.0.1 ${p.udp} null null null`,
});
const serverSockets = (p) => Object.values(held(p)).sort();

test('a server\'s sockets with their pid, family, addresses and state; filters; a listener held twice', async () => {
  await withServer(async (pid, p) => {
    const mine = torv.socketTable({ pid });
    assert.deepStrictEqual(mine.map(show).sort(), serverSockets(p));
    for (const s of mine) assert.deepStrictEqual([s.pid, s.uid], [pid, process.getuid()]);
    assert.deepStrictEqual(Object.keys(mine[0]), ['protocol', 'family', 'localAddress', 'localPort', 'remoteAddress',
      'remotePort', 'state', 'pid', 'uid']);
    // The whole table and the asynchronous one list the same.
    const all = torv.socketTable().filter((s) => s.pid === pid);
    assert.deepStrictEqual(all.map(show).sort(), serverSockets(p));
    const later = (await torv.socketTableAsync()).filter((s) => s.pid === pid);
    assert.deepStrictEqual(later.map(show).sort(), serverSockets(p));

    // The port, local or remote; with a state, a protocol; the shared
    // listener once per holder.
    const holders = (list) => list.map((s) => `${show(s)} ${s.pid}`).sort();
    assert.deepStrictEqual(holders(torv.socketTable({ port: p.tcp4, state: 'LISTEN' })),
      [`${held(p).listener} ${pid}`, `${held(p).listener} ${p.sharer}`].sort());
    assert.deepStrictEqual(torv.socketTable({ port: p.tcp4, state: 'ESTABLISHED' }).map(show).sort(),
      [held(p).accepted, held(p).client].sort());
    assert.deepStrictEqual((await torv.socketTableAsync({ port: p.udp, protocol: 'udp' })).map(show), [held(p).udp]);
    assert.deepStrictEqual(torv.socketTable({ port: p.udp, protocol: 'tcp' }), []);
    assert.deepStrictEqual(torv.socketTable({ port: p.udp, state: 'LISTEN' }), []);
    assert.deepStrictEqual(holders(torv.socketTable({ pid: p.sharer })), [`${held(p).listener} ${p.sharer}`]);
  });
});

test('a bad option is a TypeError or RangeError with Node\'s code', async () => {
  const cases = [
    [5, TypeError, 'ERR_INVALID_ARG_TYPE'],
    ['tcp', TypeError, 'ERR_INVALID_ARG_TYPE'],
    [{ port: '3000' }, TypeError, 'ERR_INVALID_ARG_TYPE'],
    [{ port: 65536 }, RangeError, 'ERR_OUT_OF_RANGE'],
    [{ port: 1.5 }, RangeError, 'ERR_OUT_OF_RANGE'],
    [{ port: NaN }, RangeError, 'ERR_OUT_OF_RANGE'],
    [{ pid: -1 }, RangeError, 'ERR_OUT_OF_RANGE'],
    [{ pid: null }, TypeError, 'ERR_INVALID_ARG_TYPE'],
    [{ protocol: 'sctp' }, TypeError, 'ERR_INVALID_ARG_VALUE'],
    [{ protocol: 6 }, TypeError, 'ERR_INVALID_ARG_TYPE'],
    [{ state: 'listen' }, TypeError, 'ERR_INVALID_ARG_VALUE'],
    // A misspelt filter is no filter at all.
    [{ ports: 3000 }, TypeError, 'ERR_INVALID_ARG_VALUE'],
  ];
  for (const [options, Type, code] of cases) {
    assert.throws(() => torv.socketTable(options), (err) => err instanceof Type && err.code === code, JSON.stringify(options));
    await assert.rejects(torv.socketTableAsync(options), (err) => err instanceof Type && err.code === code);
  }
  assert.ok(Array.isArray(torv.socketTable(null)) && Array.isArray(torv.socketTable({ port: undefined })));
});

// ss's TCP listeners as "ADDRESS PORT pid,pid" lines (Node's address forms).
function ssListeners() {
  const r = spawnSync('ss', ['-tlnpH'], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  const lines = new Map();
  for (const line of r.stdout.split('\n').filter(Boolean)) {
    const local = line.trim().split(/\s+/)[3];
    const at = local.lastIndexOf(':');
    // "*" is the any address of a dual-stack socket; "%lo" an interface.
    const address = local.slice(0, at).replace(/^\[|\]$/g, '').replace(/%.*$/, '').replace(/^\*$/, '::');
    const key = `${address} ${local.slice(at + 1)}`;
    const pids = [...line.matchAll(/pid=(\d+)/g)].map((m) => Number(m[1]));
    lines.set(key, [...(lines.get(key) || []), ...pids]);
  }
  return [...lines].map(([key, pids]) => `${key} ${[...new Set(pids)].sort((a, b) => a - b).join(',')}`).sort();
}

function ourListeners() {
  const lines = new Map();
  for (const s of torv.socketTable({ protocol: 'tcp', state: 'LISTEN' })) {
    const key = `${s.localAddress} ${s.localPort}`;
    lines.set(key, [...(lines.get(key) || []), ...(s.pid === null ? [] : [s.pid])]);
  }
  return [...lines].map(([key, pids]) => `${key} ${[...new Set(pids)].sort((a, b) => a - b).join(',')}`).sort();
}

const cannotRunSs = () => (process.getuid() !== 0 ? 'needs root, for ss to name every holder' :
  spawnSync('ss', ['-V']).status !== 0 && 'no ss (Debian: iproute2)');

test('agrees with ss -tlnp on every TCP listener', { skip: cannotRunSs() }, async () => {
  await withServer(async () => {
    // Listeners come and go on a busy machine: compared when ours before
    // and after ss agree.
    for (let attempt = 0; ; attempt++) {
      const before = ourListeners();
      const theirs = ssListeners();
      if (JSON.stringify(before) !== JSON.stringify(ourListeners()) && attempt < 5) continue;
      assert.deepStrictEqual(before, theirs);
      assert.ok(before.length >= 2);
      return;
    }
  });
});

test('as nobody, root\'s listener with a null pid, and no error', { skip: cannotRunAsNobody() }, async () => {
  const pkg = copyForEveryone();
  try {
    await withServer(async (pid, p) => {
      const source = `const torv = require(${JSON.stringify(pkg)});
        const all = torv.socketTable();
        process.stdout.write(JSON.stringify({ port: torv.socketTable({ port: ${p.tcp4}, state: 'LISTEN' }),
          all: all.length }));`;
      const r = spawnSync(process.execPath, ['-e', source], { encoding: 'utf8', uid: 65534, gid: 65534 });
      assert.strictEqual(r.status, 0, r.stderr);
      const seen = JSON.parse(r.stdout);
      assert.deepStrictEqual(seen.port.map((s) => `${show(s)} ${s.pid} ${s.uid}`), [`${held(p).listener} null 0`]);
      assert.ok(seen.all > 0);
    });
  } finally {
    fs.rmSync(pkg, { recursive: true, force: true });
  }
});

const cannotBuildShim = () => spawnSync('cc', ['--version']).status !== 0 && 'no C compiler';

test('where netlink is refused, the same from /proc/net', { skip: cannotBuildShim() }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-no-diag-'));
  try {
    const shim = path.join(dir, 'no-sock-diag.so');
    const built = spawnSync('cc', ['-shared', '-fPIC', '-o', shim, path.join(__dirname, 'fixtures', 'no-sock-diag.c'), '-ldl'],
      { encoding: 'utf8' });
    assert.strictEqual(built.status, 0, built.stderr);
    await withServer(async (pid, p) => {
      const source = `const torv = require(${JSON.stringify(ROOT)});
        process.stdout.write(JSON.stringify({ mine: torv.socketTable({ pid: ${pid} }),
          port: torv.socketTable({ port: ${p.tcp4}, state: 'LISTEN' }).length }));`;
      const r = spawnSync(process.execPath, ['-e', source], { encoding: 'utf8', env: { ...process.env, LD_PRELOAD: shim } });
      assert.strictEqual(r.status, 0, r.stderr);
      const seen = JSON.parse(r.stdout);
      assert.deepStrictEqual(seen.mine.map(show).sort(), serverSockets(p));
      assert.ok(seen.mine.every((s) => s.pid === pid && s.uid === process.getuid()));
      assert.strictEqual(seen.port, 2);
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
