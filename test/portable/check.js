'use strict';
// The add-on's behaviour checks for every supported host, down to Node 7:
// plain assert and ES5 (no test runner, no BigInt literal). `npm run
// test:hosts` runs it in each host, in a copy of the package that holds its
// prebuilt files alone, as an install from the tarball does; the node:test
// suite beside it goes deeper where the host has a runner.
//
//   node test/portable/check.js [--prebuilt]
//
// --prebuilt: the native files loaded must be the package's prebuilt ones
// (prebuilds/<platform>-<arch>/).
var assert = require('assert');
var childProcess = require('child_process');
var fs = require('fs');
var path = require('path');
var Reporter = require('../tools/reporter').Reporter;
var locate = require('../../lib/locate');
var load = require('../../lib/load');
var argumentTable = require('../fixtures/argument-cases');
var failingTreeCases = require('../fixtures/tree-cases').failingTreeCases;
var contract = require('../fixtures/snapshot-contract');
// [index, count, the lines written: index, count, mask (twice)]; the mask is
// also the returned string.
var CASES = require('../fixtures/affinity-cases');

var root = path.join(__dirname, '..', '..');
var affinityChild = path.join(root, 'test', 'fixtures', 'mask-table-child.js');
var prebuiltOnly = process.argv.indexOf('--prebuilt') >= 0;

var reporter = new Reporter();
function check(name, fn) {
  return reporter.run(name, fn);
}

// The entry must pick this host's build; any load error fails the whole run.
var native = require(root);

// The native module behind the package's exports, found in require.cache by
// the functions that the package passes on.
function loadedNative() {
  var keys = Object.keys(require.cache);
  for (var i = 0; i < keys.length; i++) {
    var m = require.cache[keys[i]];
    if (/\.node$/.test(keys[i]) && m.exports.CreateAffinityMask === native.CreateAffinityMask) {
      return { file: keys[i], exports: m.exports };
    }
  }
  throw new Error('the loaded build is not in require.cache');
}

// A file of the package as its tarball lists it.
function shown(file) {
  return path.relative(root, file).split(path.sep).join('/');
}

console.log('# node ' + process.version + ', add-on interface version ' + process.versions.modules + ', Node-API ' +
  (process.versions.napi || 'none') + ', loaded ' + shown(loadedNative().file));

var tablePrebuilt = locate.prebuiltPath(locate.platformTag, locate.names.napi);
// The add-on serves a host without Node-API 8 (Node 7); the Node-API module
// every other.
var addonPrebuilt = locate.prebuiltPath(locate.platformTag, locate.names.addon(locate.abi));
var servedByAddon = !load.hasNodeApi();

if (prebuiltOnly) {
  var expectedPrebuilt = servedByAddon ? addonPrebuilt : tablePrebuilt;
  check('the two functions come from the package\'s prebuilt ' + expectedPrebuilt, function () {
    assert.strictEqual(shown(loadedNative().file), expectedPrebuilt);
  });
}

check('the module exports the two functions, CreateAffinityMask first, as plain data properties; ' +
  'the package passes them on', function () {
  var own = loadedNative().exports;
  var names = Object.keys(own);
  // The Node-API module has the package's internals after them.
  assert.deepStrictEqual(own.tableSlice ? names.slice(0, 2) : names, ['CreateAffinityMask', 'GetProcessListSnapshot']);
  names.slice(0, 2).forEach(function (name) {
    var d = Object.getOwnPropertyDescriptor(own, name);
    assert.strictEqual(typeof d.value, 'function', name);
    assert.ok(d.writable && d.enumerable && d.configurable, name);
    assert.strictEqual(native[name], own[name], name);
  });
});

// This process's parent: Node 7 has no process.ppid.
function ownParent() {
  if (process.ppid !== undefined) return process.ppid;
  var m = /^PPid:\s*(\d+)$/m.exec(fs.readFileSync('/proc/' + process.pid + '/status', 'utf8'));
  return Number(m[1]);
}

check('the snapshot is an even array of uint32 numbers, no pid twice, arguments ignored', function () {
  [[], [1], ['x'], [{}]].forEach(function (args) {
    var list = native.GetProcessListSnapshot.apply(null, args);
    assert.strictEqual(contract.snapshotProblem(list), null, JSON.stringify(args));
    assert.ok(list.length >= 2, 'length ' + list.length);
  });
});

check('own pid stands with its parent pid; a child stands with this pid', function () {
  var child = childProcess.spawn('sleep', ['30'], { stdio: 'ignore' });
  try {
    assert.ok(child.pid > 0, 'sleep did not start');
    var list = native.GetProcessListSnapshot();
    assert.strictEqual(contract.entryProblem(list, process.pid, ownParent()), null);
    assert.strictEqual(contract.entryProblem(list, child.pid, process.pid), null);
  } finally {
    child.kill('SIGKILL');
  }
});

// Both endings: every line must reach the pipe whether the script runs to its
// end or calls process.exit().
['return', 'exit'].forEach(function (ending) {
  check('mask table: four lines each on a piped stdout and the returned strings (' + ending + ')', function () {
    var input = JSON.stringify(CASES.map(function (c) { return [c[0], c[1]]; }));
    var r = childProcess.spawnSync(process.execPath, [affinityChild, input, ending], { encoding: 'utf8' });
    assert.strictEqual(r.status, 0, r.stderr);
    var expected = CASES.map(function (c) {
      return c[2][0] + '\n' + c[2][1] + '\n' + c[2][2] + '\n' + c[2][2] + '\n';
    }).join('');
    assert.strictEqual(r.stdout, expected);
    assert.deepStrictEqual(JSON.parse(r.stderr), CASES.map(function (c) { return c[2][2]; }));
  });
});

check('argument cases: undefined without converting, or the exception after both conversions', function () {
  var table = argumentTable.argumentCases();
  table.cases.forEach(function (c) {
    assert.strictEqual(argumentTable.runCase(native.CreateAffinityMask, c, table.ran), null, c.what);
  });
});

check('no argument case writes a line', function () {
  var script = 'var m = require(' + JSON.stringify(root) + ');' +
    'var t = require(' + JSON.stringify(require.resolve('../fixtures/argument-cases')) + ');' +
    'var table = t.argumentCases();' +
    'table.cases.forEach(function (c) { t.runCase(m.CreateAffinityMask, c, table.ran); });';
  var r = childProcess.spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.strictEqual(r.stdout, '');
});

check('tree helpers: a list with a cycle, a missing parent, pid 0 and a pid listed twice; the explorer table', function () {
  assert.deepStrictEqual(failingTreeCases(native), []);
});

check('tree helpers on the live table: this process and a child', function () {
  var child = childProcess.spawn('sleep', ['30'], { stdio: 'ignore' });
  try {
    var list = native.GetProcessListSnapshot();
    assert.strictEqual(native.parentOf(process.pid, list), ownParent());
    // Earlier checks' children may linger as zombies until they are reaped.
    assert.ok(native.childrenOf(process.pid, list).indexOf(child.pid) >= 0);
    assert.ok(native.descendantsOf(process.pid, list).indexOf(child.pid) >= 0);
    assert.strictEqual(native.ancestorsOf(child.pid, list)[1], ownParent());
  } finally {
    child.kill('SIGKILL');
  }
});

// The Node-API module needs Node-API 8: Node 7 has none.
var hasNodeApi = load.hasNodeApi();

// The Node-API module's file in require.cache, relative to the
// package, or null.
function loadedTable() {
  var keys = Object.keys(require.cache);
  for (var i = 0; i < keys.length; i++) {
    if (/\.node$/.test(keys[i]) && typeof require.cache[keys[i]].exports.tableSlice === 'function') {
      return shown(keys[i]);
    }
  }
  return null;
}

function thrown(fn) {
  try {
    fn();
  } catch (err) {
    return err;
  }
  return null;
}

// Resolves once `ready()` holds, polled every 10 ms; rejects after 10 s.
function waitFor(what, ready) {
  var deadline = Date.now() + 10000;
  return new Promise(function (resolve, reject) {
    (function poll() {
      if (ready()) return resolve();
      if (Date.now() > deadline) return reject(new Error('timed out waiting for ' + what));
      setTimeout(poll, 10);
    })();
  });
}

// Whether PID has ended: gone, or a zombie that its reaper has yet to take.
function ended(pid) {
  var stat;
  try {
    stat = fs.readFileSync('/proc/' + pid + '/stat', 'utf8');
  } catch (err) {
    return true;
  }
  return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) === 'Z';
}

function withoutNodeApi(err) {
  assert.strictEqual(err && err.code, 'TORV_NO_NODE_API', String(err && err.stack));
  assert.ok(new RegExp('Node-API version ' + load.NODE_API_VERSION + '\\b').test(err.message) &&
    err.message.indexOf(process.version) >= 0, err.message);
}

// processTableAsync and killTree reject with TORV_NO_NODE_API.
function rejectedWithoutNodeApi() {
  var calls = [native.processTableAsync(), native.killTree(process.pid)];
  return Promise.all(calls.map(function (promise) {
    return promise.then(function () { return null; }, function (err) { return err; });
  })).then(function (errors) {
    check('without Node-API processTableAsync and killTree reject with TORV_NO_NODE_API, naming the version and ' +
      'this Node', function () { errors.forEach(withoutNodeApi); });
  });
}

if (!hasNodeApi) {
  check('without Node-API processTable throws TORV_NO_NODE_API, naming the version and this Node', function () {
    withoutNodeApi(thrown(native.processTable));
  });
  check('without Node-API no Node-API module is loaded, and the helpers without a list read the pairs',
    function () {
    assert.ok(native.childrenOf(ownParent()).indexOf(process.pid) >= 0);
    assert.strictEqual(loadedTable(), null);
  });
}

// Where the module loads: the table on both paths, the helpers on it, and
// killTree on a child that starts a child of its own.
function tableChecks() {
  var child = null;
  var self = null;
  return Promise.resolve().then(function () {
    check('processTable lists this process with its parent, a start time and its name', function () {
      self = native.processTable().filter(function (p) { return p.pid === process.pid; })[0];
      assert.ok(self, 'listed');
      assert.strictEqual(self.ppid, ownParent());
      assert.ok(self.startTime > 1e12 && self.startTime <= Date.now(), String(self.startTime));
      assert.strictEqual(self.name, fs.readFileSync('/proc/self/comm', 'utf8').replace(/\n$/, ''));
    });
    console.log('# Node-API module: loaded ' + loadedTable());
    if (prebuiltOnly) {
      check('the Node-API module is the package\'s prebuilt ' + tablePrebuilt, function () {
        assert.strictEqual(loadedTable(), tablePrebuilt);
      });
    }
    return native.processTableAsync();
  }).then(function (table) {
    check('processTableAsync lists this process as processTable does', function () {
      assert.deepStrictEqual(table.filter(function (p) { return p.pid === process.pid; }), [self]);
    });
    child = childProcess.spawn('sh', ['-c', 'sleep 30 & exec sleep 30'], { stdio: 'ignore' });
    return waitFor('the child\'s child', function () {
      return native.childrenOf(child.pid, native.processTable()).length > 0;
    });
  }).then(function () {
    var table = native.processTable();
    var grandchild = native.childrenOf(child.pid, table)[0];
    check('tree helpers on a table: this process, a child and its child', function () {
      assert.strictEqual(native.parentOf(child.pid, table), process.pid);
      assert.ok(native.childrenOf(process.pid, table).indexOf(child.pid) >= 0);
      assert.deepStrictEqual(native.descendantsOf(child.pid, table), [grandchild]);
      assert.deepStrictEqual(native.ancestorsOf(grandchild, table).slice(0, 3), [child.pid, process.pid, ownParent()]);
      // Without a list they read a fresh table.
      assert.deepStrictEqual(native.descendantsOf(child.pid), [grandchild]);
    });
    var exited = new Promise(function (resolve) {
      child.once('exit', function (code, signal) { resolve(signal); });
    });
    return native.killTree(child.pid).then(function (signalled) {
      return exited.then(function (signal) {
        return waitFor('the child\'s child to end', function () { return ended(grandchild); }).then(function () {
          check('killTree signals the child\'s child, then the child, and both end', function () {
            assert.deepStrictEqual(signalled, [grandchild, child.pid]);
            assert.strictEqual(signal, 'SIGTERM');
          });
        });
      });
    });
  }).catch(function (err) {
    reporter.check('the process table checks ran to their end', false, String(err && err.stack));
    if (child !== null) child.kill('SIGKILL');
  });
}

// Hosts without Node-API resolve it at once, with a synchronous snapshot.
(hasNodeApi ? tableChecks() : rejectedWithoutNodeApi()).then(function () {
  return native.GetProcessListSnapshotAsync();
}).then(function (list) {
  check('GetProcessListSnapshotAsync resolves with a snapshot that lists this process', function () {
    assert.strictEqual(contract.ownSnapshotProblem(list, ownParent()), null);
  });
}, function (err) {
  reporter.check('GetProcessListSnapshotAsync resolves', false, String(err && err.stack));
}).then(function () {
  process.exitCode = reporter.end();
});
