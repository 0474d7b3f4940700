// Checks the passkeys and assertions of interop_driver with verifiers nobody here wrote:
// @simplewebauthn/server (registration and authentication for ES256 and EdDSA; its helpers to
// decode attestation objects, authenticator data and COSE keys for every algorithm), Node's
// crypto.verify (P-256, Ed25519) and @noble/post-quantum (ML-DSA).
//   node verify.mjs <cases.json>       (run from a folder whose node_modules holds both packages)
// Prints one line per failed check and "N passed, N failed"; exits 1 when anything failed.
import { createHash, createPublicKey, verify } from 'node:crypto';
import { readFileSync } from 'node:fs';

import { verifyAuthenticationResponse, verifyRegistrationResponse } from '@simplewebauthn/server';
import {
  decodeAttestationObject,
  decodeCredentialPublicKey,
  isoBase64URL,
  parseAuthenticatorData,
} from '@simplewebauthn/server/helpers';
import { ml_dsa44, ml_dsa65, ml_dsa87 } from '@noble/post-quantum/ml-dsa.js';

const AAGUID = Buffer.from('MurvaneKeltoKeys', 'ascii');
const MLDSA = { '-48': [ml_dsa44, 1312, 17], '-49': [ml_dsa65, 1952, 18], '-50': [ml_dsa87, 2592, 19] };

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) {
    passed += 1;
  } else {
    failed += 1;
    console.log(`FAILED ${name}${detail ? `: ${detail}` : ''}`);
  }
}
async function checkAsync(name, body) {
  try {
    const result = await body();
    check(name, result === true, result === true ? '' : String(result));
  } catch (error) {
    check(name, false, error?.message ?? String(error));
  }
}

const bytes = (b64url) => Buffer.from(isoBase64URL.toBuffer(b64url));
const sha256 = (data) => createHash('sha256').update(data).digest();
const equal = (a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)) === 0;

// The COSE key as the attested credential data carries it, by algorithm.
function checkCoseKey(name, alg, cose) {
  const keys = [...cose.keys()].sort((a, b) => a - b);
  if (alg === -7 || alg === -9) {
    check(`${name}: EC2 key shape`, cose.get(1) === 2 && cose.get(3) === alg && cose.get(-1) === 1 &&
      cose.get(-2)?.length === 32 && cose.get(-3)?.length === 32 && keys.join() === '-3,-2,-1,1,3', keys.join());
  } else if (alg === -8 || alg === -19) {
    check(`${name}: OKP key shape`, cose.get(1) === 1 && cose.get(3) === alg && cose.get(-1) === 6 &&
      cose.get(-2)?.length === 32 && keys.join() === '-2,-1,1,3', keys.join());
  } else {
    check(`${name}: AKP key shape`, cose.get(1) === 7 && cose.get(3) === alg &&
      cose.get(-1)?.length === MLDSA[alg][1] && keys.join() === '-1,1,3', keys.join());
  }
}

function nodeKey(alg, cose) {
  const b64 = (b) => Buffer.from(b).toString('base64url');
  if (alg === -7 || alg === -9) {
    return createPublicKey({ key: { kty: 'EC', crv: 'P-256', x: b64(cose.get(-2)), y: b64(cose.get(-3)) }, format: 'jwk' });
  }
  return createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: b64(cose.get(-2)) }, format: 'jwk' });
}

const cases = JSON.parse(readFileSync(process.argv[2], 'utf8')).cases;
for (const c of cases) {
  const name = `alg ${c.alg}`;
  const reg = c.registration;
  const auth = c.authentication;

  // What every algorithm gets: the attestation object decoded by the package's helpers.
  const attestation = decodeAttestationObject(bytes(reg.response.attestationObject));
  check(`${name}: fmt none`, attestation.get('fmt') === 'none' && attestation.get('attStmt').size === 0);
  const authData = parseAuthenticatorData(attestation.get('authData'));
  check(`${name}: creation flags 0x5D`, authData.flags.flagsInt === 0x5d, authData.flags.flagsInt);
  check(`${name}: creation counter 0`, authData.counter === 0);
  check(`${name}: rpIdHash`, equal(authData.rpIdHash, sha256(c.rpId)));
  check(`${name}: AAGUID`, equal(authData.aaguid, AAGUID));
  check(`${name}: credential id`, equal(authData.credentialID, bytes(reg.rawId)) && authData.credentialID.length === 16);
  check(`${name}: authenticatorData member`, equal(bytes(reg.response.authenticatorData), attestation.get('authData')));
  check(`${name}: publicKeyAlgorithm`, reg.response.publicKeyAlgorithm === c.alg);
  const cose = decodeCredentialPublicKey(authData.credentialPublicKey);
  checkCoseKey(name, c.alg, cose);

  // The SubjectPublicKeyInfo in "publicKey" holds the same key.
  const spki = bytes(reg.response.publicKey);
  if (MLDSA[c.alg]) {
    const [, size, oidLast] = MLDSA[c.alg];
    const prefix = Buffer.from([0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03, oidLast]);
    check(`${name}: publicKey SPKI`, spki.includes(prefix) && equal(spki.subarray(spki.length - size), cose.get(-1)));
  } else {
    const fromSpki = createPublicKey({ key: spki, format: 'der', type: 'spki' }).export({ format: 'jwk' });
    const fromCose = nodeKey(c.alg, cose).export({ format: 'jwk' });
    check(`${name}: publicKey SPKI`, fromSpki.x === fromCose.x && fromSpki.y === fromCose.y, JSON.stringify(fromSpki));
  }

  // The assertion: authenticator data, then the signature over it and the client data hash.
  const assertionData = bytes(auth.response.authenticatorData);
  const signed = Buffer.concat([assertionData, sha256(bytes(auth.response.clientDataJSON))]);
  const signature = bytes(auth.response.signature);
  check(`${name}: assertion authenticator data`, assertionData.length === 37 && assertionData[32] === 0x1d &&
    equal(assertionData.subarray(0, 32), sha256(c.rpId)));
  if (MLDSA[c.alg]) {
    check(`${name}: ML-DSA signature (noble)`, MLDSA[c.alg][0].verify(signature, signed, cose.get(-1)));
  } else {
    const digest = c.alg === -7 || c.alg === -9 ? 'sha256' : null;
    check(`${name}: signature (node crypto)`, verify(digest, signed, { key: nodeKey(c.alg, cose), dsaEncoding: 'der' }, signature));
  }

  // PRF: the assertion's result for the creation's salt is the creation's result; the other salt
  // gives another result.
  const created = reg.clientExtensionResults?.prf;
  const results = auth.clientExtensionResults?.prf?.results;
  check(`${name}: PRF enabled at creation`, created?.enabled === true);
  check(`${name}: PRF same salt, same result`, !!results && results.first === created?.results?.first);
  check(`${name}: PRF other salt, other result`, !!results?.second && results.second !== results.first);
  check(`${name}: credProps rk`, reg.clientExtensionResults?.credProps?.rk === true);

  // The package's own verification, for the algorithms it checks.
  if (c.alg === -7 || c.alg === -8) {
    let credential;
    await checkAsync(`${name}: verifyRegistrationResponse`, async () => {
      const v = await verifyRegistrationResponse({
        response: reg, expectedChallenge: c.registrationChallenge, expectedOrigin: c.origin, expectedRPID: c.rpId,
        requireUserVerification: true,
      });
      credential = v.registrationInfo?.credential;
      return v.verified && v.registrationInfo.fmt === 'none' && v.registrationInfo.aaguid === '4d757276-616e-654b-656c-746f4b657973';
    });
    await checkAsync(`${name}: verifyAuthenticationResponse`, async () => {
      const v = await verifyAuthenticationResponse({
        response: auth, expectedChallenge: c.authenticationChallenge, expectedOrigin: c.origin, expectedRPID: c.rpId,
        credential, requireUserVerification: true,
      });
      return v.verified;
    });
  }
}

console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
