'use strict';
// Runs inside a Windows node.exe (under Wine, Node 20 and later) against a
// package folder that holds lib/ and prebuilds/win32-x64/ with the Node-API
// module, which serves every function there:
//   node table_check.js PACKAGE RESULTS.json MODE DEADLINE_MS, MODE one of
//   full                                            every check below
//   load                                            the module in this host:
//                                                   the table, the
//                                                   asynchronous calls, and
//                                                   killTree of one child
// Writes to RESULTS.json the checks made in here, notes (figures for the
// log), the host's pid and the table it took first, which the caller compares
// with proclist.exe's reports taken before and after. The same file, started
// with one of the roles below, is each process of the trees it makes:
//   --sleep           lives until it is ended
//   --branch N        starts N sleepers, then lives on
//   --root [B N]      starts B branches (2 unless given) of N sleepers each
//                     (2 unless given): 7 processes, or 31 with 10 and 2
//   --orphan-parent   starts a detached sleeper, prints its pid and exits
//   --supervisor N    keeps N sleepers, starting a new one when one exits
//   --fork-loop       starts a sleeper every 100 ms
// TORV_KILL_RUNS (1 unless set) is how many times each growing tree is ended
// with each signal; TORV_WINE_FORK_LOOP=1 adds the fork loop.
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');

const SELF = __filename;

function startSelf(args, options) {
  return spawn(process.execPath, [SELF, ...args], Object.assign({ stdio: 'ignore' }, options));
}

function spawned(child) {
  return new Promise((resolve, reject) => {
    child.once('spawn', resolve);
    child.once('error', reject);
  });
}

const RUNS = Number(process.env.TORV_KILL_RUNS) || 1;

// DEADLINE_MS: how long the checks may take in all.
async function main(pkg, resultsPath, mode, deadlineMs) {
  const DEADLINE_MS = Number(deadlineMs);
  const results = { pid: process.pid, checks: [], notes: [], table: null };
  // Saved after each check, so that what ran is there whatever ends this
  // process.
  const save = () => fs.writeFileSync(resultsPath, JSON.stringify(results));
  const check = (name, ok, detail) => {
    results.checks.push({ name, ok: !!ok, detail: ok ? undefined : detail });
    save();
    return !!ok;
  };
  const note = (line) => {
    results.notes.push(line);
    save();
  };
  const started = [];  // every process started here, ended at the end
  const endAll = () => {
    for (const child of started) {
      try {
        process.kill(child.pid, 'SIGKILL');
      } catch (err) {
        // already gone
      }
    }
  };
  const deadline = setTimeout(() => {
    check(`the checks end within ${DEADLINE_MS / 1000} s`, false, 'they did not');
    endAll();
    process.exit(1);
  }, DEADLINE_MS);
  try {
    const torv = require(pkg);
    await checks(torv, pkg, mode, check, note, results, started);
  } catch (err) {
    check('the checks ran to their end', false, err.stack);
  } finally {
    clearTimeout(deadline);
    endAll();
    save();
  }
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits up to `ms` for `condition` (checked against a fresh table) to hold;
// returns the table on which it held, or null.
async function until(torv, condition, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const table = await torv.processTableAsync();
    if (condition(table)) return table;
    if (Date.now() > end) return null;
    await sleep(100);
  }
}

const entryOf = (table, pid) => table.find((p) => p.pid === pid);

// Whether a process of that id that started at that time is still listed.
const listed = (table, p) => table.some((q) => q.pid === p.pid && q.startTime === p.startTime);

async function checks(torv, pkg, mode, check, note, results, started) {
  const table = torv.processTable();
  results.table = table;
  const loaded = Object.keys(require.cache).filter((k) => /\.node$/i.test(k)).map((k) => path.basename(k));
  check('the package loads the prebuilt Node-API module alone', JSON.stringify(loaded) ===
    '["torv_native.napi.node"]', loaded);
  const snapshot = torv.GetProcessListSnapshot();
  check('GetProcessListSnapshot: flat pairs that list this process with its parent', snapshot.length % 2 === 0 &&
    torv.parentOf(process.pid, snapshot) === process.ppid, JSON.stringify(snapshot));
  check('CreateAffinityMask(1, 4) is \'240\'', torv.CreateAffinityMask(1, 4) === '240');

  // --- the table ------------------------------------------------------------
  check('processTable: an array of { pid, ppid, startTime, name }', Array.isArray(table) && table.length > 0 &&
    table.every((p) => JSON.stringify(Object.keys(p)) === '["pid","ppid","startTime","name"]' &&
      Number.isInteger(p.pid) && Number.isInteger(p.ppid) && Number.isInteger(p.startTime) &&
      typeof p.name === 'string'), JSON.stringify(table.slice(0, 3)));
  const self = entryOf(table, process.pid);
  const exe = path.basename(process.execPath);
  check(`processTable: this process, parent process.ppid, named ${exe}`,
    self && self.ppid === process.ppid && self.name === exe, JSON.stringify(self));
  // process.uptime() counts from the host's start, a little after its
  // creation.
  const created = Date.now() - process.uptime() * 1000;
  check('processTable: this process\'s start time is its creation, in milliseconds since 1970',
    self && Math.abs(self.startTime - created) < 3000, `${self && self.startTime} against ${Math.round(created)}`);
  note(`processTable: ${table.length} processes, this one (${process.pid}) created ` +
    `${self && new Date(self.startTime).toISOString()}, ${Math.round(created - (self ? self.startTime : 0))} ms ` +
    'before process.uptime() began');
  const untimed = table.filter((p) => p.pid !== 0 && !(p.startTime > 0));
  check('processTable: every creation time non-zero (the idle process, pid 0, has none)', untimed.length === 0,
    JSON.stringify(untimed));
  const future = table.filter((p) => p.startTime > Date.now() + 1000);
  check('processTable: no creation time in the future', future.length === 0, JSON.stringify(future));
  // A parent id held by a process younger than the child is a reused id:
  // the helpers give no parent then.
  const younger = table.filter((p) => {
    const parent = entryOf(table, p.ppid);
    return parent && parent.pid !== p.pid && parent.startTime > p.startTime;
  });
  check('processTable: a listed parent younger than its child is no parent to the helpers',
    younger.every((p) => torv.parentOf(p.pid, table) === undefined), JSON.stringify(younger));
  const orphansNow = table.filter((p) => p.ppid !== 0 && !entryOf(table, p.ppid));
  note(`processTable: ${younger.length} parent ids held by a younger process, ${orphansNow.length} ` +
    `held by none (${orphansNow.map((p) => `${p.name} ${p.pid} of ${p.ppid}`).join(', ')})`);

  const later = await torv.processTableAsync();
  check('processTableAsync: resolves with a table that lists this process as processTable did',
    Array.isArray(later) && JSON.stringify(entryOf(later, process.pid)) === JSON.stringify(self),
    JSON.stringify(entryOf(later || [], process.pid)));
  const [pairs, ...many] = await Promise.all([torv.GetProcessListSnapshotAsync(),
    ...Array.from({ length: 8 }, () => torv.processTableAsync())]);
  check('GetProcessListSnapshotAsync: resolves with flat pairs that list this process and its parent',
    Array.isArray(pairs) && pairs.length % 2 === 0 && torv.parentOf(process.pid, pairs) === process.ppid,
    JSON.stringify(pairs));
  check('8 processTableAsync calls at once all resolve, each listing this process',
    many.every((t) => entryOf(t, process.pid) !== undefined));
  check('the tree helpers on fixed lists (test/fixtures/tree-cases.js: the explorer case among them)',
    require(path.join(pkg, 'test', 'fixtures', 'tree-cases.js')).failingTreeCases(torv).length === 0,
    require(path.join(pkg, 'test', 'fixtures', 'tree-cases.js')).failingTreeCases(torv));

  if (mode !== 'full') {
    const child = startSelf(['--sleep']);
    started.push(child);
    await spawned(child);
    const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
    const signalled = await torv.killTree(child.pid);
    check('killTree of a child: [its pid], and it ends (exit code 1)',
      JSON.stringify(signalled) === JSON.stringify([child.pid]) && await exited === 1, JSON.stringify(signalled));
    return;
  }
  await fieldsCheck(torv, check, note, started);
  await socketCheck(torv, check, note);
  await orphanCheck(torv, check, note, started);
  const idle = await torv.killTree(0);
  check('killTree(0): [], the idle process listed under pid 0 heads no tree', JSON.stringify(idle) === '[]',
    JSON.stringify(idle));
  await treeCheck(torv, check, note, started);
  await growingChecks(torv, check, note, started);
}

// The socket table finds this process's sockets (Wine 8 gives TCP sockets
// the owner pid 0: their pid is null there), and processInfo its working
// directory.
async function socketCheck(torv, check, note) {
  const net = require('net');
  const dgram = require('dgram');
  const server = net.createServer();
  const udp = dgram.createSocket('udp4');
  try {
    await new Promise((resolve, reject) => server.once('error', reject).listen(0, '127.0.0.1', resolve));
    await new Promise((resolve, reject) => udp.once('error', reject).bind(0, '127.0.0.1', resolve));
    const tcpPort = server.address().port;
    const udpPort = udp.address().port;
    const listeners = torv.socketTable({ port: tcpPort });
    const listener = listeners.find((s) => s.state === 'LISTEN');
    check('socketTable({ port }): this process\'s TCP listener, its address and state',
      listener && listener.protocol === 'tcp' && listener.family === 4 && listener.localAddress === '127.0.0.1' &&
      listener.remoteAddress === null && (listener.pid === process.pid || listener.pid === null) &&
      listener.uid === null, JSON.stringify(listeners));
    note(`socketTable: the TCP listener's pid ${listener && listener.pid} (Wine 8 gives 0 for TCP)`);
    const datagrams = await torv.socketTableAsync({ port: udpPort, protocol: 'udp' });
    check('socketTableAsync({ port, protocol: \'udp\' }): this process\'s UDP socket with its pid',
      datagrams.length === 1 && datagrams[0].pid === process.pid && datagrams[0].localPort === udpPort &&
      datagrams[0].state === null, JSON.stringify(datagrams));
    const all = torv.socketTable();
    check('socketTable(): lists both', all.some((s) => s.localPort === tcpPort && s.protocol === 'tcp') &&
      all.some((s) => s.localPort === udpPort && s.protocol === 'udp' && s.pid === process.pid), all.length);
    const cwd = torv.processInfo(process.pid, { fields: ['cwd'] }).cwd;
    check('processInfo(pid, { fields: [\'cwd\'] }): process.cwd()',
      typeof cwd === 'string' && cwd.toLowerCase() === process.cwd().toLowerCase(), `${cwd} vs ${process.cwd()}`);
  } finally {
    server.close();
    udp.close();
  }
}

// Trees that grow while they are ended, and a wide one: after
// killTree(root) nothing of the tree is left, and no process started below
// any of it after the call.
async function growingChecks(torv, check, note, started) {
  const trees = [['a supervisor that replaces each exiting worker', ['--supervisor', '3'], 3],
    ['a tree of 31', ['--root', '10', '2'], 30]];
  // Wine's server still dies now and then in the fork loop's runs (in Node
  // 22's node.exe), and every Wine process waits for good then: the fork
  // loop runs only when asked for.
  if (process.env.TORV_WINE_FORK_LOOP === '1') trees.splice(1, 0, ['a fork loop', ['--fork-loop'], 3]);
  for (const [name, args, ready] of trees) {
    for (const signal of ['SIGTERM', 'SIGKILL']) {
      let ended = 0;
      const left = [];
      for (let run = 0; run < RUNS; run++) {
        const root = startSelf(args);
        started.push(root);
        const grown = await until(torv, (t) => torv.descendantsOf(root.pid, t).filter((pid) =>
          entryOf(t, pid).name !== '').length >= ready, 120000);
        if (grown === null) {
          left.push(`run ${run + 1}: did not start`);
          continue;
        }
        const rootEntry = entryOf(grown, root.pid);
        const signalled = await torv.killTree(root.pid, signal);
        // Every process signalled, and whatever names one of them as its
        // parent and started after the root.
        const ids = new Set(signalled);
        const gone = await until(torv, (t) => !t.some((p) => ids.has(p.pid) && p.startTime >= rootEntry.startTime ||
          ids.has(p.ppid) && p.startTime >= rootEntry.startTime), 10000);
        // The root is signalled after every member listed before the call;
        // what follows it started meanwhile (Windows ends a tree without
        // suspending it, round by round).
        const after = signalled.slice(signalled.indexOf(root.pid) + 1);
        if (gone !== null && signalled.includes(root.pid) && !after.some((pid) => entryOf(grown, pid))) ended++;
        else left.push(`run ${run + 1}: ${JSON.stringify(signalled)}`);
      }
      check(`killTree(root, '${signal}') of ${name}: nothing of it left, the root after all it had, in ${ended} of ${RUNS} runs`,
        ended === RUNS, left.join('; '));
    }
  }
}

// The fields of a child started with awkward arguments (libuv quotes them
// as the C runtime splits them), and of every process.
async function fieldsCheck(torv, check, note, started) {
  const args = ['two words', 'a "quoted" one', 'caf\u00e9 \u2713', 'ends with \\', ''];
  const child = startSelf(['--sleep'].concat(args));
  started.push(child);
  await spawned(child);
  const fields = ['argv', 'commandLine', 'exe', 'uid', 'user', 'memory', 'cpuTime', 'threads', 'state'];
  const table = await until(torv, (t) => {
    const p = entryOf(t, child.pid);
    return p && p.name !== '';
  }, 30000);
  const entry = table && torv.processInfo(child.pid, { fields });
  check('processInfo: a child started with spaces, quotes and a non-ASCII word has them in argv',
    entry && JSON.stringify(entry.argv) === JSON.stringify([process.execPath, SELF, '--sleep'].concat(args)),
    JSON.stringify(entry));
  check('processInfo: its commandLine as given, its exe the host\'s path, its user DOMAIN\\name; uid and state null',
    entry && entry.commandLine.includes('"a \\"quoted\\" one"') && entry.exe.toLowerCase() === process.execPath.toLowerCase() &&
    /^[^\\]+\\[^\\]+$/.test(entry.user) && entry.uid === null && entry.state === null, JSON.stringify(entry));
  check('processInfo: its threads, memory and CPU time', entry && entry.threads > 0 && entry.memory.rss > 0 &&
    entry.memory.virtual >= entry.memory.rss && entry.cpuTime.user >= 0 && entry.cpuTime.system >= 0, JSON.stringify(entry));
  const all = torv.processTable({ fields });
  const same = entryOf(all, child.pid);
  check('processTable with every field lists it with the same arguments; a table read with cpuTime has readAt',
    same && JSON.stringify(same.argv) === JSON.stringify(entry.argv) && typeof all.readAt === 'number', JSON.stringify(same));
  const opened = all.filter((p) => p.exe !== null);
  note(`fields: ${all.length} processes, ${opened.length} with exe, argv and user read ` +
    `(${all.filter((p) => p.exe === null).map((p) => `${p.name} ${p.pid}`).join(', ')} without); the child: ` +
    JSON.stringify(entry));
}

// A process whose parent has exited keeps the dead parent's id, and the
// table lists no process that could be that parent.
async function orphanCheck(torv, check, note, started) {
  const parent = startSelf(['--orphan-parent'], { stdio: ['ignore', 'pipe', 'inherit'] });
  let output = '';
  // Its pid line, then its exit (not the pipe's end, which a child that
  // inherited the pipe would hold open).
  await new Promise((resolve) => parent.stdout.on('data', (d) => {
    output += d;
    if (output.includes('\n')) resolve();
  }));
  await new Promise((resolve) => (parent.exitCode !== null ? resolve() : parent.once('exit', resolve)));
  const orphanPid = Number(output.trim());
  if (!check('an orphan: its parent started a detached child and exited', Number.isInteger(orphanPid) &&
    orphanPid > 0, output)) return;
  started.push({ pid: orphanPid });
  const table = torv.processTable();
  const orphan = entryOf(table, orphanPid);
  const holder = orphan && entryOf(table, orphan.ppid);
  check('the orphan keeps its exited parent\'s id', orphan && orphan.ppid === parent.pid,
    `${JSON.stringify(orphan)}, parent ${parent.pid}`);
  check('no process of the table can be its parent (none holds that id, or one that started after it)',
    orphan && (!holder || holder.startTime > orphan.startTime), JSON.stringify(holder));
  check('the helpers give it no listed ancestor but that id',
    orphan && JSON.stringify(torv.ancestorsOf(orphanPid, table)) === JSON.stringify([parent.pid]),
    JSON.stringify(orphan && torv.ancestorsOf(orphanPid, table)));
  note(`orphan: ${orphanPid} (${orphan && orphan.name}) keeps parent id ${orphan && orphan.ppid}, ` +
    `${holder ? `now held by ${holder.name} ${holder.pid}` : 'held by no process'}`);
  // Windows has no SIGHUP: nothing is sent, and the call says so.
  let refused = null;
  try {
    await torv.killTree(orphanPid, 'SIGHUP');
  } catch (err) {
    refused = err;
  }
  check('killTree(orphan, \'SIGHUP\') rejects (TORV_NOT_SIGNALLED), naming it with the system\'s reason',
    refused && refused.code === 'TORV_NOT_SIGNALLED' && refused.failures.length === 1 &&
    refused.failures[0].pid === orphanPid && refused.failures[0].reason !== '' &&
    listed(torv.processTable(), orphan), refused && `${refused.message} ${JSON.stringify(refused.failures)}`);
  // waitForExit of a node.exe that is not this process's child: the
  // process handle's wait, pending while it runs and resolved once it ends;
  // the reuse rule (another start time has ended already) and the timeout.
  const other = await torv.waitForExit({ pid: orphanPid, startTime: orphan.startTime - 1 }).then(() => 'resolved',
    (err) => err.code);
  const timedOut = await torv.waitForExit(orphan, { timeout: 100 }).then(() => 'resolved', (err) => err.code);
  check('waitForExit(orphan): resolves for its pid with another start time, rejects with TORV_TIMEOUT while it runs',
    other === 'resolved' && timedOut === 'TORV_TIMEOUT', `${other}, ${timedOut}`);
  let resolvedAt = null;
  const waiting = torv.waitForExit(orphan, { timeout: 30000 }).then(() => { resolvedAt = Date.now(); }, (err) => err);
  await sleep(200);
  const pending = resolvedAt === null;
  const signalled = await torv.killTree(orphanPid);
  const killedAt = Date.now();
  const waitError = await waiting;
  const gone = await until(torv, (t) => !listed(t, orphan), 10000);
  check('killTree(orphan): [its pid], and it is gone', JSON.stringify(signalled) === JSON.stringify([orphanPid]) &&
    gone !== null, JSON.stringify(signalled));
  check('waitForExit(orphan): pending while it runs, resolved once killTree ended it', pending &&
    waitError === undefined && resolvedAt !== null, `pending ${pending}, ${waitError && waitError.stack}`);
  if (resolvedAt !== null) note(`waitForExit(orphan) resolved ${Math.max(0, resolvedAt - killedAt)} ms after killTree did`);
}

// killTree on a real tree: a root with two children, each with two children.
async function treeCheck(torv, check, note, started) {
  const root = startSelf(['--root']);
  started.push(root);
  const t0 = Date.now();
  // Wine lists a process whose start it has not finished without a name, or
  // with its creation time unset (the server's fill, 0x5555555555555555,
  // about year 21000): the one does not wait for the other. killTree finds
  // no process started at that time, so the tree is up once all seven carry
  // their names and a creation time that has passed.
  const grown = await until(torv, (t) => {
    const below = torv.descendantsOf(root.pid, t);
    const now = Date.now();
    return below.length === 6 && below.every((pid) => {
      const p = entryOf(t, pid);
      return p.name !== '' && p.startTime <= now;
    });
  }, 60000);
  if (!check('a tree of 7 node processes (a root, 2 children, 4 grandchildren) is in the table', grown !== null,
    JSON.stringify(torv.descendantsOf(root.pid)))) return;
  const tree = [root.pid, ...torv.descendantsOf(root.pid, grown)].map((pid) => entryOf(grown, pid));
  const older = tree.every((p) => p.pid === root.pid || entryOf(grown, p.ppid).startTime <= p.startTime);
  check('in the tree each parent started no later than its children', older, JSON.stringify(tree));
  note(`tree: ${tree.length} processes up in ${Date.now() - t0} ms: ` +
    tree.map((p) => `${p.pid} (parent ${p.ppid}, created ${new Date(p.startTime).toISOString()})`).join(', '));

  const exited = new Promise((resolve) => root.once('exit', (code, signal) => resolve([code, signal])));
  const t1 = Date.now();
  const signalled = await torv.killTree(root.pid);
  const ms = Date.now() - t1;
  const wanted = tree.map((p) => p.pid).sort((a, b) => a - b);
  check('killTree(root) signals each process of the tree once', JSON.stringify(signalled.slice().sort((a, b) => a - b)) ===
    JSON.stringify(wanted), `${JSON.stringify(signalled)} against ${JSON.stringify(wanted)}`);
  const deepestFirst = signalled[signalled.length - 1] === root.pid && tree.every((p) =>
    p.pid === root.pid || signalled.indexOf(p.pid) < signalled.indexOf(p.ppid));
  check('killTree(root): deepest first, each before its parent, the root last', deepestFirst,
    `${JSON.stringify(signalled)}; tree ${JSON.stringify(tree)}`);
  const gone = await until(torv, (t) => !tree.some((p) => listed(t, p)), 10000);
  check('after killTree(root) no process of the tree is left', gone !== null);
  const [code, signal] = await exited;
  check('the root\'s ChildProcess sees exit code 1 (TerminateProcess, as process.kill ends a process)',
    code === 1 && signal === null, `code ${code}, signal ${signal}`);
  note(`killTree: ${signalled.length} processes signalled in ${ms} ms, in the order ${signalled.join(', ')}`);
}

const role = process.argv[2];
if (role === '--sleep') {
  setInterval(() => {}, 60000);
} else if (role === '--branch' || role === '--root') {
  const children = role === '--root' ? Array.from({ length: Number(process.argv[3] || 2) },
    () => ['--branch', process.argv[4] || '2']) :
    Array.from({ length: Number(process.argv[3]) }, () => ['--sleep']);
  children.forEach((args) => startSelf(args));
  setInterval(() => {}, 60000);
} else if (role === '--supervisor') {
  const startWorker = () => startSelf(['--sleep']).once('exit', startWorker);
  for (let i = 0; i < Number(process.argv[3]); i++) startWorker();
  setInterval(() => {}, 60000);
} else if (role === '--fork-loop') {
  setInterval(() => startSelf(['--sleep']), 100);
} else if (role === '--orphan-parent') {
  const child = startSelf(['--sleep'], { detached: true });
  spawned(child).then(() => {
    process.stdout.write(`${child.pid}\n`);
    child.unref();
  });
} else {
  main(process.argv[2], process.argv[3], process.argv[4], process.argv[5]).catch((err) => {
    process.stderr.write(`${err.stack}\n`);
    process.exitCode = 1;
  });
}
