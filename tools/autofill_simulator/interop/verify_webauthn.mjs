// Verifies a passkey registration and its assertions as a site would, with @simplewebauthn/server:
//   node verify_webauthn.mjs REGISTRATION ASSERTION CHALLENGE ASSERTION-CHALLENGE [ASSERTION CHALLENGE ...]
// (the credentials as kelto-autofill-sim --webauthn-json prints them; challenges base64url).
// The PRF result of every assertion must equal the registration's (the same salt was asked).
import { verifyAuthenticationResponse, verifyRegistrationResponse } from '@simplewebauthn/server';

const origin = 'https://shop.example.org';
const rpID = 'shop.example.org';
const [registrationText, ...rest] = process.argv.slice(2);
const registration = JSON.parse(registrationText);
let failed = 0;
const fail = (what) => {
  failed += 1;
  console.log(`FAILED ${what}`);
};

const registered = await verifyRegistrationResponse({
  response: registration, expectedChallenge: rest[1], expectedOrigin: origin, expectedRPID: rpID,
  requireUserVerification: true,
});
if (!registered.verified) fail('verifyRegistrationResponse');
const created = registration.clientExtensionResults?.prf?.results?.first;
if (registration.clientExtensionResults?.prf?.enabled !== true || !created) fail('the registration has a PRF result');

// Arguments after the registration: the first assertion, the registration's challenge, then
// (assertion, challenge) pairs.
const pairs = [[rest[0], rest[2]]];
for (let i = 3; i + 1 < rest.length; i += 2) pairs.push([rest[i], rest[i + 1]]);
for (const [index, [text, challenge]] of pairs.entries()) {
  const assertion = JSON.parse(text);
  const verified = await verifyAuthenticationResponse({
    response: assertion, expectedChallenge: challenge, expectedOrigin: origin, expectedRPID: rpID,
    credential: registered.registrationInfo.credential, requireUserVerification: true,
  }).catch((e) => ({ verified: false, error: e.message }));
  if (!verified.verified) fail(`verifyAuthenticationResponse of assertion ${index + 1}: ${verified.error ?? ''}`);
  if (assertion.clientExtensionResults?.prf?.results?.first !== created) fail(`the PRF result of assertion ${index + 1}`);
}
console.log(failed === 0 ? `registration and ${pairs.length} assertions verified, PRF results agree` : `${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
