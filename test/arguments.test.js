'use strict';
// Argument errors across the package: Node's codes, worded one way.
const test = require('node:test');
const assert = require('node:assert');
const torv = require('..');

const WORDING = {
  ERR_INVALID_ARG_TYPE: /^The "[\w.[\]]+" (argument|property) must be .+\. Received .+$/,
  ERR_INVALID_ARG_VALUE: /^The (argument|property) '[\w.[\]]+' .+\. Received .+$/,
  ERR_OUT_OF_RANGE: /^The value of "[\w.[\]]+" is out of range\. It must be .+\. Received .+$/,
  ERR_UNKNOWN_SIGNAL: /^Unknown signal: .+$/,
};

test('argument errors carry Node\'s codes, in Node\'s wording, in every function', async () => {
  const timed = Object.defineProperty([], 'readAt', { value: 1 });
  // [call, code, the argument named]
  const cases = [
    [() => torv.processTable(5), 'ERR_INVALID_ARG_TYPE', 'options'],
    [() => torv.processTable({ fields: 'exe' }), 'ERR_INVALID_ARG_TYPE', 'options.fields'],
    [() => torv.processTable({ fields: [1] }), 'ERR_INVALID_ARG_TYPE', 'options.fields[0]'],
    [() => torv.processTable({ fields: ['exe', 'cpu'] }), 'ERR_INVALID_ARG_VALUE', 'options.fields[1]'],
    [() => torv.processTableAsync('exe'), 'ERR_INVALID_ARG_TYPE', 'options'],
    [() => torv.processInfo('1'), 'ERR_INVALID_ARG_TYPE', 'pid'],
    [() => torv.processInfo(NaN), 'ERR_INVALID_ARG_TYPE', 'pid'],
    [() => torv.parentOf(undefined, []), 'ERR_INVALID_ARG_TYPE', 'pid'],
    [() => torv.childrenOf(1, 'list'), 'ERR_INVALID_ARG_TYPE', 'list'],
    [() => torv.descendantsOf(1, { length: -1 }), 'ERR_OUT_OF_RANGE', 'list.length'],
    [() => torv.ancestorsOf(1, [{ pid: 1 }]), 'ERR_INVALID_ARG_TYPE', 'list[0]'],
    [() => torv.cpuPercent({}, timed), 'ERR_INVALID_ARG_TYPE', 'before'],
    [() => torv.cpuPercent(timed, timed), 'ERR_OUT_OF_RANGE', 'after.readAt'],
    [() => torv.killTree(Infinity), 'ERR_INVALID_ARG_TYPE', 'pid'],
    [() => torv.killTree(0x7fffffff, 'SIGFOO'), 'ERR_UNKNOWN_SIGNAL', null],
    [() => torv.killTree(0x7fffffff, 'SIGTERM', { timeout: -5 }), 'ERR_OUT_OF_RANGE', 'options.timeout'],
    [() => torv.waitForExit({ pid: 1, startTime: 'x' }), 'ERR_INVALID_ARG_TYPE', 'target.startTime'],
    [() => torv.waitForExit(1, { signal: {} }), 'ERR_INVALID_ARG_TYPE', 'options.signal'],
    [() => torv.watchProcesses({ fields: 'exe' }), 'ERR_INVALID_ARG_TYPE', 'options.fields'],
    [() => torv.watchProcesses({ interval: -1 }), 'ERR_OUT_OF_RANGE', 'options.interval'],
    [() => torv.socketTable({ port: 70000 }), 'ERR_OUT_OF_RANGE', 'options.port'],
    [() => torv.socketTable({ protocol: 'sctp' }), 'ERR_INVALID_ARG_VALUE', 'options.protocol'],
    [() => torv.socketTable({ ports: 1 }), 'ERR_INVALID_ARG_VALUE', 'options'],
  ];
  for (const [call, code, name] of cases) {
    let error;
    try {
      await call();
    } catch (err) {
      error = err;
    }
    assert.ok(error, `${call} threw nothing`);
    assert.strictEqual(error.code, code, `${call}: ${error.message}`);
    assert.strictEqual(error.name, code === 'ERR_OUT_OF_RANGE' ? 'RangeError' : 'TypeError', String(call));
    assert.match(error.message, WORDING[code], String(call));
    if (name !== null) assert.ok(error.message.includes(`"${name}"`) || error.message.includes(`'${name}'`), error.message);
  }
});
