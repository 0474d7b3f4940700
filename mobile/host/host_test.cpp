/*
 * Checks typical results of DomainManager and HostParser, the message of each error family, and
 * the internal error for text that is not UTF-8.
 */
#include "mobile/host/host.h"

#include <gtest/gtest.h>

namespace mobile {
namespace {

TEST(DomainManager, ResultsAndMessages) {
  const DomainManager manager;
  // The host is put in lower case and the path dropped, but "www" stays.
  EXPECT_EQ(manager.get_domain("https://WWW.Example.COM/path"), "www.example.com");
  EXPECT_EQ(base::message_of(manager.get_domain("mailto:someone").error()), "UrlHasNoDomain");
  EXPECT_EQ(base::message_of(manager.get_domain("").error()), "ParseError");
  // "co.uk" is a public suffix, so the root domain keeps one label more and drops "a.b".
  EXPECT_EQ(manager.get_root_domain("https://a.b.example.co.uk"), "example.co.uk");
  EXPECT_EQ(manager.get_root_domain("http://192.168.0.1/"), "192.168.0.1");
  // "com" is a suffix with no label in front, so there is nothing to register.
  EXPECT_EQ(base::message_of(manager.get_root_domain("https://com").error()), "CannotGetDomain");
  // The dot after "com" leaves an empty last label.
  EXPECT_EQ(base::message_of(manager.get_root_domain("https://example.com./").error()), "EmptyLabel");
}

TEST(HostParser, ResultsAndMessages) {
  const HostParser parser;
  auto info = parser.parse("www.example.co.uk");
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(std::get<host::HostInfoHost>(*info).tld, "co.uk");
  // The same suffix that is the tld above is refused when it is the whole host.
  EXPECT_EQ(base::message_of(parser.parse("co.uk").error()), "HostIsTld");
  EXPECT_EQ(base::message_of(parser.parse(" ").error()), "EmptyUrl");
}

TEST(HostFamily, UnreadableArgumentIsTheInternalError) {
  const std::string bad = "exa\xFFmple.com";
  auto domain = DomainManager().get_domain(bad);
  // The error must be the InternalError alternative, not a GetDomainError.
  ASSERT_TRUE(std::holds_alternative<base::InternalError>(domain.error()));
  EXPECT_EQ(base::message_of(domain.error()), "argument input: not valid UTF-8");
  auto parsed = HostParser().parse(bad);
  EXPECT_EQ(base::message_of(parsed.error()), "argument url: not valid UTF-8");
}

}  // namespace
}  // namespace mobile
