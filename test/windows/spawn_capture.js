'use strict';
// Runs inside a Windows node.exe (under Wine): starts PROGRAM with ARGS
// through child_process, its standard output and error on pipes, as an
// application would, and writes to RESULT.json its exit status and the bytes
// of both outputs in base64. Nothing goes to node.exe's own output.
//   node spawn_capture.js RESULT.json PROGRAM [ARGS...]
const fs = require('fs');
const { spawnSync } = require('child_process');

const [resultPath, program, ...args] = process.argv.slice(2);
const r = spawnSync(program, args, { stdio: ['ignore', 'pipe', 'pipe'], timeout: 60000 });
fs.writeFileSync(resultPath, JSON.stringify({
  status: r.status,
  error: r.error ? r.error.message : null,
  stdout: r.stdout ? r.stdout.toString('base64') : '',
  stderr: r.stderr ? r.stderr.toString('base64') : '',
}));
