/*
 * Checks the PRF code from salt derivation to final output, using digests computed independently
 * in Python and tables of accepted and refused inputs. The tests follow the order of the data:
 * single salts, the per-credential table, the choice between the two request forms, creation, and
 * evaluation. Several cases are built so that two rules compete, which pins down the order of the
 * checks as well as their results.
 */
#include "common/passkey/prf/prf.h"

#include <gtest/gtest.h>

#include "common/encoding/hex.h"

namespace passkey {
namespace {

const std::vector<std::string> kPrf = {"prf"};
const std::vector<std::string> kNothing = {};

Bytes bytes(std::size_t n, std::uint8_t fill) { return Bytes(n, fill); }
std::string hex(std::span<const std::uint8_t> b) { return encoding::hex_encode(b); }

// Leaves the per-credential table unset rather than empty, because creation refuses a request in
// which the table is present at all.
PrfInputs eval_only(Bytes first, std::optional<Bytes> second = std::nullopt) {
  return PrfInputs{PrfValues{std::move(first), std::move(second)}, std::nullopt};
}

TEST(PrfSalt, IsTheWebAuthnDigest) {
  // Oracle: Python hashlib.
  EXPECT_EQ(hex(prf_salt({})), "6a7e64b2aa34c92736143a062fa149aff1bd8bb3f7ee6f346885481f9414a3d3");
  const Bytes abc = {'a', 'b', 'c'};
  EXPECT_EQ(hex(prf_salt(abc)), "425507dfa7404b2fc3743ff9673c78e7b3c2f9d298b533ae2d8277203f73f4b7");
}

TEST(CheckPrfSalts, AlreadyHashedLengths) {
  struct Case {
    const char* name;
    std::size_t first;
    std::optional<std::size_t> second;
    // Otherwise the member name, "first" or "second", that the error message must contain.
    const char* failing;  // nullptr: accepted
  };
  // Lengths on both sides of 32 show that the match must be exact. In the pair 31 and 16 both
  // values are wrong, so the name in the message reveals which one is checked first.
  const Case kCases[] = {
      {"32 bytes", 32, std::nullopt, nullptr},
      {"two salts", 32, 32, nullptr},
      {"31-byte first", 31, std::nullopt, "first"},
      {"33-byte first", 33, std::nullopt, "first"},
      {"first checked before second", 31, 16, "first"},
      {"16-byte second", 32, 16, "second"},
  };
  for (const Case& c : kCases) {
    PrfValues v{bytes(c.first, 1), c.second ? std::optional(bytes(*c.second, 2)) : std::nullopt};
    auto r = check_prf_salts(v, false);
    if (c.failing == nullptr) {
      ASSERT_TRUE(r) << c.name;
      // Accepted salts must come through byte for byte, with no hashing applied.
      EXPECT_EQ(Bytes(r->first.begin(), r->first.end()), v.first) << c.name;
      continue;
    }
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), ClientError::validation(std::string("PRF eval.") + c.failing +
                                                 " does not have the expected raw HMAC-secret salt length"))
        << c.name;
  }
  // With hashing on, an empty first value and a three-byte second one are both fine, though
  // neither could pass as a ready-made salt.
  auto hashed = check_prf_salts(PrfValues{{}, Bytes{'a', 'b', 'c'}}, true);
  ASSERT_TRUE(hashed);
  EXPECT_EQ(hashed->first, prf_salt({}));
  EXPECT_EQ(hex(*hashed->second), "425507dfa7404b2fc3743ff9673c78e7b3c2f9d298b533ae2d8277203f73f4b7");
}

TEST(AssertionPrfInputs, EvalByCredentialRules) {
  const std::vector<CredentialDescriptor> allow = {{"public-key", {1, 2, 3}, std::nullopt},
                                                    {"public-key", {0xFB, 0xFF}, std::nullopt}};
  struct Case {
    const char* name;
    std::string key;
    std::vector<CredentialDescriptor> allow;
    // When empty, the key must be accepted and decode to `id`; otherwise `id` is not looked at.
    std::optional<ClientError::Kind> error;
    Bytes id;
  };
  // "BAUG" is valid base64 for 04 05 06 and fails only because that identifier is not listed,
  // while "*" fails to decode. Both end in the same SyntaxError. The case without an allow list
  // uses a well-formed key, so only the missing list can cause its error.
  const Case kCases[] = {
      {"listed, base64url", "AQID", allow, std::nullopt, {1, 2, 3}},
      {"listed, base64url alphabet", "-_8", allow, std::nullopt, {0xFB, 0xFF}},
      {"listed, standard base64 with padding", "+/8=", allow, std::nullopt, {0xFB, 0xFF}},
      {"no allow list", "AQID", {}, ClientError::Kind::NotSupportedError, {}},
      {"not in the allow list", "BAUG", allow, ClientError::Kind::SyntaxError, {}},
      {"not base64", "*", allow, ClientError::Kind::SyntaxError, {}},
      {"decodes to no bytes", "", allow, ClientError::Kind::SyntaxError, {}},
  };
  for (const Case& c : kCases) {
    PrfInputs in;
    // The one-byte value 9 works because the call below hashes it; as a ready-made salt it would
    // be refused for its length.
    in.eval_by_credential.emplace().emplace_back(c.key, PrfValues{{9}, std::nullopt});
    auto r = assertion_prf_inputs(in, true, c.allow, kPrf);
    if (!c.error) {
      ASSERT_TRUE(r && *r) << c.name;
      ASSERT_EQ((*r)->by_credential.size(), 1u);
      EXPECT_EQ((*r)->by_credential[0].first, c.id) << c.name;
      EXPECT_EQ((*r)->by_credential[0].second.first, prf_salt(Bytes{9}));
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().kind, *c.error) << c.name;
    }
  }
}

TEST(AssertionPrfRequest, FormSelection) {
  ExtensionInputs both;
  both.prf = PrfInputs{};                                 // neither eval nor evalByCredential
  both.prf_already_hashed = eval_only(bytes(5, 0));       // would fail if checked
  auto r = assertion_prf_request(both, {}, kPrf);
  // The streamed text is evaluated only when the assertion fails, so error() is not called on a
  // successful result.
  ASSERT_TRUE(r) << r.error().debug();
  ASSERT_TRUE(*r);
  // The result is present but has no salts: the empty "prf" form was chosen, and the five-byte
  // salt of the other form was never examined.
  EXPECT_FALSE((*r)->eval);

  ExtensionInputs hashed_only;
  hashed_only.prf_already_hashed = eval_only(bytes(32, 7));
  r = assertion_prf_request(hashed_only, {}, kPrf);
  ASSERT_TRUE(r && *r && (*r)->eval);
  EXPECT_EQ(Bytes((*r)->eval->first.begin(), (*r)->eval->first.end()), bytes(32, 7));

  // Not advertised: nothing, and nothing is checked.
  ExtensionInputs bad;
  bad.prf_already_hashed = eval_only(bytes(5, 0));
  r = assertion_prf_request(bad, {}, kNothing);
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  // The same input turns into an error once "prf" is advertised, since its salt has 5 bytes
  // instead of 32.
  EXPECT_FALSE(assertion_prf_request(bad, {}, kPrf));
}

TEST(RegistrationPrfRequest, Conversion) {
  ExtensionInputs by_credential;
  // The table is present but has no entries, which is already enough for the refusal.
  by_credential.prf = PrfInputs{std::nullopt, std::vector<std::pair<std::string, PrfValues>>{}};
  auto r = registration_prf_request(by_credential, kPrf);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ClientError::Kind::NotSupportedError);

  ExtensionInputs without_values;
  without_values.prf_already_hashed = PrfInputs{};
  r = registration_prf_request(without_values, kPrf);
  ASSERT_TRUE(r && *r);
  // hmac_secret stays unset instead of false because only "prf" is advertised, and the PRF member
  // is there without salts.
  EXPECT_EQ(**r, (RegistrationPrfInput{std::nullopt, MakeCredentialPrf{}}));

  ExtensionInputs with_values;
  with_values.prf = eval_only({}, Bytes{'a', 'b', 'c'});
  r = registration_prf_request(with_values, {"hmac-secret", "prf"});
  ASSERT_TRUE(r && *r);
  EXPECT_EQ((*r)->hmac_secret, true);
  ASSERT_TRUE((*r)->prf && (*r)->prf->eval);
  EXPECT_EQ((*r)->prf->eval->first, prf_salt({}));

  // The input is valid, but neither extension is advertised, so the outcome is success with
  // nothing to send.
  EXPECT_FALSE(*registration_prf_request(with_values, kNothing));
  EXPECT_FALSE(*registration_prf_request(std::nullopt, kPrf));
}

TEST(EvaluatePrf, ChoosesSaltsAndSecret) {
  Bytes secret(32);
  for (std::size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<std::uint8_t>(i);
  const Bytes other_secret(32, 0xEE);
  // Only spans are kept here, so `secret` must outlive `stored` and must not be resized.
  const PrfSecret stored{secret, std::nullopt};
  const Bytes cid = {1, 2, 3};
  SaltPair eval_salts{};
  eval_salts.first.fill(7);
  SaltPair own_salts{};
  own_salts.first.fill(8);
  // Sharing this salt lets one known digest serve twice: as the first output for the "eval" salts
  // and as the second output for the credential's own salts.
  own_salts.second = eval_salts.first;

  // The only table entry belongs to the identifier 09 09, not to `cid`, so the evaluation has to
  // fall back to the "eval" salts.
  AuthenticatorPrfInput input{eval_salts, {{{9, 9}, own_salts}}};
  auto out = evaluate_prf(input, stored, cid, true);
  ASSERT_TRUE(out && *out);
  // Oracle: Python hmac over 32 bytes of 7 under the key 00 01 .. 1f.
  EXPECT_EQ(hex((*out)->first), "4739c539ce943412ce955fa24934a7f0333aeb68821c7f2f499d45bc930fafeb");
  EXPECT_FALSE((*out)->second);

  // Now `cid` has an entry of its own, which must win over the "eval" salts that are still
  // present.
  input.by_credential.emplace_back(cid, own_salts);
  out = evaluate_prf(input, stored, cid, true);
  ASSERT_TRUE(out && *out && (*out)->second);
  EXPECT_NE((*out)->first, hmac_secret_outputs(secret, eval_salts).first);
  EXPECT_EQ(hex(*(*out)->second), "4739c539ce943412ce955fa24934a7f0333aeb68821c7f2f499d45bc930fafeb");
  EXPECT_EQ(*evaluate_prf(input, stored, cid, true), *out) << "same salt and secret, same output";

  // These four calls each take away one requirement: the input, the secret, PRF support and the
  // salts. Each gives success without output, not an error.
  EXPECT_FALSE(*evaluate_prf(std::nullopt, stored, cid, true));
  EXPECT_FALSE(*evaluate_prf(input, std::nullopt, cid, true));
  EXPECT_FALSE(*evaluate_prf(input, stored, cid, true, false));
  EXPECT_FALSE(*evaluate_prf(AuthenticatorPrfInput{}, stored, cid, true));

  // The stored secret lacks the part for unverified users, and this is an error rather than an
  // empty result.
  EXPECT_EQ(evaluate_prf(input, stored, cid, false), std::unexpected(kStatusUnsupportedOption));
  auto without_uv = evaluate_prf(input, PrfSecret{secret, std::span<const std::uint8_t>(other_secret)}, cid, false);
  ASSERT_TRUE(without_uv && *without_uv);
  // Comparing with the output under `other_secret` proves that the secret for verified users was
  // not used.
  EXPECT_EQ((*without_uv)->first, hmac_secret_outputs(other_secret, own_salts).first);
}

}  // namespace
}  // namespace passkey
