'use strict';
// proclist as a whole program, in namespaces where its input is known.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { parseReport, PROCLIST: proclist } = require('./helpers');

// Namespaces need root (CI runs as root) and a kernel that allows them.
function namespaceSkip() {
  if (!fs.existsSync(proclist)) return `${proclist} is not built (npm start)`;
  if (process.getuid() !== 0) return 'needs root for unshare';
  const probe = spawnSync('unshare', ['--fork', '--pid', '--mount-proc', 'true']);
  return probe.status === 0 ? false : `unshare unavailable: ${probe.stderr}`;
}
const skip = namespaceSkip();

function block(name, pid, parent) {
  const hex = (n) => n.toString(16).toUpperCase().padStart(8, '0');
  return '\n\n' + '='.repeat(53) +
    `\nPROCESS NAME:  ${name}` +
    '\n' + '-'.repeat(55) +
    `\n  Process ID        = 0x${hex(pid)}` +
    `\n  Parent process ID = 0x${hex(parent)}`;
}

test('report of a fresh PID namespace, byte for byte', { skip }, () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-proclist-'));
  // Names that test the report: parentheses and spaces, a name the kernel
  // cuts to 15 bytes, and terminal escapes with an invalid UTF-8 byte.
  const names = ['a) (b c', 'averyveryverylongname', Buffer.from('evil\x1b[2Jn\xff', 'latin1')];
  for (const n of names) fs.copyFileSync('/bin/sleep', Buffer.concat([Buffer.from(dir + '/'), Buffer.from(n)]));
  // pid 1 starts the sleepers in byte order (pids 2..4) with builtins only,
  // waits until each has exec'd (its comm is no longer sh's), then becomes
  // proclist.
  const script = `
    for f in "$1"/*; do
      "$f" 60 &
      while read -r c < /proc/$!/comm && [ "$c" = sh ]; do :; done
    done
    exec "${proclist}"`;
  const r = spawnSync('unshare', ['--fork', '--pid', '--mount-proc', '--kill-child', 'sh', '-c', script, 'sh', dir], {
    encoding: 'latin1',
    env: { ...process.env, LC_ALL: 'C' },
    timeout: 30000,
  });
  fs.rmSync(dir, { recursive: true, force: true });
  const expected =
    block('proclist', 1, 0) +
    block('a) (b c', 2, 1) +
    block('averyveryverylongname', 3, 1) +
    block('evil?[2Jn?', 4, 1);
  assert.strictEqual(r.stderr, '');
  assert.strictEqual(r.stdout, expected);
  assert.strictEqual(r.status, 0);
});

test('an empty /proc gives the Process32First warning and status 1', { skip }, () => {
  const r = spawnSync('unshare', ['--mount', 'sh', '-c', `mount -t tmpfs none /proc && exec "${proclist}"`], {
    encoding: 'utf8',
  });
  assert.strictEqual(r.stderr, '');
  assert.strictEqual(r.stdout, '\n  WARNING: Process32First failed with error 3 (No such process)');
  assert.strictEqual(r.status, 1);
});

test('the report on the live table: one well-formed block per process', { skip: !fs.existsSync(proclist) }, () => {
  // Room for a busy machine's table (spawnSync's default stops at 1 MiB,
  // some 5,000 processes).
  const r = spawnSync(proclist, ['ignored', 'args'], { encoding: 'latin1', maxBuffer: 256 * 1024 * 1024 });
  assert.strictEqual(r.status, 0);
  assert.strictEqual(r.stderr, '');
  const blocks = parseReport(r.stdout);
  assert.ok(blocks.some((b) => b.pid === r.pid));
});

test('a /proc that cannot be opened gives the CreateToolhelp32Snapshot warning and status 1', { skip }, () => {
  // A /proc that only root may read, and proclist run as nobody. (A limit of
  // three descriptors no longer reaches this: the dynamic loader needs the
  // fourth for the C library, and gives it back before /proc is opened.)
  // A copy that nobody can reach: the checkout may lie in a folder only root
  // may enter (qemu, which runs a program of another arch, opens it by path).
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-nobody-'));
  try {
    fs.chmodSync(dir, 0o755);
    const copy = path.join(dir, 'proclist');
    fs.copyFileSync(proclist, copy);
    fs.chmodSync(copy, 0o755);
    const r = spawnSync('unshare', ['--mount', 'sh', '-c', 'mount -t tmpfs -o mode=0700 none /proc && ' +
      `exec setpriv --reuid=65534 --regid=65534 --clear-groups "${copy}"`], { encoding: 'utf8' });
    assert.strictEqual(r.stderr, '');
    assert.strictEqual(r.stdout, '\n  WARNING: CreateToolhelp32Snapshot (of processes) failed with error 13 (Permission denied)');
    assert.strictEqual(r.status, 1);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// EMFILE's text is the C library's: TORV_PROCLIST_LIBC names the one of a
// program under test that is not linked against glibc.
const TOO_MANY_FILES = { glibc: 'Too many open files', musl: 'No file descriptors available' };

test('a walk stopped by a lack of descriptors names that cause, with status 1', { skip: !fs.existsSync(proclist) }, () => {
  // Four descriptors: /proc opens, no stat does.
  const r = spawnSync('sh', ['-c', `ulimit -n 4 && exec "${proclist}"`], { encoding: 'utf8' });
  const text = TOO_MANY_FILES[process.env.TORV_PROCLIST_LIBC || 'glibc'];
  assert.strictEqual(r.stdout, `\n  WARNING: Process32First failed with error 24 (${text})`);
  assert.strictEqual(r.status, 1);
});

test('a report that cannot be written gives status 1 and one line on stderr', { skip: !fs.existsSync(proclist) }, () => {
  // [how standard output is set up, errno's text]. The pipe's reader is gone
  // before proclist starts; SIGPIPE is ignored, so the write fails with EPIPE.
  const cases = [
    ['exec "$0" > /dev/full', 'No space left on device'],
    ['exec "$0" >&-', 'Bad file descriptor'],
    ['(trap "" PIPE; sleep 0.3; "$0"; echo "status $?" >&2) | true', 'Broken pipe'],
  ];
  for (const [shell, text] of cases) {
    const r = spawnSync('sh', ['-c', shell, proclist], { encoding: 'utf8' });
    const status = /status (\d+)\n$/.exec(r.stderr);
    assert.strictEqual(r.stderr.replace(/status \d+\n$/, ''), `proclist: write error: ${text}\n`, shell);
    assert.strictEqual(status ? Number(status[1]) : r.status, 1, shell);
  }
});

test('with SIGPIPE at its default, a reader that went away ends proclist by the signal', { skip: !fs.existsSync(proclist) }, () => {
  const r = spawnSync('sh', ['-c', '(sleep 0.3; "$0"; echo "status $?" >&2) | true', proclist], { encoding: 'utf8' });
  assert.strictEqual(r.stderr, `status ${128 + os.constants.signals.SIGPIPE}\n`);
});
