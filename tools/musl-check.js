'use strict';
// The Linux sources compiled (syntax and types, no object files) against
// musl's C headers, as a source build on Alpine compiles them: a call that
// only glibc declares, or declares otherwise (GNU strerror_r), fails here.
// musl's headers come from Debian's musl-dev (musl-tools), the C++ library's
// from LLVM's libc++ (libc++-16-dev), which supports musl, with clang++-16:
// libstdc++'s headers as Debian builds them assume glibc. The Node-API
// module compiles against node-api-headers (a devDependency) and node-addon-api; the add-on's
// NAN glue calls no C library function of its own and is left out.
const fs = require('node:fs');
const path = require('node:path');
const { run } = require('../scripts/run');

const root = path.join(__dirname, '..');
const MUSL_INCLUDE = '/usr/include/x86_64-linux-musl';
const LIBCXX_INCLUDE = '/usr/lib/llvm-16/include/c++/v1';
const CLANG = 'clang++-16';
const NEEDS = 'apt-get install musl-tools clang-16 libc++-16-dev';

const lists = JSON.parse(fs.readFileSync(path.join(root, 'src', 'sources.gypi'), 'utf8')).variables;
const linux = lists.conditions.find(([condition]) => condition === "OS=='linux'")[1];
const sources = [...new Set(['torv_common', 'torv_proclist', 'torv_napi'].flatMap((name) => lists[name])
  .concat(['torv_platform', 'torv_platform_addon', 'torv_platform_napi', 'torv_platform_wait',
    'torv_platform_proclist'].flatMap((name) => linux[name])))];

function main() {
  const missing = [MUSL_INCLUDE, LIBCXX_INCLUDE].filter((dir) => !fs.existsSync(dir));
  if (missing.length > 0) {
    console.error(`musl-check: ${missing.join(' and ')} missing (${NEEDS})`);
    return 1;
  }
  const resource = run(CLANG, ['-print-resource-dir'], { output: 'capture' });
  if (!resource.ok) {
    console.error(`musl-check: cannot run ${CLANG}: ${resource.why} (${NEEDS})`);
    return 1;
  }
  const args = ['--target=x86_64-linux-musl', '-std=c++17', '-Wall', '-Wextra', '-Werror', '-fsyntax-only',
    '-nostdinc', '-nostdinc++', '-D_LIBCPP_HAS_MUSL_LIBC',
    '-isystem', LIBCXX_INCLUDE, '-isystem', '/usr/include/x86_64-linux-gnu/c++/v1',
    '-isystem', path.join(resource.stdout.trim(), 'include'), '-isystem', MUSL_INCLUDE,
    '-isystem', path.join(root, 'node_modules', 'node-api-headers', 'include'),
    '-isystem', path.join(root, 'node_modules', 'node-addon-api'), '-DNAPI_VERSION=' + require('../package.json').binary.napi_versions[0],
    // libuv's header, which the Node that runs this has with its own.
    '-isystem', path.resolve(process.execPath, '..', '..', 'include', 'node'),
    '-I', path.join(root, 'src', 'common'), '-I', path.join(root, 'src', 'posix'), '-I', path.join(root, 'src', 'linux')];
  const failed = sources.filter((file) => !run(CLANG, [...args, path.join(root, file)]).ok);
  if (failed.length > 0) {
    console.error(`musl-check: ${failed.join(', ')} do not compile against musl`);
    return 1;
  }
  return 0;
}

process.exitCode = main();
