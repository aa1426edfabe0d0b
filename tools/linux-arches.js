'use strict';
// The Linux arches that get prebuilt files, as this x64 build machine reaches
// each (the hosts' npm packages per arch are in tools/hosts.js): for a
// foreign arch Debian's cross compiler (g++-<triplet>), a CMake toolchain
// file, and qemu-user, which runs the arch's programs with the C library of
// Debian's cross packages (<sysroot>). One program of a foreign arch starts
// another (the portable check spawns its own node) only through binfmt_misc,
// where Debian's qemu-user-binfmt defines the handler; .ci/run registers it.
// Adding an arch is an entry here and its hosts in tools/hosts.json.
const fs = require('fs');
const path = require('path');
const { run } = require('../scripts/run');
const { platformTagOf } = require('../lib/locate');

const root = path.join(__dirname, '..');

const ARCHS = {
  x64: {},
  arm64: {
    triplet: 'aarch64-linux-gnu',
    toolchain: 'cmake/toolchains/aarch64-linux-gnu.cmake',
    qemu: 'qemu-aarch64',
    sysroot: '/usr/aarch64-linux-gnu',
    // A program of the arch that is there wherever its cross compiler is:
    // it tells whether the kernel can start the arch's programs by itself.
    probe: 'lib/ld-linux-aarch64.so.1',
  },
};

function archOf(name) {
  const arch = ARCHS[name];
  if (!arch) throw new Error(`unknown Linux arch ${name}; known: ${Object.keys(ARCHS).join(', ')}`);
  return arch;
}

// The platform tag of the arch's prebuilt files (prebuilds/<tag>/).
function tag(name) {
  archOf(name);
  return platformTagOf('linux', name);
}

// Whether the arch's programs run here without qemu.
function isNative(name) {
  return !archOf(name).qemu;
}

// node-gyp's options and environment for a build for the arch.
function gyp(name) {
  const { triplet } = archOf(name);
  if (!triplet) return { args: [], env: {} };
  return {
    args: [`--arch=${name}`],
    env: { CC: `${triplet}-gcc`, CXX: `${triplet}-g++`, LINK: `${triplet}-g++`, AR: `${triplet}-ar` },
  };
}

// CMake's options for a build for the arch.
function cmake(name) {
  const { toolchain } = archOf(name);
  return toolchain ? [`-DCMAKE_TOOLCHAIN_FILE=${path.join(root, toolchain)}`] : [];
}

// ENV with what the arch's programs need: qemu, started by binfmt_misc for
// a program that another one starts, finds the arch's C library by
// QEMU_LD_PREFIX.
function env(name, base = process.env) {
  const { sysroot } = archOf(name);
  return sysroot ? Object.assign({}, base, { QEMU_LD_PREFIX: sysroot }) : base;
}

// The arch's qemu as a full path (found on this process's PATH), so that it
// runs whatever PATH a test gives the program; null when it is missing.
const qemuFiles = new Map();
function qemuFile(name) {
  const { qemu } = archOf(name);
  if (!qemuFiles.has(name)) {
    const found = run('sh', ['-c', `command -v ${qemu}`], { output: 'capture' }).stdout.trim();
    qemuFiles.set(name, found || null);
  }
  return qemuFiles.get(name);
}

// [file, args] that run the arch's program FILE here: through qemu for a
// foreign arch, so that it starts without binfmt_misc.
function command(name, file, args = []) {
  const { qemu, sysroot } = archOf(name);
  return qemu ? [qemuFile(name) || qemu, ['-L', sysroot, file, ...args]] : [file, args];
}

// null when the arch's programs can start one another here, else why not
// and what to do. The kernel is asked by starting the arch's probe program
// directly, whatever name its binfmt_misc entry has.
const spawnProblems = new Map();
function spawnProblem(name) {
  const { qemu, sysroot, probe } = archOf(name);
  if (!qemu) return null;
  if (!spawnProblems.has(name)) {
    let problem = null;
    if (!qemuFile(name) || !fs.existsSync(path.join(sysroot, probe))) {
      problem = `${qemu} or ${sysroot} is missing (Debian: qemu-user, g++-${archOf(name).triplet}; see .ci/run)`;
    } else {
      const r = run(path.join(sysroot, probe), ['--version'], { env: env(name), output: 'capture' });
      if (!r.ok) {
        problem = `the kernel does not start ${name} programs by itself (${probe}: ${r.why}), so one cannot start another ` +
          `(binfmt_misc has no ${qemu} handler). As root: mount -t binfmt_misc binfmt_misc ` +
          '/proc/sys/fs/binfmt_misc (unless it is mounted), then update-binfmts --import ' +
          `${qemu} (Debian's qemu-user-binfmt and binfmt-support); .ci/run does both`;
      }
    }
    spawnProblems.set(name, problem);
  }
  return spawnProblems.get(name);
}

// qemu-user now and then crashes an emulated Node as it exits (a race among
// V8's threads in the emulator: "qemu: uncaught target signal 11"), where
// the same program then runs through. RUN_ONCE gives a result of
// scripts/run.js; a foreign arch's run that ended so is run once more, and
// NOTE told why. A program that really crashes crashes twice.
function runRetryingEmulatorCrash(name, runOnce, note) {
  const first = runOnce();
  if (isNative(name) || first.signal !== 'SIGSEGV' || !/qemu: uncaught target signal 11/.test(first.stderr)) return first;
  note(`qemu crashed the ${name} program (signal 11); running it once more`);
  return runOnce();
}

module.exports = { ARCHS, tag, isNative, gyp, cmake, env, command, spawnProblem, runRetryingEmulatorCrash };
