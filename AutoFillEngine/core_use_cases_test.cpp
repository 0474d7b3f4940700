#include "AutoFillEngine/core_use_cases.h"

#include <gtest/gtest.h>

#include "AutoFillEngine/test_support.h"
#include "platform/appkit/workspace.h"

namespace AutoFillEngine {
namespace {

using testing::at;
namespace AS = authentication_services;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new testing::EngineTestEnvironment);

TEST(CalculateTotpToken, ComputesTheCodeAtNow) {
  CalculateTotpToken useCase(std::make_shared<mobile::TotpTokenGenerator>());
  ScopedFixedNow now(at(59));  // RFC 6238, appendix B: SHA-1 at T = 59
  auto result = useCase.execute("otpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&digits=8");
  EXPECT_EQ(result.token, "94287082");
  EXPECT_EQ(result.timestamp, 59u);
  EXPECT_EQ(useCase.execute("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ").token, "287082");
  EXPECT_THROW(useCase.execute("otpauth://hotp/x?secret=JBSWY3DP"), CoreError<totp::TotpError>);
}

TEST(GeneratePassword, PassesTheSwitchesToTheGenerator) {
  GeneratePassword useCase(std::make_shared<mobile::RandomPasswordGenerator>());
  auto password = useCase.execute(24, true, true, true);
  EXPECT_EQ(password.size(), 24u);
  EXPECT_NE(password.find_first_of("0123456789"), std::string::npos);
  EXPECT_NE(password.find_first_of("ABCDEFGHJKMNPQRSTUVWXYZ"), std::string::npos);
  EXPECT_NE(password.find_first_of("!@#$%^&*"), std::string::npos);
  auto plain = useCase.execute(24, false, false, false);
  EXPECT_EQ(plain.find_first_not_of("abcdefghjkmnpqrstuvwxyz"), std::string::npos);
  try {
    useCase.execute(10001, false, false, false);
    FAIL();
  } catch (const CoreError<password_generator::PasswordGeneratorError>& e) {
    EXPECT_STREQ(e.what(), "FailToGenerate(\"Length exceeds 10000\")");
  }
}

TEST(GeneratePassphrase, AsksForTheCoreSeparatorOfTheSameName) {
  auto generator = std::make_shared<mobile::PassphraseGenerator>();
  EXPECT_EQ(GenerateRandomWords(generator).execute(5).size(), 5u);
  GeneratePassphrase useCase(generator);
  struct Case {
    PassphraseWordSeparator separator;
    const char* gaps;  // the characters that may stand between the words
  };
  const Case kCases[] = {
      {PassphraseWordSeparator::hyphens, "-"},     {PassphraseWordSeparator::spaces, " "},
      {PassphraseWordSeparator::periods, "."},     {PassphraseWordSeparator::commas, ","},
      {PassphraseWordSeparator::underscores, "_"}, {PassphraseWordSeparator::numbers, "0123456789"},
      {PassphraseWordSeparator::numbersAndSymbols, "0123456789!@#$%^&*"},
  };
  for (const auto& c : kCases) {
    auto text = useCase.execute({"alpha", "beta"}, c.separator, false, false);
    ASSERT_EQ(text.size(), 10u) << rawValue(c.separator);
    EXPECT_TRUE(text.starts_with("alpha") && text.ends_with("beta")) << text;
    EXPECT_NE(std::string_view(c.gaps).find(text[5]), std::string_view::npos) << text;
  }
  EXPECT_EQ(useCase.execute({"alpha", "beta"}, PassphraseWordSeparator::hyphens, true, false), "Alpha-Beta");
}

TEST(GetPasswordStrength, NoneForTheEmptyTextElseTheScorersClass) {
  GetPasswordStrength useCase(std::make_shared<mobile::PasswordScorer>());
  EXPECT_EQ(useCase.execute(""), std::nullopt);
  EXPECT_EQ(useCase.execute("a"), PasswordStrength::vulnerable);
  EXPECT_EQ(useCase.execute("k8#Vq2!mZr7@Lw4$Tn9^"), PasswordStrength::strong);
}

TEST(ValidateAliasPrefix, ThrowsTheEngineCaseOfTheCoresError) {
  ValidateAliasPrefix useCase(std::make_shared<mobile::AliasPrefixValidator>());
  struct Case {
    std::string prefix;
    std::optional<AliasPrefixError::Case> error;
  };
  const Case kCases[] = {
      {"", AliasPrefixError::Case::emptyPrefix},
      {"Ada", AliasPrefixError::Case::disallowedCharacters},
      {"a..b", AliasPrefixError::Case::twoConsecutiveDots},
      {".ada", AliasPrefixError::Case::dotAtTheStart},
      {"ada.", AliasPrefixError::Case::dotAtTheEnd},
      {std::string(40, 'a'), AliasPrefixError::Case::prefixToLong},
      {std::string(39, 'a'), std::nullopt},
      {"ada.lovelace_1-x", std::nullopt},
  };
  for (const auto& c : kCases) {
    try {
      useCase.execute(c.prefix);
      EXPECT_FALSE(c.error) << c.prefix;
    } catch (const AliasPrefixError& e) {
      ASSERT_TRUE(c.error) << c.prefix << " threw " << e.what();
      EXPECT_EQ(e.value, *c.error) << c.prefix;
    }
  }
}

Core::BridgedLogin login(std::string share, std::string item, std::vector<Core::BridgedAutofillUrl> urls) {
  Core::BridgedLogin l;
  l.shareId = std::move(share);
  l.itemId = std::move(item);
  l.autofillUrls = std::move(urls);
  return l;
}

TEST(MatchUrls, KeysScoresByCombinedIdentifierAndKeepsTheLarger) {
  MatchUrls useCase(std::make_shared<mobile::UrlMatcher>());
  auto url = *foundation::URL::fromString("https://mail.example.com/inbox");
  auto scores = useCase.execute(
      url, {login("s", "i", {{"https://example.com", 0}}),
            login("s", "i", {{"https://mail.example.com/inbox", 1}}),  // exact: a higher score
            login("s", "unknown-mode", {{"https://mail.example.com", 9}}),
            login("s", "never", {{"https://mail.example.com", 2}}),
            login("s", "no-urls", {}),
            login("t", "other", {{"https://other.example.org", 0}})});
  ASSERT_EQ(scores.size(), 2u);
  auto sameItemAlone = useCase.execute(url, {login("s", "i", {{"https://example.com", 0}})});
  EXPECT_GT(scores.at("s::i"), sameItemAlone.at("s::i"));
  // A URL the matcher cannot read (not UTF-8) is its internal error: no scores at all.
  EXPECT_TRUE(useCase.execute(url, {login("s", "i", {{"https://mail.example.com", 0}}),
                                    login("s", "bad", {{"https://\xff.example.com", 0}})})
                  .empty());
  // Mode 9 matches as default.
  EXPECT_EQ(scores.at("s::unknown-mode"),
            useCase.execute(url, {login("s", "unknown-mode", {{"https://mail.example.com", 0}})}).at("s::unknown-mode"));
}

TEST(MapServiceIdentifierToURL, KeepsASchemeOnlyBeforeColonSlashSlash) {
  MapServiceIdentifierToURL useCase;
  using Type = AS::ASCredentialServiceIdentifier::IdentifierType;
  struct Case {
    const char* identifier;
    Type type;
    std::optional<std::string> url;
  };
  const Case kCases[] = {
      {"example.com", Type::domain, "https://example.com"},
      {"https://example.com/login?x=1", Type::URL, "https://example.com/login?x=1"},
      {"HTTP://EXAMPLE.COM", Type::URL, "HTTP://EXAMPLE.COM"},
      {"/login", Type::URL, "https:///login"},  // parses without a scheme: prefixed too
      // By the grammar a scheme "example.com" and the path "443": it would match nothing.
      {"example.com:443", Type::domain, "https://example.com:443"},
      {"mailto:ada@example.com", Type::URL, "https://mailto:ada@example.com"},
      {"exa mple.com", Type::domain, std::nullopt},
      {"", Type::domain, "https://"},
  };
  for (const auto& c : kCases) {
    auto url = useCase.execute({c.identifier, c.type});
    EXPECT_EQ(url ? std::optional(url->absoluteString()) : std::nullopt, c.url) << c.identifier;
  }
}

TEST(OpenHostApp, HandsTheHostsURLToTheWorkspace) {
  appkit::ScopedRecordingWorkspace workspace;
  OpenHostApp().execute();
  ASSERT_EQ(workspace.openedURLs().size(), 1u);
  EXPECT_EQ(workspace.openedURLs()[0].absoluteString(), "murvanekelto://");
}

}  // namespace
}  // namespace AutoFillEngine
