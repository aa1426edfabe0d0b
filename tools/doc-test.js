'use strict';
// The README's examples, run as written: every fenced `js`, `cjs`, `mjs`, `ts`
// or `mts` block, in a project whose node_modules/torv_native is the package.
// A block runs as a CommonJS file, or as an ES module where it is tagged
// `mjs`/`mts` or uses `import`, `export` or a top-level `await` (so a block
// that mixes `require` with a top-level `await` fails, as it would for a
// user). TypeScript is compiled first by the devDependency's tsc
// (`--module nodenext`, strict). A block fails on a compiler error, an
// exception or a non-zero exit status; what it prints is shown only then.
//
//   node tools/doc-test.js [PROJECT]
//
// PROJECT is a folder whose node_modules holds the installed package (the
// consumer's test passes its own); without it, out/doc-test/project with a
// link to this checkout. Reports in test/tools/reporter.js's form.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { Reporter } = require('../test/tools/reporter');
const { run: runProgram } = require('../scripts/run');

const root = path.join(__dirname, '..');
const README = path.join(root, 'README.md');
const TSC = path.join(root, 'node_modules', 'typescript', 'bin', 'tsc');
// Node's own typings, from this checkout's devDependencies, wherever PROJECT is.
const TYPE_ROOTS = path.join(root, 'node_modules', '@types');
const TIMEOUT_MS = 60 * 1000;
const TAGS = { js: 'js', cjs: 'js', mjs: 'js', ts: 'ts', mts: 'ts' };

// [{ line, tag, code }] of the fenced blocks with a tag of TAGS.
function examples(text) {
  const found = [];
  const lines = text.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const open = /^```(\w+)\s*$/.exec(lines[i]);
    if (!open) continue;
    const end = lines.findIndex((l, k) => k > i && /^```\s*$/.test(l));
    if (end < 0) throw new Error(`README.md:${i + 1}: the block is not closed`);
    if (TAGS[open[1]]) found.push({ line: i + 1, tag: open[1], code: lines.slice(i + 1, end).join('\n') + '\n' });
    i = end;
  }
  return found;
}

// False where the code cannot be a CommonJS module's body: an import or
// export statement, or an `await` outside any function.
function parsesAsCommonJS(code) {
  try {
    new vm.Script(`(function (exports, require, module, __filename, __dirname) {${code}\n})`);
    return true;
  } catch (err) {
    if (err instanceof SyntaxError) return false;
    throw err;
  }
}

function isModule({ tag, code }) {
  if (tag === 'mjs' || tag === 'mts') return true;
  if (tag === 'cjs') return false;
  if (TAGS[tag] === 'js') return !parsesAsCommonJS(code);
  // TypeScript's annotations are not JavaScript: the statements tell.
  return /^(import|export)\s/m.test(code) || /^[^\s/].*\bawait\b/m.test(code);
}

// { ok, output } of a program run in cwd; the output ends with why it failed.
function run(file, args, cwd) {
  const r = runProgram(file, args, { cwd, timeout: TIMEOUT_MS, output: 'capture' });
  const output = r.stdout + r.stderr;
  return { ok: r.ok, output: r.ok ? output : `${output}\n(${r.why})` };
}

// Writes the block into dir and runs it (compiled first where it is
// TypeScript); { ok, output }.
function runExample(example, dir) {
  const esm = isModule(example);
  const base = `readme-${example.line}`;
  if (TAGS[example.tag] === 'js') {
    const file = `${base}.${esm ? 'mjs' : 'cjs'}`;
    fs.writeFileSync(path.join(dir, file), example.code);
    return run(process.execPath, [file], dir);
  }
  const source = `${base}.${esm ? 'mts' : 'cts'}`;
  fs.writeFileSync(path.join(dir, source), example.code);
  const compiled = run(process.execPath, [TSC, '--ignoreConfig', '--module', 'nodenext', '--strict', '--types', 'node',
    '--typeRoots', TYPE_ROOTS, '--outDir', 'js', source], dir);
  if (!compiled.ok) return { ok: false, output: `tsc: ${compiled.output}` };
  return run(process.execPath, [path.join('js', `${base}.${esm ? 'mjs' : 'cjs'}`)], dir);
}

// out/doc-test/project: node_modules/torv_native links to this checkout.
function checkoutProject() {
  const project = path.join(root, 'out', 'doc-test', 'project');
  fs.mkdirSync(path.join(project, 'node_modules'), { recursive: true });
  const link = path.join(project, 'node_modules', 'torv_native');
  fs.rmSync(link, { force: true });
  fs.symlinkSync(root, link);
  return project;
}

// The rows of the Markdown table whose header row starts with `header`:
// each an array of its cells.
function tableRows(text, header) {
  const lines = text.split('\n');
  const start = lines.findIndex((l) => l.startsWith('| ' + header + ' |'));
  if (start < 0) return [];
  const rows = [];
  for (let i = start + 2; i < lines.length && lines[i].startsWith('|'); i++) {
    rows.push(lines[i].split('|').slice(1, -1).map((c) => c.trim()));
  }
  return rows;
}

// The facts that the docs repeat, held against their one source: the hosts
// (tools/hosts.json, and the release's list of prebuilt files made from it)
// and the fields (the Node-API module's `fields`).
function factChecks(reporter) {
  const hostList = require('./hosts');
  const { prebuiltFiles } = require('./release');
  const readme = fs.readFileSync(README, 'utf8');
  const nodeHosts = fs.readFileSync(path.join(root, 'docs', 'node-hosts.md'), 'utf8');
  const node = hostList.hosts.filter((h) => !h.runtime);
  const major = (h) => h.version.split('.')[0];
  const installed = process.versions.node;
  // The add-on's hosts: those that tools/hosts.json builds one for.
  const addonHost = (h) => Object.values(h.linux || {}).some((steps) => steps.includes('build'));
  const checked = (h, arch) => ((h.linux && h.linux[arch]) || []).includes('check') || (arch === 'x64' && h.version === installed);
  const majors = (list) => [...new Set(list.map(major))].join(', ');

  // README, "Platforms": each platform's prebuilt add-ons' Node lines, and
  // the other runtimes checked there.
  const platforms = { 'Linux x64': ['linux-x64', 'x64'], 'Linux arm64': ['linux-arm64', 'arm64'], 'Windows x64': ['win32-x64'] };
  const files = prebuiltFiles();
  const rows = tableRows(readme, 'platform');
  for (const [label, [dir, arch]] of Object.entries(platforms)) {
    const row = rows.find((r) => r[0] === label);
    const abis = files.map((f) => new RegExp('^prebuilds/' + dir + '/torv_native\\.abi(\\d+)\\.node$').exec(f))
      .filter(Boolean).map((m) => Number(m[1]));
    const lines = [...new Set(abis)].sort((x, y) => x - y).map((abi) => node.find((h) => h.modules === abi))
      .map((h) => (Number(major(h)) < 10 ? h.version : major(h)));
    const addons = lines.length > 0 ? `add-on for ${lines.join(', ')}` : null;
    const runtimes = hostList.hosts.filter((h) => h.runtime && arch && checked(h, arch)).map((h) => hostList.hostName(h).split(' ')[0]);
    reporter.check(`README.md's platform table: ${label} lists the prebuilt add-ons' lines and the runtimes`,
      row !== undefined && (addons ? row[1].includes(addons) : !row[1].includes('add-on')) &&
        runtimes.every((r) => row[3].includes(r)),
      row ? `the release has ${addons || 'no add-on'}; runtimes ${runtimes.join(', ') || 'none'}: ` + JSON.stringify(row) : 'no row');
  }
  const serves = tableRows(readme, 'host');
  const later = serves.find((r) => r[0].startsWith('Node 18 and later'));
  const napiNode = node.filter((h) => !addonHost(h));
  const x64 = majors(napiNode.filter((h) => checked(h, 'x64')));
  const arm64 = majors(napiNode.filter((h) => checked(h, 'arm64')));
  const wine = majors(napiNode.filter((h) => h.windows && h.windows.wine));
  reporter.check('README.md\'s table of which file serves which host: the Node lines checked with the Node-API module',
    later !== undefined && later[3].includes(`Linux x64: ${x64};`) && later[3].includes(`Linux arm64 under qemu-user: ${arm64};`) &&
      later[3].includes(`Windows under Wine 8: ${wine} `),
    JSON.stringify({ x64, arm64, wine, row: later }));
  const runtimeRow = serves.find((r) => r[0] === 'Bun, Deno');
  const runtimeNames = hostList.hosts.filter((h) => h.runtime).map(hostList.hostName);
  reporter.check('README.md\'s table of which file serves which host: the Bun and Deno versions',
    runtimeRow !== undefined && runtimeNames.every((n) => runtimeRow[3].includes(n)), JSON.stringify({ runtimeNames, row: runtimeRow }));

  // docs/node-hosts.md: a row per host, in the list's order, with what
  // serves it and its steps.
  const linuxRows = tableRows(nodeHosts, 'host');
  const expectedLinux = hostList.hosts.filter((h) => h.linux || h.version === installed).map((h) => {
    const steps = (arch) => (h.linux && h.linux[arch]) || (arch === 'x64' && h.version === installed ? ['check'] : []);
    return { name: hostList.hostName(h), servedBy: addonHost(h) ? `the add-on (interface version ${h.modules})` : 'the Node-API module',
      steps };
  });
  const linuxOk = linuxRows.length === expectedLinux.length && expectedLinux.every((e, i) => {
    const r = linuxRows[i];
    return r[0] === e.name && r[1] === e.servedBy && ['x64', 'arm64'].every((arch, k) => {
      const cell = r[2 + k];
      return e.steps(arch).includes('check') === cell.includes('portable check') &&
        e.steps(arch).includes('suite') === cell.includes('node:test suite');
    });
  });
  reporter.check('docs/node-hosts.md\'s Linux table lists tools/hosts.json\'s hosts and their steps', linuxOk,
    linuxOk ? undefined : JSON.stringify(expectedLinux.map((e) => [e.name, e.servedBy])));
  const windowsRows = tableRows(nodeHosts, 'build');
  const windowsHosts = hostList.hosts.filter((h) => h.windows && h.windows.bindings);
  const windowsOk = windowsRows.length === windowsHosts.length && windowsHosts.every((h, i) => {
    const r = windowsRows[i];
    return r[0] === h.windows.bindings.map((b) => '`' + hostList.windowsBuildName(h, b) + '`').join(', ') &&
      r[1] === h.version && r[2] === String(h.modules) && r[3] === String(h.windows.cxxStandard) &&
      r[4].startsWith(h.windows.wine ? 'yes' : 'no');
  });
  reporter.check('docs/node-hosts.md\'s Windows table lists tools/hosts.json\'s add-on builds', windowsOk,
    windowsOk ? undefined : JSON.stringify(windowsHosts.map((h) => [h.version, h.windows])));

  // The fields: README's list and index.d.ts's ProcessFields, in the
  // module's order.
  const fields = Object.keys(require('../lib/load').napi().module.fields);
  const listed = /`options\.fields` adds each field named: ([^(]*)\(/.exec(readme);
  const inReadme = listed ? [...listed[1].matchAll(/`(\w+)`/g)].map((m) => m[1]) : [];
  reporter.check('README.md names the module\'s fields, in its order', JSON.stringify(inReadme) === JSON.stringify(fields),
    `module: ${fields.join(', ')}; README: ${inReadme.join(', ')}`);
  const typings = fs.readFileSync(path.join(root, 'index.d.ts'), 'utf8');
  const block = /export interface ProcessFields \{([\s\S]*?)\n\}/.exec(typings);
  const declared = block ? [...block[1].matchAll(/^ {2}(\w+): /gm)].map((m) => m[1]) : [];
  reporter.check('index.d.ts\'s ProcessFields declares the module\'s fields, in its order',
    JSON.stringify(declared) === JSON.stringify(fields), `module: ${fields.join(', ')}; index.d.ts: ${declared.join(', ')}`);
}

function main(argv) {
  const project = argv[0] ? path.resolve(argv[0]) : checkoutProject();
  const reporter = new Reporter();
  // The checkout's docs, whichever project runs the examples.
  factChecks(reporter);
  const found = examples(fs.readFileSync(README, 'utf8'));
  reporter.check('README.md has examples to run', found.length > 0);
  // Inside the project, so that `torv_native` resolves from its node_modules.
  const dir = fs.mkdtempSync(path.join(project, 'doc-test-'));
  try {
    for (const example of found) {
      const { ok, output } = runExample(example, dir);
      reporter.check(`README.md:${example.line} (${example.tag}, ${isModule(example) ? 'ES module' : 'CommonJS'}) runs`,
        ok, output.trim() || undefined);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return reporter.end();
}

process.exitCode = main(process.argv.slice(2));
