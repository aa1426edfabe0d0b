'use strict';
// The one report form of the check runners outside `node --test` (the
// portable check, the Windows checks and the programs they run under Wine,
// the host matrix): a line per check, "ok - NAME" or "not ok - NAME" with its
// detail indented below, and the closing line "N passed, N failed".
// Plain ES5: Node 7 runs the portable check.

var CHECK_LINE = /^(ok|not ok) - (.*)$/;
var SUMMARY_LINE = /^(\d+) passed, (\d+) failed$/m;

function Reporter(write) {
  this.passed = 0;
  this.failed = 0;
  this.write = write || function (line) { process.stdout.write(line + '\n'); };
}

// Records one check; returns `ok`.
Reporter.prototype.check = function (name, ok, detail) {
  if (ok) {
    this.passed++;
    this.write('ok - ' + name);
  } else {
    this.failed++;
    this.write('not ok - ' + name);
    if (detail !== undefined) {
      var text = typeof detail === 'string' ? detail : JSON.stringify(detail);
      this.write(String(text).slice(0, 2000).replace(/^/gm, '    '));
    }
  }
  return !!ok;
};

// Runs fn as one check: passed unless it throws (an assert, for example).
Reporter.prototype.run = function (name, fn) {
  try {
    fn();
  } catch (err) {
    return this.check(name, false, String(err && err.stack || err));
  }
  return this.check(name, true);
};

// Takes over the checks of another program's report, each named with
// `prefix`. False when the text holds no check or ends without its summary.
Reporter.prototype.relay = function (prefix, text) {
  var checks = parseChecks(text);
  for (var i = 0; i < checks.length; i++) this.check(prefix + checks[i].name, checks[i].ok, checks[i].detail);
  return checks.length > 0 && parseSummary(text) !== null;
};

// The closing line, also of runs that add up other runners' counts.
function summaryLine(passed, failed) {
  return passed + ' passed, ' + failed + ' failed';
}

Reporter.prototype.summary = function () {
  return summaryLine(this.passed, this.failed);
};

// Writes the closing line; returns the exit status for it.
Reporter.prototype.end = function () {
  this.write(this.summary());
  return this.failed === 0 ? 0 : 1;
};

// The checks of a report: [{ name, ok, detail }]. CR LF or LF.
function parseChecks(text) {
  var checks = [];
  var lines = text.split(/\r?\n/);
  for (var i = 0; i < lines.length; i++) {
    var m = CHECK_LINE.exec(lines[i]);
    if (m) {
      checks.push({ name: m[2], ok: m[1] === 'ok', detail: undefined });
    } else if (/^ {4}/.test(lines[i]) && checks.length > 0) {
      var last = checks[checks.length - 1];
      last.detail = (last.detail === undefined ? '' : last.detail + '\n') + lines[i].slice(4);
    }
  }
  return checks;
}

// { passed, failed } of a report's closing line, or null.
function parseSummary(text) {
  var m = SUMMARY_LINE.exec(text);
  return m ? { passed: Number(m[1]), failed: Number(m[2]) } : null;
}

module.exports = { Reporter: Reporter, parseChecks: parseChecks, parseSummary: parseSummary, summaryLine: summaryLine };
