'use strict';
// ESLint (flat config). Files that Node 7 loads (the package's runtime, its
// source build, the checks that run in every host and under Wine) are held
// to ECMAScript 5 syntax, with the ES2015 objects Node 7 has.
const js = require('@eslint/js');
const globals = require('globals');

const NODE7 = [
  'lib/**/*.js',
  'bin/proclist',
  'scripts/build.js',
  'scripts/report.js',
  'scripts/run.js',
  'test/portable/**/*.js',
  'test/tools/reporter.js',
  'test/fixtures/affinity-cases.js',
  'test/fixtures/argument-cases.js',
  'test/fixtures/tree-cases.js',
  'test/fixtures/snapshot-contract.js',
  'test/fixtures/mask-table-child.js',
  'test/windows/addon_check.js',
];

module.exports = [
  { ignores: ['node_modules/', 'build/', 'out/', 'prebuilds/', 'bench/out/'] },
  js.configs.recommended,
  {
    files: ['**/*.js', 'bin/proclist'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'commonjs',
      globals: globals.node,
    },
    rules: {
      'no-unused-vars': ['error', { caughtErrors: 'none' }],
    },
  },
  {
    files: NODE7,
    languageOptions: {
      ecmaVersion: 5,
      globals: {
        Map: 'readonly', Set: 'readonly', Promise: 'readonly', Symbol: 'readonly',
        Uint32Array: 'readonly', Int32Array: 'readonly', Float64Array: 'readonly',
      },
    },
  },
];
