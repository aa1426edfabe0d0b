'use strict';
// Cross-builds the Windows arm64 files with Zig's aarch64-windows-gnu
// (mingw-w64's C runtime, libc++ linked in; tools/zig-cross.js) into
// out/win32-arm64/ and checks them by their PE headers with llvm-readobj,
// since nothing here runs arm64 Windows code:
//   - machine ARM64 (0xAA64), a 64-bit image; a DLL (the Node-API module) or
//     a program (proclist.exe);
//   - imports only from Windows' own libraries, and (the module alone)
//     Node-API functions of its version from node.exe;
//   - the module exports its entry point; beside it only the unwinder's
//     functions, which Zig's libunwind marks for export;
//   - the default manifest (asInvoker), as the x64 files carry it.
//   node tools/windows/arm64.js
const path = require('path');
const { Reporter } = require('../../test/tools/reporter');
const { names, platformTagOf } = require('../../lib/locate');
const zigCross = require('../zig-cross');

const root = path.join(__dirname, '..', '..');
const READOBJ = '/usr/lib/llvm-16/bin/llvm-readobj';
const TAG = platformTagOf('win32', 'arm64');
const tree = path.join(root, 'out', TAG);
// Windows' own libraries (msvcrt.dll is mingw-w64's C runtime, in every Windows).
const SYSTEM = ['kernel32.dll', 'msvcrt.dll', 'ntdll.dll', 'advapi32.dll', 'shell32.dll', 'iphlpapi.dll'];
const UNWINDER = /^(_Unwind_\w+|unw_\w+|_GCC_specific_handler)$/;

const artifacts = {
  [names.napi]: { file: path.join(tree, 'napi', names.builtNapi), dll: true, manifest: 2 },
  [names.proclist('win32')]: { file: path.join(tree, names.proclist('win32')), dll: false, manifest: 1 },
};

function log(line) {
  process.stdout.write(`windows arm64 build: ${line}\n`);
}

// { library: [symbol...] } of the ordinary and the delayed imports.
function imports(file) {
  const byLibrary = {};
  let current = null;
  for (const line of zigCross.run(READOBJ, ['--coff-imports', file]).split('\n')) {
    const library = /^\s{2}Name: (.+)$/.exec(line);
    const symbol = /^\s+Symbol: (\S+)/.exec(line);
    if (library) byLibrary[current = library[1].toLowerCase()] = [];
    else if (symbol && current) byLibrary[current].push(symbol[1]);
  }
  return byLibrary;
}

function problemsOf({ file, dll, manifest }) {
  const problems = [];
  const header = zigCross.run(READOBJ, ['--file-headers', file]);
  if (!/Machine: IMAGE_FILE_MACHINE_ARM64 \(0xAA64\)/.test(header)) problems.push('machine is not ARM64 (0xAA64)');
  if (!/Magic: 0x20B/.test(header)) problems.push('not a 64-bit (PE32+) image');
  if (/IMAGE_FILE_DLL/.test(header) !== dll) problems.push(dll ? 'not a DLL' : 'a DLL, not a program');
  const napi = zigCross.nodeApiSymbols();
  for (const [library, symbols] of Object.entries(imports(file))) {
    if (dll && library === 'node.exe') {
      const foreign = symbols.filter((s) => !napi.has(s));
      if (foreign.length > 0) problems.push(`imports from node.exe what Node-API does not give: ${foreign.join(', ')}`);
    } else if (!SYSTEM.includes(library)) {
      problems.push(`imports from ${library}, which is neither Windows' nor the host's`);
    }
  }
  const exported = [...zigCross.run(READOBJ, ['--coff-exports', file]).matchAll(/Name: (\S+)/g)].map((m) => m[1]);
  if (dll && !exported.includes(zigCross.MODULE_ENTRY)) problems.push(`exports no ${zigCross.MODULE_ENTRY}`);
  const extra = exported.filter((s) => !UNWINDER.test(s) && !(dll && /^(napi_register_module_v1|node_api_module_get_api_version_v1)$/.test(s)));
  if (extra.length > 0) problems.push(`exports ${extra.join(', ')}`);
  const resources = zigCross.run(READOBJ, ['--coff-resources', file]);
  const ids = [...(resources.split('Type: MANIFEST (ID 24)')[1] || '').matchAll(/Name: \(ID (\d+)\)/g)].map((m) => Number(m[1]));
  if (ids.join() !== String(manifest)) problems.push(`manifest resources ${ids.join(', ') || '(none)'}, not id ${manifest}`);
  return problems;
}

// Builds and checks the files; returns { ok, files: { NAME: path } }.
function buildAndCheck(reporter) {
  log('aarch64-windows-gnu');
  try {
    zigCross.buildTarget('aarch64-windows-gnu', tree, log);
  } catch (err) {
    reporter.check(`${TAG}: build`, false, `${err.message}\n${err.output || ''}`);
    return { ok: false, files: {} };
  }
  let ok = reporter.check(`${TAG}: build`, true);
  const files = {};
  for (const [name, artifact] of Object.entries(artifacts)) {
    let problems;
    try {
      problems = problemsOf(artifact);
    } catch (err) {
      problems = [err.message];
    }
    ok = reporter.check(`${TAG}/${name}: PE headers and imports`, problems.length === 0, problems.join('\n')) && ok;
    files[name] = artifact.file;
  }
  return { ok, files };
}

module.exports = { TAG, buildAndCheck };

if (require.main === module) {
  const reporter = new Reporter();
  buildAndCheck(reporter);
  process.exitCode = reporter.end();
}
