'use strict';
// Compiled by `npm run lint` (tsc, tsconfig.json), never run: the package's
// JavaScript must give what index.d.ts declares.
/** @type {typeof import('../../index')} */
const api = require('../../lib/index');

module.exports = api;
