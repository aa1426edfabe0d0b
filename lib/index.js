'use strict';
// The package: the native module's two functions, the process-tree helpers and
// the snapshot off the main thread. Plain ES5: Node 7 loads it.
var native = require('./native');
var tree = require('./tree');
var async = require('./async');

// Each export assigned on its own, in the form that Node's ES module loader
// reads from CommonJS, so that `import { CreateAffinityMask } from
// 'torv_native'` finds them. The native module's order comes first.
exports.CreateAffinityMask = native.CreateAffinityMask;
exports.GetProcessListSnapshot = native.GetProcessListSnapshot;
exports.GetProcessListSnapshotAsync = async.GetProcessListSnapshotAsync;
exports.parentOf = tree.parentOf;
exports.childrenOf = tree.childrenOf;
exports.descendantsOf = tree.descendantsOf;
exports.ancestorsOf = tree.ancestorsOf;
