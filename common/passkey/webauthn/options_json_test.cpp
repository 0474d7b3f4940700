/*
 * Exercises the creation and request readers and the bounds check through their public functions,
 * from literal JSON texts to struct fields or error messages. Most creation cases start from a
 * minimal valid request and splice in the one member under test, so a failure can be laid to that
 * member. Tables drive the byte string forms and the refusals, while separate tests cover
 * defaults, null, empty arrays, repeated members and positions.
 */
#include "common/passkey/webauthn/options_json.h"

#include <gtest/gtest.h>

#include <string>

namespace passkey {
namespace {

// A minimal creation request; `extra` is spliced in as further members of the root.
std::string creation(const std::string& extra = "", const std::string& user_id = R"("AQI")") {
  // Both arguments are raw JSON. `user_id` brings its own quotes, which lets a case pass an array
  // or an object instead of text, and `extra` must begin with a comma because it follows the last
  // member.
  return R"({"rp":{"id":"example.com","name":"Example"},"user":{"id":)" + user_id +
         R"(,"name":"ann","displayName":"Ann"},"challenge":"AAEC","pubKeyCredParams":[{"type":"public-key","alg":-7}])" +
         extra + "}";
}

TEST(ReadCreationOptions, ReadsEveryMember) {
  // Holds every known root member, with "authenticatorAttachment" placed last in its object to
  // show that order does not matter, and an unknown "somethingNew" that must be skipped.
  const std::string text = R"({
    "rp": {"id": "example.com", "name": "Example"},
    "user": {"id": "AQI", "name": "ann", "displayName": "Ann"},
    "challenge": "AAECAw",
    "pubKeyCredParams": [{"type": "public-key", "alg": -7}, {"type": "public-key", "alg": -257}],
    "timeout": 60000,
    "excludeCredentials": [{"type": "public-key", "id": "BAU", "transports": ["internal"]}],
    "authenticatorSelection": {"residentKey": "required", "requireResidentKey": true, "userVerification": "discouraged",
                               "authenticatorAttachment": "platform"},
    "hints": ["client-device"], "attestation": "direct", "attestationFormats": ["packed"],
    "extensions": {"credProps": true, "prf": {"eval": {"first": "AA", "second": "AQ"},
                   "evalByCredential": {"BAU": {"first": "Ag"}}}, "prfAlreadyHashed": {}},
    "somethingNew": {"ignored": [1, 2]}
  })";
  auto o = read_creation_options_json(text);
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->rp.id, "example.com");
  // "AQI" carries the sextets 0, 16 and 8, that is the bits 00000001 00000010 and two spare zeros,
  // hence the bytes 1 and 2.
  EXPECT_EQ(o->user.id, (Bytes{1, 2}));
  EXPECT_EQ(o->user.display_name, "Ann");
  EXPECT_EQ(o->challenge, (Bytes{0, 1, 2, 3}));
  ASSERT_EQ(o->pub_key_cred_params.size(), 2u);
  // The second element is checked, so a reader that kept or repeated only the first would fail.
  EXPECT_EQ(o->pub_key_cred_params[1].alg, -257);
  EXPECT_EQ(o->timeout, 60000u);
  ASSERT_EQ(o->exclude_credentials.size(), 1u);
  // "BAU" decodes to 4 and 5 here, where it is a credential id.
  EXPECT_EQ(o->exclude_credentials[0].id, (Bytes{4, 5}));
  ASSERT_TRUE(o->authenticator_selection);
  EXPECT_EQ(o->authenticator_selection->user_verification, "discouraged");
  EXPECT_TRUE(o->authenticator_selection->require_resident_key);
  EXPECT_EQ(o->attestation, "direct");
  // Each level is an optional, so all three are tested in turn before the lines below reach
  // through them.
  ASSERT_TRUE(o->extensions && o->extensions->prf && o->extensions->prf->eval);
  EXPECT_EQ(o->extensions->prf->eval->second, Bytes{1});
  ASSERT_TRUE(o->extensions->prf->eval_by_credential);
  // The same "BAU" stays undecoded here, because map keys are kept as text.
  EXPECT_EQ(o->extensions->prf->eval_by_credential->at(0).first, "BAU");
  EXPECT_EQ(o->extensions->cred_props, true);
  // Given as {}, so the member is set although nothing is set inside it.
  EXPECT_TRUE(o->extensions->prf_already_hashed);
}

TEST(ReadCreationOptions, DefaultsForAbsentMembers) {
  // With no extra members, what is read back for the optional members is their defaults.
  auto o = read_creation_options_json(creation());
  ASSERT_TRUE(o) << o.error();
  EXPECT_FALSE(o->timeout);
  // Lists show absence by being empty, while the timeout and the nested objects show it by being
  // unset.
  EXPECT_TRUE(o->exclude_credentials.empty());
  EXPECT_FALSE(o->authenticator_selection);
  // A text with a default: the missing member yields "none" and not an empty string.
  EXPECT_EQ(o->attestation, "none");
  EXPECT_FALSE(o->extensions);
}

TEST(ReadCreationOptions, ByteStringForms) {
  struct Case {
    const char* name;
    // Raw JSON for the user id, quotes or brackets included.
    std::string user_id;
    Bytes expected;
  };
  // The four text forms spell the same two bytes. In "-_8" the sextets are 62, 63 and 60, giving
  // 11111011 11111111 and two spare bits, so FB FF; "+/8" uses the standard signs for 62 and 63.
  // The last two cases show that an empty value is accepted and differs from a missing one.
  const Case kCases[] = {
      {"base64url without padding", R"("-_8")", {0xFB, 0xFF}},
      {"base64url with padding", R"("-_8=")", {0xFB, 0xFF}},
      {"standard base64", R"("+/8=")", {0xFB, 0xFF}},
      {"standard base64 without padding", R"("+/8")", {0xFB, 0xFF}},
      {"byte array", "[1,255,0]", {1, 255, 0}},
      {"empty text", R"("")", {}},
      {"empty array", "[]", {}},
  };
  for (const Case& c : kCases) {
    auto o = read_creation_options_json(creation("", c.user_id));
    // The case name is printed because all the cases share these lines.
    ASSERT_TRUE(o) << c.name << ": " << o.error();
    EXPECT_EQ(o->user.id, c.expected) << c.name;
  }
}

// Each text has one fault, and the message must name the member and the reason. The table runs
// from syntax through missing and repeated members to wrong kinds and ranges, and ends with the
// places where an empty array must not pass for an object.
TEST(ReadCreationOptions, RefusesWithReasonAndPosition) {
  struct Case {
    const char* name;
    std::string text;
    std::string reason;  // a part of the message
  };
  // Several cases sit right at an edge: 60000.0 is refused although its value is whole, 4294967296
  // is one above the 32-bit maximum, and [256] is one above a byte. Paths are checked too, with
  // "[0]" for an element, a dot for a member and "(root)" for the top value.
  const Case kCases[] = {
      {"not JSON", "{\"rp\":", "syntax error"},
      {"trailing garbage", creation() + "x", "syntax error"},
      {"missing challenge", R"({"rp":{"name":"a"},"user":{"id":"","name":"","displayName":""},"pubKeyCredParams":[]})",
       "missing member \"challenge\""},
      {"missing user name", R"({"rp":{"name":"a"},"user":{"id":"","displayName":""},"challenge":"","pubKeyCredParams":[]})",
       "missing member \"user.name\""},
      {"duplicate root member", creation(R"(,"challenge":"AA")"), "duplicate member \"challenge\""},
      {"duplicate nested member",
       creation(R"(,"authenticatorSelection":{"residentKey":"required","residentKey":"preferred"})"),
       "duplicate member \"authenticatorSelection.residentKey\""},
      {"timeout fraction", creation(R"(,"timeout":60000.5)"), "\"timeout\": expected an unsigned 32-bit integer, found fraction 60000.5"},
      {"timeout integral fraction", creation(R"(,"timeout":60000.0)"), "found fraction 60000.0"},
      {"timeout negative", creation(R"(,"timeout":-1)"), "\"timeout\": expected an unsigned 32-bit integer"},
      {"timeout too large", creation(R"(,"timeout":4294967296)"), "\"timeout\""},
      {"timeout text", creation(R"(,"timeout":"60000")"), "found string \"60000\""},
      {"alg text", R"({"rp":{"name":"a"},"user":{"id":"","name":"","displayName":""},"challenge":"","pubKeyCredParams":[{"type":"public-key","alg":"-7"}]})",
       "\"pubKeyCredParams[0].alg\": expected a signed 64-bit integer"},
      {"alg fraction", R"({"rp":{"name":"a"},"user":{"id":"","name":"","displayName":""},"challenge":"","pubKeyCredParams":[{"type":"public-key","alg":-7.0}]})",
       "found fraction -7.0"},
      {"requireResidentKey text", creation(R"(,"authenticatorSelection":{"requireResidentKey":"true"})"),
       "\"authenticatorSelection.requireResidentKey\": expected a boolean"},
      {"requireResidentKey null", creation(R"(,"authenticatorSelection":{"requireResidentKey":null})"), "found null"},
      {"displayName null", R"({"rp":{"name":"a"},"user":{"id":"","name":"","displayName":null},"challenge":"","pubKeyCredParams":[]})",
       "\"user.displayName\": expected a string, found null"},
      {"bad base64", creation("", R"("a*b")"), "\"user.id\": expected base64url text or an array of bytes"},
      {"byte above 255", creation("", "[256]"), "\"user.id[0]\": expected a byte number"},
      {"negative byte", creation("", "[-1]"), "\"user.id[0]\""},
      {"byte object", creation("", R"({"0":1})"), "found an object"},
      {"rp as empty array", R"({"rp":[],"user":{"id":"","name":"","displayName":""},"challenge":"","pubKeyCredParams":[]})",
       "\"rp\": expected an object, found an array"},
      {"user as empty array", R"({"rp":{"name":"a"},"user":[],"challenge":"","pubKeyCredParams":[]})", "\"user\": expected an object"},
      {"parameter as empty array", R"({"rp":{"name":"a"},"user":{"id":"","name":"","displayName":""},"challenge":"","pubKeyCredParams":[[]]})",
       "\"pubKeyCredParams[0]\": expected an object"},
      {"descriptor as empty array", creation(R"(,"excludeCredentials":[[]])"), "\"excludeCredentials[0]\": expected an object"},
      {"eval as empty array", creation(R"(,"extensions":{"prf":{"eval":[]}})"), "\"extensions.prf.eval\": expected an object"},
      {"non-empty array for an object", creation(R"(,"extensions":[1])"), "\"extensions\": expected an object"},
      {"root not an object", "[]", "\"(root)\": expected an object"},
  };
  for (const Case& c : kCases) {
    auto o = read_creation_options_json(c.text);
    // An assertion and not an expectation, since error() below may be called only on a failed
    // result. It also ends the whole test, so later cases do not run.
    ASSERT_FALSE(o) << c.name;
    // Looks for a part of the message, which leaves the rest of the wording free to change.
    EXPECT_NE(o.error().find(c.reason), std::string::npos) << c.name << ": " << o.error();
    // Holds for syntax faults as well, so parser messages must carry a position in the same form.
    EXPECT_NE(o.error().find(" at line "), std::string::npos) << c.name << ": " << o.error();
    // Messages must stay on one line.
    EXPECT_EQ(o.error().find('\n'), std::string::npos) << c.name;
  }
}

TEST(ReadCreationOptions, PositionNamesTheLineAndColumn) {
  const std::string text = "{\"rp\":{\"name\":\"a\"},\n\"user\":{\"id\":\"\",\"name\":\"\",\"displayName\":\"\"},\n"
                           "\"challenge\":\"\",\"pubKeyCredParams\":[],\n\"timeout\":1.5}";
  auto o = read_creation_options_json(text);
  ASSERT_FALSE(o);
  EXPECT_NE(o.error().find("at line 4, column 13"), std::string::npos) << o.error();
}

TEST(ReadCreationOptions, EmptyArrayStandsForAnEmptyObjectWhereAFixUpMayLeaveOne) {
  // Covers each member that takes [] for {}, with a real empty object as the last text for
  // comparison.
  const std::string kTexts[] = {
      creation(R"(,"authenticatorSelection":[])"),
      creation(R"(,"extensions":[])"),
      creation(R"(,"extensions":{"prf":[],"prfAlreadyHashed":[]})"),
      creation(R"(,"extensions":{"prf":{"evalByCredential":[]}})"),
      creation(R"(,"extensions":{})"),
  };
  for (const std::string& text : kTexts) {
    auto o = read_creation_options_json(text);
    EXPECT_TRUE(o) << text << ": " << (o ? "" : o.error());
  }
  // Read once more to look at the value: the empty array must give a map that is set but has no
  // entries, not an unset one.
  auto o = read_creation_options_json(creation(R"(,"extensions":{"prf":{"evalByCredential":[]}})"));
  ASSERT_TRUE(o && o->extensions->prf->eval_by_credential);
  EXPECT_TRUE(o->extensions->prf->eval_by_credential->empty());
}

TEST(ReadCreationOptions, NullStandsForAnAbsentOptionalMember) {
  auto o = read_creation_options_json(
      creation(R"(,"timeout":null,"excludeCredentials":null,"authenticatorSelection":{"residentKey":null},"extensions":null)"));
  ASSERT_TRUE(o) << o.error();
  EXPECT_FALSE(o->timeout);
  // Null inside an object clears that one member only; the object around it is still set.
  EXPECT_FALSE(o->authenticator_selection->resident_key);
  EXPECT_FALSE(o->extensions);
  // Written out in full because creation() always supplies an "id" for "rp", and here that nested
  // member must be null.
  auto nested = read_creation_options_json(
      R"({"rp":{"id":null,"name":"a"},"user":{"id":"","name":"","displayName":""},"challenge":"","pubKeyCredParams":[],)"
      R"("attestation":null,"hints":null,"authenticatorSelection":null})");
  ASSERT_TRUE(nested) << nested.error();
  EXPECT_FALSE(nested->rp.id);
  EXPECT_EQ(nested->attestation, "none");  // the default
  EXPECT_TRUE(nested->hints.empty());
  EXPECT_FALSE(nested->authenticator_selection);
}

// The same rule in request options: a number, a text with a default, a list and an object.
TEST(ReadRequestOptions, NullStandsForAnAbsentOptionalMember) {
  auto o = read_request_options_json(
      R"({"challenge":"","timeout":null,"rpId":null,"allowCredentials":null,"userVerification":null,"extensions":null})");
  ASSERT_TRUE(o) << o.error();
  EXPECT_FALSE(o->timeout);
  EXPECT_FALSE(o->rp_id);
  EXPECT_TRUE(o->allow_credentials.empty());
  // The default for this text, reached through null in the same way as through a missing member.
  EXPECT_EQ(o->user_verification, "preferred");
  EXPECT_FALSE(o->extensions);
  // The required counterpart: null counts as present, so the fault is a wrong kind and not a
  // missing member.
  auto required = read_request_options_json(R"({"challenge":null})");
  ASSERT_FALSE(required);
  EXPECT_NE(required.error().find("\"challenge\": expected base64url text or an array of bytes, found null"),
            std::string::npos)
      << required.error();
}

TEST(ReadCreationOptions, DuplicatesOfUnknownMembersAreNotFaults) {
  // Repeats an unknown name at the root and another inside "extensions", the latter with two
  // different kinds of value, since unknown members are not looked at.
  auto o = read_creation_options_json(creation(R"(,"x":1,"x":2,"extensions":{"largeBlob":{},"largeBlob":1})"));
  EXPECT_TRUE(o) << o.error();
}

TEST(ReadCreationOptions, Bounds) {
  // The 40 arrays lie inside the root object, so the nesting reaches 41 levels against a limit of
  // 32. The member is unknown, which shows that the depth bound covers ignored members too.
  std::string deep = creation(R"(,"x":)" + std::string(40, '[') + std::string(40, ']'));
  auto o = read_creation_options_json(deep);
  ASSERT_FALSE(o);
  EXPECT_NE(o.error().find("nesting deeper than 32"), std::string::npos) << o.error();
  EXPECT_FALSE(options_json_within_bounds(deep));
  // The same 40 brackets inside a string leave the depth at 1, so the text fits.
  EXPECT_TRUE(options_json_within_bounds(creation(R"(,"x":")" + std::string(40, '[') + "\"")));

  // The string alone fills the whole byte limit, so the members around it push the text over.
  std::string big = creation(R"(,"x":")" + std::string(kMaxOptionsJsonBytes, 'a') + "\"");
  o = read_creation_options_json(big);
  ASSERT_FALSE(o);
  EXPECT_NE(o.error().find("exceeds the limit"), std::string::npos);
  // The parser and the standalone check must agree on both bounds, so each oversized text is given
  // to both.
  EXPECT_FALSE(options_json_within_bounds(big));
}

TEST(ReadRequestOptions, ReadsAndRefuses) {
  // Gives the challenge as an array of numbers, to show that the array form works in requests as
  // well.
  auto o = read_request_options_json(
      R"({"challenge":[1,2],"rpId":"example.com","allowCredentials":[{"type":"public-key","id":"AQ"}],)"
      R"("userVerification":"required","extensions":{"prfAlreadyHashed":{"eval":{"first":"AA"}}}})");
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->challenge, (Bytes{1, 2}));
  EXPECT_EQ(o->rp_id, "example.com");
  ASSERT_EQ(o->allow_credentials.size(), 1u);
  EXPECT_EQ(o->allow_credentials[0].id, Bytes{1});
  EXPECT_EQ(o->user_verification, "required");
  EXPECT_TRUE(o->extensions->prf_already_hashed->eval);

  // An empty challenge is present and therefore enough, which leaves every other member at its
  // default.
  auto defaults = read_request_options_json(R"({"challenge":""})");
  ASSERT_TRUE(defaults) << defaults.error();
  EXPECT_EQ(defaults->user_verification, "preferred");
  EXPECT_FALSE(defaults->rp_id);

  // Has a valid optional member but no challenge, so the refusal can come only from the required
  // one.
  auto missing = read_request_options_json(R"({"rpId":"example.com"})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing member \"challenge\""), std::string::npos);
  // An object with index keys resembles a byte array, but is not one of the accepted forms.
  auto object_challenge = read_request_options_json(R"({"challenge":{"0":1}})");
  ASSERT_FALSE(object_challenge);
}

}  // namespace
}  // namespace passkey
