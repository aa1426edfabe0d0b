'use strict';
// Runs Windows programs under Wine in a prefix of a build folder, for the
// Windows checks and the consumer's test.
const fs = require('fs');
const path = require('path');
const { run: runProgram } = require('../../scripts/run');

const WINE = '/usr/lib/wine/wine64';
const WINESERVER = '/usr/lib/wine/wineserver64';

// Z:\ is Wine's drive for the Linux root.
const winPath = (p) => 'Z:' + p.replace(/\//g, '\\');

// A runner whose prefix is OUT/wineprefix and whose output files go to WORK.
function createWine(out, work) {
  const env = Object.assign({}, process.env, {
    WINEPREFIX: path.join(out, 'wineprefix'),
    WINEDEBUG: '-all',
    // The prefix is made without Wine's Mono and Gecko (nothing here needs
    // them, and their installers would ask).
    WINEDLLOVERRIDES: 'mscoree,mshtml=',
    // Node 20 and later refuse the Windows version that Wine reports without it.
    NODE_SKIP_PLATFORM_CHECK: '1',
    // Wine reads file names and arguments in the locale's character set: UTF-8,
    // so that names beyond ASCII reach the programs whatever the caller's locale.
    LC_ALL: 'C.UTF-8',
  });
  let runCount = 0;
  const nextOutputs = () => path.join(work, `run${++runCount}`);

  // Runs a Windows program with stdout and stderr in files (Node 7's node.exe
  // dies under Wine when its stdout is a pipe). Returns status and both texts.
  function run(args, { base = nextOutputs(), timeoutMs = 120000, cwd } = {}) {
    fs.mkdirSync(work, { recursive: true });
    const stdout = fs.openSync(base + '.out', 'w');
    const stderr = fs.openSync(base + '.err', 'w');
    const started = Date.now();
    const r = runProgram(WINE, args, { env, cwd, output: [stdout, stderr], timeout: timeoutMs });
    fs.closeSync(stdout);
    fs.closeSync(stderr);
    return {
      status: r.status,
      error: r.error,
      ms: Date.now() - started,
      stdout: fs.readFileSync(base + '.out', 'latin1'),
      stderr: fs.readFileSync(base + '.err', 'latin1'),
    };
  }

  // One persistent Wine server, with Wine's services up, for the length of fn.
  function withServer(fn) {
    // The first run creates or updates the prefix (and may restart the server).
    const started = Date.now();
    const prefixReady = run(['cmd', '/c', 'exit']);
    console.log(`# Wine prefix ready in ${Date.now() - started} ms (status ${prefixReady.status})`);
    runProgram(WINESERVER, ['-k'], { env, output: 'ignore' });
    runProgram(WINESERVER, ['-p'], { env, output: 'ignore' });
    try {
      run(['cmd', '/c', 'exit']);  // starts Wine's services
      return fn();
    } finally {
      runProgram(WINESERVER, ['-k'], { env, output: 'ignore' });
    }
  }

  return { env, run, nextOutputs, withServer };
}

module.exports = { createWine, winPath, WINE };
