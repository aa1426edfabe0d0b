'use strict';
// `npm start`'s tree shows names as proclist does: nothing in a name can
// steer the terminal.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn, spawnSync } = require('node:child_process');
const { PROCLIST } = require('./helpers');

test('the tree shows control and bidirectional characters of a name as ?', { skip: !fs.existsSync(PROCLIST) && 'proclist is not built' }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'torv-demo-'));
  // ESC [2J clears a screen; U+202E shows what follows reversed; a newline
  // would split the line.
  const exe = path.join(dir, 'evil\x1b[2J\u202e\nx');
  fs.copyFileSync('/bin/sleep', exe);
  const child = spawn(exe, ['30'], { stdio: 'ignore' });
  try {
    await new Promise((resolve, reject) => { child.once('spawn', resolve); child.once('error', reject); });
    const r = spawnSync(process.execPath, [path.join(__dirname, '..', 'scripts', 'demo.js')], { encoding: 'utf8' });
    assert.strictEqual(r.status, 0, r.stderr);
    const line = r.stdout.split('\n').find((l) => l.trim().startsWith(`${child.pid} `));
    assert.strictEqual(line && line.trim(), `${child.pid} evil?[2J??x`);
    assert.ok(!r.stdout.includes('\x1b') && !r.stdout.includes('\u202e'), 'an escape or U+202E reached the output');
  } finally {
    child.kill('SIGKILL');
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
