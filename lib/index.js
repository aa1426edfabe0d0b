'use strict';
// The package: the native module's two functions, the Node-API module's
// table, the process-tree helpers, killTree and the snapshot off the main
// thread, the socket table. Plain ES5: Node 7 loads it.
// Throws the loader's coded error where no native module loads.
var native = require('./load').functions().module;
var table = require('./table');
var tree = require('./tree');
var async = require('./async');
var kill = require('./kill');
var cpu = require('./cpu');
var wait = require('./wait');
var watch = require('./watch');
var sockets = require('./sockets');

// Each export assigned on its own, in the form that Node's ES module loader
// reads from CommonJS, so that `import { CreateAffinityMask } from
// 'torv_native'` finds them. The native module's order comes first.
exports.CreateAffinityMask = native.CreateAffinityMask;
exports.GetProcessListSnapshot = native.GetProcessListSnapshot;
exports.GetProcessListSnapshotAsync = async.GetProcessListSnapshotAsync;
exports.processTable = table.processTable;
exports.processTableAsync = table.processTableAsync;
exports.processInfo = table.processInfo;
exports.cpuPercent = cpu.cpuPercent;
exports.parentOf = tree.parentOf;
exports.childrenOf = tree.childrenOf;
exports.descendantsOf = tree.descendantsOf;
exports.ancestorsOf = tree.ancestorsOf;
exports.killTree = kill.killTree;
exports.waitForExit = wait.waitForExit;
exports.watchProcesses = watch.watchProcesses;
exports.socketTable = sockets.socketTable;
exports.socketTableAsync = sockets.socketTableAsync;
