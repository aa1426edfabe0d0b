'use strict';
// Which C library the running Node uses on Linux. The prebuilt Linux files
// are built against glibc and do not load under musl (Alpine). It is read
// from the program interpreter that the Node executable names in its ELF
// headers (/lib64/ld-linux-x86-64.so.2, /lib/ld-musl-x86_64.so.1), which
// every Node has, Node 7's too, without starting a program. Plain ES5: the
// loader runs it in every supported Node.
var fs = require('fs');

var PT_INTERP = 3;

function readAt(fd, position, length) {
  var buffer = Buffer.alloc(length);
  var n = fs.readSync(fd, buffer, 0, length, position);
  return buffer.slice(0, n);
}

function uint64(buffer, offset) {
  return buffer.readUInt32LE(offset) + buffer.readUInt32LE(offset + 4) * 0x100000000;
}

// The program interpreter named in the little-endian ELF file FILE, or null
// when there is none (a static program) or FILE is no such file.
function interpreterOf(file) {
  var fd;
  try {
    fd = fs.openSync(file, 'r');
    var header = readAt(fd, 0, 64);
    if (header.length < 52 || header.toString('latin1', 0, 4) !== '\x7fELF' || header[5] !== 1) return null;
    var is64 = header[4] === 2;
    var tableOffset = is64 ? uint64(header, 32) : header.readUInt32LE(28);
    var entrySize = header.readUInt16LE(is64 ? 54 : 42);
    var count = header.readUInt16LE(is64 ? 56 : 44);
    var table = readAt(fd, tableOffset, entrySize * count);
    for (var i = 0; i < count && (i + 1) * entrySize <= table.length; i++) {
      var entry = i * entrySize;
      if (table.readUInt32LE(entry) !== PT_INTERP) continue;
      var offset = is64 ? uint64(table, entry + 8) : table.readUInt32LE(entry + 4);
      var size = is64 ? uint64(table, entry + 32) : table.readUInt32LE(entry + 16);
      return readAt(fd, offset, size).toString('latin1').replace(/\0[\s\S]*$/, '');
    }
    return null;
  } catch (err) {
    return null;
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// 'musl' or 'glibc' by the interpreter of the program FILE (the running Node
// unless given), else null.
function family(file) {
  var interpreter = interpreterOf(file || process.execPath);
  if (interpreter === null) return null;
  if (/\/ld-musl-/.test(interpreter)) return 'musl';
  return /\/ld-linux/.test(interpreter) ? 'glibc' : null;
}

module.exports = { interpreterOf: interpreterOf, family: family };
