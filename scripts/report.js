'use strict';
// proclist's report read back into its entries: a block per process, or the
// one warning line. Line ends are LF, or CR LF on Windows (whoever starts
// proclist there, a file or a pipe receives UTF-8 with CR LF). Plain ES5:
// Node 7 loads it.

function blockPattern(eol) {
  var rule = new Array(54).join('=');
  var dashes = new Array(56).join('-');
  return new RegExp([
    '', '', rule,
    'PROCESS NAME:  ([^\\r\\n]*)', dashes,
    '  Process ID        = 0x([0-9A-F]{8})',
    '  Parent process ID = 0x([0-9A-F]{8})'
  ].join(eol), 'y');
}

var WARNING = /^\r?\n {2}WARNING: ([^\r\n]*) failed with error (-?\d+) \(([^\r\n]*)\)$/;

// { entries: [{ name, pid, parentPid }], warning: { what, code, text } or
// null, error: null or where and why the text is not a report }.
function parseReport(text) {
  var result = { entries: [], warning: null, error: null };
  var w = WARNING.exec(text);
  if (w) {
    result.warning = { what: w[1], code: Number(w[2]), text: w[3] };
    return result;
  }
  var block = blockPattern(text.slice(0, 2) === '\r\n' ? '\r\n' : '\n');
  var at = 0;
  do {
    block.lastIndex = at;
    var m = block.exec(text);
    if (!m) {
      result.error = 'malformed report at byte ' + at + ' of ' + text.length + ': ' +
        JSON.stringify(text.slice(at, at + 160));
      return result;
    }
    result.entries.push({ name: m[1], pid: parseInt(m[2], 16), parentPid: parseInt(m[3], 16) });
    at = block.lastIndex;
  } while (at < text.length);
  return result;
}

module.exports = { parseReport: parseReport };
