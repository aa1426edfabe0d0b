'use strict';
// The README's plot: median time per snapshot against the table's size,
// drawn by gnuplot from bench/out/snapshot.dat into an SVG.
const childProcess = require('child_process');
const fs = require('fs');
const path = require('path');
const { out } = require('./common');

function plot(results, svg) {
  // One line per size: table size, then each contender's median in ms.
  const dat = path.join(out, 'snapshot.dat');
  const rows = ['# table addon floor jsProc ps pidtree psList proclist psNames processTable'];
  results.sizes.forEach((s) => {
    const n = s.snapshot;
    rows.push([s.table, n.addon, n.floor, n.jsProc, n.ps, n.pidtree, n.psList, s.commands.proclist, s.commands.ps, n.table]
      // NaN: gnuplot leaves the point out (results from before processTable).
      .map((v) => (typeof v === 'number' ? v : v ? (v.medianNs / 1e6).toFixed(4) : 'NaN')).join(' '));
  });
  fs.writeFileSync(dat, rows.join('\n') + '\n');
  const top = Math.max(...results.sizes.map((s) => Math.max(s.snapshot.psList.medianNs, s.commands.ps.medianNs) / 1e6));
  const m = results.machine;
  const script = [
    'set terminal svg size 860,560 dynamic noenhanced font "sans,12" background "white"',
    'set output ' + JSON.stringify(svg),
    'set title ' + JSON.stringify('Reading the process table: median time per snapshot (' + m.cores + ' cores, Linux ' + m.kernel + ')'),
    'set xlabel "processes in the table"',
    'set ylabel "milliseconds (log scale)"',
    'set logscale xy',
    'set grid',
    // An empty decade on top holds the key.
    'set key top left opaque box',
    'set yrange [*:' + Math.pow(10, Math.ceil(Math.log10(top) + 1.5)) + ']',
    'set xrange [50:20000]',
    'set format y "%g"',
    'plot ' + [
      '"' + dat + '" u 1:2 w lp lw 2 pt 7 lc rgb "#1b7837" t "GetProcessListSnapshot (add-on)"',
      '"" u 1:10 w lp lw 2 pt 4 lc rgb "#01665e" t "processTable (with start times and names)"',
      '"" u 1:3 w lp lw 1 pt 6 dt 2 lc rgb "#000000" t "floor: /proc walk in C++"',
      '"" u 1:4 w lp pt 5 lc rgb "#2166ac" t "JavaScript /proc reader"',
      '"" u 1:5 w lp pt 9 lc rgb "#b2182b" t "ps -e -o pid=,ppid= via child_process"',
      '"" u 1:6 w lp pt 11 lc rgb "#e08214" t "pidtree"',
      '"" u 1:7 w lp pt 13 lc rgb "#762a83" t "ps-list"',
      '"" u 1:8 w lp lw 2 pt 7 dt 3 lc rgb "#5aae61" t "proclist, whole process"',
      '"" u 1:9 w lp pt 9 dt 3 lc rgb "#d6604d" t "ps -e -o comm=,pid=,ppid=, whole process"'
    ].join(', ')
  ].join('\n');
  childProcess.execFileSync('gnuplot', [], { input: script });
  // The data file's path is not the reader's business.
  fs.writeFileSync(svg, fs.readFileSync(svg, 'utf8').split(out + '/').join(''));
  return svg;
}

module.exports = { plot };
