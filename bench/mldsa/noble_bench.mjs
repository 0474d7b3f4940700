// Times @noble/post-quantum's ML-DSA the way mldsa_bench times ours: per parameter set, key
// generation over distinct seeds, hedged signing from the expanded key and from the seed (key
// generation then signing, as an assertion over a stored seed does), and verification, each
// over <count> distinct 69-byte messages; prints the medians in microseconds as JSON.
//   node noble_bench.mjs <node_modules dir> <count>
import { randomBytes } from 'node:crypto';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, countText] = process.argv.slice(2);
const count = Number(countText);
const noble = await import(pathToFileURL(join(modules, '@noble/post-quantum/ml-dsa.js')).href);

function median(run) {
  for (let i = 0; i < Math.min(50, count); i++) run(i);  // let the JIT settle
  const times = [];
  for (let i = 0; i < count; i++) {
    const start = process.hrtime.bigint();
    run(i);
    times.push(Number(process.hrtime.bigint() - start) / 1000);
  }
  times.sort((a, b) => a - b);
  return count % 2 ? times[(count - 1) / 2] : (times[count / 2 - 1] + times[count / 2]) / 2;
}

const results = {};
for (const [name, dsa] of [['44', noble.ml_dsa44], ['65', noble.ml_dsa65], ['87', noble.ml_dsa87]]) {
  const seeds = Array.from({ length: count }, () => new Uint8Array(randomBytes(32)));
  const messages = Array.from({ length: count }, () => new Uint8Array(randomBytes(69)));
  const keys = dsa.keygen(new Uint8Array(randomBytes(32)));
  const signatures = messages.map((m) => dsa.sign(m, keys.secretKey));
  results[name] = {
    keygen: median((i) => dsa.keygen(seeds[i])),
    sign: median((i) => dsa.sign(messages[i], keys.secretKey)),
    sign_from_seed: median((i) => dsa.sign(messages[i], dsa.keygen(seeds[i]).secretKey)),
    verify: median((i) => {
      if (!dsa.verify(signatures[i], messages[i], keys.publicKey)) throw new Error('noble refused its own signature');
    }),
  };
}
process.stdout.write(JSON.stringify(results));
