'use strict';
// The ad-hoc signature check of the macOS files (tools/macos/build.js) on a
// signature made here: a file of two pages and its code directory. The
// check must pass it as it is and catch each fault an arm64 Mac would refuse.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const { signatureProblems } = require('../tools/macos/build');

const PAGE = 4096;
const HASHES_AT = 48;

// The file's bytes with a signature blob after `codeLength` bytes of code,
// and where that blob starts.
function signedFile(codeLength, { flags = 0x2, hashType = 2 } = {}) {
  const code = crypto.randomBytes(codeLength);
  const slots = Math.ceil(codeLength / PAGE);
  const cd = Buffer.alloc(HASHES_AT + 32 * slots);
  cd.writeUInt32BE(0xfade0c02, 0);
  cd.writeUInt32BE(cd.length, 4);
  cd.writeUInt32BE(flags, 12);
  cd.writeUInt32BE(HASHES_AT, 16);
  cd.writeUInt32BE(slots, 28);
  cd.writeUInt32BE(codeLength, 32);
  cd.writeUInt8(32, 36);
  cd.writeUInt8(hashType, 37);
  cd.writeUInt8(Math.log2(PAGE), 39);
  for (let i = 0; i < slots; i++) {
    crypto.createHash('sha256').update(code.subarray(i * PAGE, Math.min((i + 1) * PAGE, codeLength)))
      .digest().copy(cd, HASHES_AT + 32 * i);
  }
  const superBlob = Buffer.alloc(20);
  superBlob.writeUInt32BE(0xfade0cc0, 0);
  superBlob.writeUInt32BE(superBlob.length + cd.length, 4);
  superBlob.writeUInt32BE(1, 8);
  superBlob.writeUInt32BE(0, 12);  // the code directory's slot
  superBlob.writeUInt32BE(superBlob.length, 16);
  const blob = Buffer.concat([superBlob, cd]);
  return { bytes: Buffer.concat([code, blob]), dataoff: codeLength, datasize: blob.length };
}

test('the ad-hoc signature check passes a good signature and names each fault', () => {
  const good = signedFile(PAGE + 100);
  assert.deepStrictEqual(signatureProblems(good.bytes, good.dataoff, good.datasize), []);

  const changed = signedFile(PAGE + 100);
  changed.bytes[PAGE + 5] ^= 1;
  assert.deepStrictEqual(signatureProblems(changed.bytes, changed.dataoff, changed.datasize),
    ["page 1's hash does not match"]);

  const notAdHoc = signedFile(PAGE, { flags: 0 });
  assert.deepStrictEqual(signatureProblems(notAdHoc.bytes, notAdHoc.dataoff, notAdHoc.datasize),
    ['the signature is not ad hoc']);

  const sha1 = signedFile(PAGE, { hashType: 1 });
  assert.match(signatureProblems(sha1.bytes, sha1.dataoff, sha1.datasize).join(), /not SHA-256/);

  // Code added after signing, before the signature: not covered.
  const grown = signedFile(PAGE);
  const bytes = Buffer.concat([grown.bytes.subarray(0, PAGE), Buffer.alloc(16), grown.bytes.subarray(PAGE)]);
  assert.match(signatureProblems(bytes, PAGE + 16, grown.datasize).join(), /covers 4096 bytes, not the 4112/);
});
