'use strict';
// The command line of bench/run.js.
const { parseArgs } = require('util');

const USAGE = 'usage: node bench/run.js [--quick] [--sizes 0,500,2000,8000] [--no-plot]\n' +
  '       node bench/run.js --replot';

class UsageError extends Error {}

function parseOptions(argv) {
  let values;
  try {
    ({ values } = parseArgs({
      args: argv,
      options: {
        quick: { type: 'boolean', default: false },
        sizes: { type: 'string' },
        'no-plot': { type: 'boolean', default: false },
        replot: { type: 'boolean', default: false }
      }
    }));
  } catch (err) {
    // parseArgs's own text for an unknown option suggests `--`, which means
    // nothing here.
    const unknown = /^Unknown option '([^']*)'/.exec(err.message);
    throw new UsageError(unknown ? 'unknown option ' + unknown[1] : err.message);
  }
  let sizes;
  if (values.sizes !== undefined) {
    sizes = values.sizes.split(',').map(Number);
    if (!sizes.every(Number.isInteger)) {
      throw new UsageError('--sizes takes counts of extra processes separated by commas, not ' +
        JSON.stringify(values.sizes));
    }
  } else {
    sizes = values.quick ? [0, 50] : [0, 500, 2000, 8000];
  }
  return { quick: values.quick, sizes, plot: !values['no-plot'], replot: values.replot };
}

module.exports = { parseOptions, UsageError, USAGE };
