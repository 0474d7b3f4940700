// Times Node's WHATWG URL parser (new URL()) over the benchmark corpus: 5 warm-up passes, then
// the median of 20 timed passes, in milliseconds.
'use strict';
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n').filter((l) => l.length > 0);
let keep = null;
function pass() {
  const start = process.hrtime.bigint();
  for (const line of lines) keep = new URL(line);
  return Number(process.hrtime.bigint() - start) / 1e6;
}
for (let i = 0; i < 5; i++) pass();
const times = [];
for (let i = 0; i < 20; i++) times.push(pass());
times.sort((a, b) => a - b);
if (keep === null) process.exit(1);
console.log(((times[9] + times[10]) / 2).toFixed(3));
