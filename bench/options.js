'use strict';
// The command line of bench/run.js.

function parseOptions(argv) {
  const o = { quick: false, sizes: null, plot: true };
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--quick') o.quick = true;
    else if (argv[i] === '--no-plot') o.plot = false;
    else if (argv[i] === '--replot') o.replot = true;
    else if (argv[i] === '--sizes') o.sizes = argv[++i].split(',').map(Number);
    else throw new Error('unknown option ' + argv[i]);
  }
  if (!o.sizes) o.sizes = o.quick ? [0, 50] : [0, 500, 2000, 8000];
  return o;
}

module.exports = { parseOptions };
