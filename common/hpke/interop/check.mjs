// Checks our HPKE with an implementation nobody here wrote, @hpke/core 1.10.1 with
// @hpke/chacha20poly1305 1.8.1: DeriveKeyPair gives the same public keys, their open reads our
// seals (and refuses a changed AAD), and their seals are written out for our open.
//   node check.mjs <ours.json> <theirs.json>   (from a folder whose node_modules holds both)
// Prints one line per failed check and "N passed, N failed"; exits 1 when anything failed.
import { randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

import { Aes128Gcm, Aes256Gcm, CipherSuite, DhkemX25519HkdfSha256, HkdfSha256 } from '@hpke/core';
import { Chacha20Poly1305 } from '@hpke/chacha20poly1305';

const AEADS = { 1: () => new Aes128Gcm(), 2: () => new Aes256Gcm(), 3: () => new Chacha20Poly1305() };
const suiteFor = (aead) => new CipherSuite({ kem: new DhkemX25519HkdfSha256(), kdf: new HkdfSha256(), aead: AEADS[aead]() });
const hex = (bytes) => Buffer.from(bytes).toString('hex');
const bin = (text) => new Uint8Array(Buffer.from(text, 'hex'));

let passed = 0;
let failed = 0;
async function check(name, body) {
  try {
    const result = await body();
    if (result === true) {
      passed += 1;
      return;
    }
    failed += 1;
    console.log(`FAILED ${name}: ${result}`);
  } catch (error) {
    failed += 1;
    console.log(`FAILED ${name}: ${error?.message ?? error}`);
  }
}

const ours = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const kem = suiteFor(3).kem;

// RFC 9180 A.1.1: ikmR gives pkRm.
await check('DeriveKeyPair of the RFC ikmR', async () => {
  const pair = await kem.deriveKeyPair(bin('6db9df30aa07dd42ee5e8181afdb977e538f5e1fec8a06223f33f7013e525037'));
  const pk = hex(await kem.serializePublicKey(pair.publicKey));
  return pk === '3948cfe0ad1ddb695d780e59077195da6c56506b027329794ab02bca80815c4d' || pk;
});
for (const [i, d] of ours.derived.entries()) {
  await check(`DeriveKeyPair ${i}`, async () => {
    const pair = await kem.deriveKeyPair(bin(d.ikm));
    const pk = hex(await kem.serializePublicKey(pair.publicKey));
    return pk === d.pk || `${pk} != ${d.pk}`;
  });
}

const theirs = [];
for (const c of ours.sealed) {
  const suite = suiteFor(c.aead);
  const recipientKey = await suite.kem.importKey('raw', bin(c.sk).buffer, false);
  const params = { recipientKey, enc: bin(c.enc), info: bin(c.info) };
  await check(`open of our seal, AEAD ${c.aead}`, async () => {
    const pt = hex(await suite.open(params, bin(c.ct), bin(c.aad)));
    return pt === c.pt || 'other plaintext';
  });
  await check(`open of our seal with a changed AAD refused, AEAD ${c.aead}`, async () => {
    try {
      await suite.open(params, bin(c.ct), bin(c.aad + '00'));
      return 'opened';
    } catch {
      return true;
    }
  });

  const recipientPublicKey = await suite.kem.importKey('raw', bin(c.pk).buffer, true);
  const info = randomBytes(40);
  const aad = Buffer.from(`{"version":0,"aead":${c.aead}}`);
  for (const pt of [new Uint8Array(0), randomBytes(70000)]) {
    const sealed = await suite.seal({ recipientPublicKey, info }, pt, aad);
    theirs.push({ aead: c.aead, sk: c.sk, pk: c.pk, enc: hex(sealed.enc), info: hex(info), aad: hex(aad), pt: hex(pt), ct: hex(sealed.ct) });
  }
}
writeFileSync(process.argv[3], JSON.stringify({ sealed: theirs }));

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
