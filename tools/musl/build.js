'use strict';
// Cross-builds the musl (Alpine) files with Zig (tools/zig-cross.js) into
// out/linux-<arch>-musl/ and checks them here, since no Alpine Node runs
// them on this machine:
//   - the Node-API module by its ELF headers: 64-bit, the arch's machine, a
//     shared object that names musl's C library alone (libc.musl-<ARCH>.so.1,
//     as Alpine's own builds do), without glibc's symbol versions, exporting
//     the module's entry points alone, every undefined symbol a Node-API
//     function of its version or one that musl exports (Zig's list of musl's
//     symbols); libc++ is linked in;
//   - on this machine's arch, the module loaded by musl's own loader;
//   - proclist, linked statically (musl is MIT), by its headers and by
//     proclist's report tests run on it (arm64 under qemu).
//   node tools/musl/build.js [ARCH...]     (x64, arm64; default both)
const fs = require('fs');
const path = require('path');
const { run: runProgram } = require('../../scripts/run');
const { names, platformTagOf } = require('../../lib/locate');
const linuxArches = require('../linux-arches');
const zigCross = require('../zig-cross');

const root = path.join(__dirname, '..', '..');

// Node's arch names, Zig's, and what readelf calls the machine.
const ARCHS = {
  x64: { zig: 'x86_64', machine: 'Advanced Micro Devices X86-64' },
  arm64: { zig: 'aarch64', machine: 'AArch64' },
};

// The folder of an arch's prebuilt musl files, as the loader looks for them.
const tag = (arch) => platformTagOf('linux', arch, 'musl');
const tree = (arch) => path.join(root, 'out', tag(arch));

function artifacts(arch) {
  return {
    [names.napi]: path.join(tree(arch), 'napi', names.builtNapi),
    [names.proclist('linux')]: path.join(tree(arch), names.proclist('linux')),
  };
}

function log(line) {
  process.stdout.write(`musl build: ${line}\n`);
}

function readelf(args, file) {
  return zigCross.run('readelf', ['--wide', ...args, file]);
}

// Every name that Zig's list of musl's exports (its stub of libc.so) gives.
let muslSymbols = null;
function musl() {
  if (muslSymbols === null) {
    const text = fs.readFileSync(path.join(zigCross.zig(log), 'lib', 'libc', 'musl', 'libc.S'), 'utf8');
    muslSymbols = new Set([...text.matchAll(/^(?:\.globl|\.weak|WEAK64) (\S+)$/gm)].map((m) => m[1]));
  }
  return muslSymbols;
}

// The headers' facts: { type, machine, needed, interpreter, versions,
// defined, undefined }.
function elf(file) {
  const header = readelf(['--file-header'], file);
  const dynamic = readelf(['--dynamic'], file);
  const symbols = readelf(['--dyn-syms'], file).split('\n')
    .map((line) => line.trim().split(/\s+/)).filter((f) => f.length >= 8 && /^\d+:$/.test(f[0]) && f[7] !== '');
  return {
    type: (/Type:\s+(\w+)/.exec(header) || [])[1],
    machine: (/Machine:\s+(.+)/.exec(header) || [])[1],
    needed: [...dynamic.matchAll(/\(NEEDED\)\s+Shared library: \[(.+)\]/g)].map((m) => m[1]),
    interpreter: /Requesting program interpreter/.test(readelf(['--program-headers'], file)),
    versions: readelf(['--version-info'], file).match(/GLIBC_[0-9.]+/g) || [],
    defined: symbols.filter((f) => f[6] !== 'UND' && f[4] !== 'LOCAL').map((f) => f[7].replace(/@.*/, '')),
    undefined: symbols.filter((f) => f[6] === 'UND').map((f) => f[7].replace(/@.*/, '')),
  };
}

function moduleProblems(arch, file) {
  const e = elf(file);
  const problems = [];
  const libc = `libc.musl-${ARCHS[arch].zig}.so.1`;
  if (e.machine !== ARCHS[arch].machine) problems.push(`machine ${e.machine}, not ${ARCHS[arch].machine}`);
  if (e.type !== 'DYN') problems.push(`type ${e.type}, not a shared object`);
  if (e.needed.join() !== libc) problems.push(`needs ${e.needed.join(', ') || '(nothing)'}, not ${libc} alone`);
  if (e.interpreter) problems.push('names a program interpreter');
  if (e.versions.length > 0) problems.push(`glibc symbol versions: ${[...new Set(e.versions)].join(', ')}`);
  if (!e.defined.includes(zigCross.MODULE_ENTRY)) problems.push(`exports no ${zigCross.MODULE_ENTRY}`);
  const entries = ['napi_register_module_v1', 'node_api_module_get_api_version_v1'];
  const extra = e.defined.filter((s) => !entries.includes(s));
  if (extra.length > 0) problems.push(`exports more than its entry points: ${extra.slice(0, 5).join(', ')}`);
  const host = zigCross.hostSymbols();
  const foreign = e.undefined.filter((s) => !host.has(s) && !musl().has(s));
  if (foreign.length > 0) problems.push(`needs symbols that neither the host nor musl gives: ${foreign.join(', ')}`);
  return problems;
}

function proclistProblems(arch, file) {
  const e = elf(file);
  const problems = [];
  if (e.machine !== ARCHS[arch].machine) problems.push(`machine ${e.machine}, not ${ARCHS[arch].machine}`);
  if (e.needed.length > 0 || e.interpreter) problems.push(`not static: needs ${e.needed.join(', ') || 'an interpreter'}`);
  return problems;
}

// Where the arch is this machine's: the module loaded by musl's own dynamic
// loader (Debian's musl, through musl-gcc of musl-tools) into a program that
// gives Node-API's functions as stubs, every symbol bound at once, and its
// Node-API version asked for: a load as a musl host's, though not in Node.
function loadProblems(arch, file) {
  const dir = path.join(tree(arch), 'load-check');
  fs.mkdirSync(dir, { recursive: true });
  const stubs = [...zigCross.hostSymbols()].map((name) => `void ${name}(void) {}\n`).join('');
  fs.writeFileSync(path.join(dir, 'host.c'), `#include <dlfcn.h>\n#include <stdio.h>\n${stubs}
int main(int argc, char **argv) {
  void *module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!module) { printf("%s\\n", dlerror()); return 1; }
  int (*version)(void) = (int (*)(void))dlsym(module, "node_api_module_get_api_version_v1");
  if (!version || !dlsym(module, "${zigCross.MODULE_ENTRY}")) { printf("no entry point\\n"); return 1; }
  printf("%d\\n", version());
  return 0;
}
`);
  const host = path.join(dir, 'host');
  zigCross.run('musl-gcc', ['-O1', '-Wl,--export-dynamic', '-o', host, path.join(dir, 'host.c')]);
  const r = runProgram(host, [file], { output: 'capture' });
  const expected = String(require('../../package.json').binary.napi_versions[0]);
  return r.ok && r.stdout.trim() === expected ? [] :
    [`musl's loader: ${r.why || ''} ${r.stdout.trim()} (expected Node-API version ${expected})`];
}

// proclist's report tests on the program (under qemu, through binfmt_misc,
// for a foreign arch).
function proclistTests(arch, file) {
  const problem = linuxArches.spawnProblem(arch);
  if (problem) return { ok: false, why: problem };
  const r = runProgram(process.execPath, ['--test', 'test/proclist.test.js'],
    { cwd: root, output: 'capture', env: linuxArches.env(arch, Object.assign({}, process.env, { TORV_PROCLIST: file, TORV_PROCLIST_LIBC: 'musl' })) });
  return { ok: r.ok, why: r.ok ? '' : `${r.why}\n${r.stdout}${r.stderr || ''}` };
}

// Builds and checks the arch's files; returns { ok, files: { NAME: path } }.
function buildAndCheck(arch, reporter) {
  log(`${arch} (${ARCHS[arch].zig}-linux-musl)`);
  try {
    zigCross.buildTarget(`${ARCHS[arch].zig}-linux-musl`, tree(arch), log);
  } catch (err) {
    reporter.check(`${tag(arch)}: build`, false, `${err.message}\n${err.output || ''}`);
    return { ok: false, files: {} };
  }
  let ok = reporter.check(`${tag(arch)}: build`, true);
  const files = artifacts(arch);
  const checks = [
    [`${names.napi}: ELF headers and imports`, () => moduleProblems(arch, files[names.napi])],
    [`${names.proclist('linux')}: ELF headers`, () => proclistProblems(arch, files[names.proclist('linux')])],
  ];
  if (linuxArches.isNative(arch)) {
    checks.push([`${names.napi}: loads under musl's dynamic loader`, () => loadProblems(arch, files[names.napi])]);
  }
  for (const [name, problemsOf] of checks) {
    let problems;
    try {
      problems = problemsOf();
    } catch (err) {
      problems = [err.message];
    }
    ok = reporter.check(`${tag(arch)}/${name}`, problems.length === 0, problems.join('\n')) && ok;
  }
  const tests = proclistTests(arch, files[names.proclist('linux')]);
  ok = reporter.check(`${tag(arch)}/${names.proclist('linux')}: proclist's report tests`, tests.ok, tests.why) && ok;
  return { ok, files };
}

module.exports = { ARCHS, tag, buildAndCheck };

if (require.main === module) process.exitCode = zigCross.mainOverArches(process.argv.slice(2), ARCHS, buildAndCheck);
