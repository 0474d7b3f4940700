/*
 * Checks is_email_valid against one table of addresses, valid forms first and rejected ones after
 * them. Length limits are tested in pairs, with one row exactly at the limit and one a single byte
 * over, so an off-by-one in either direction shows up.
 */
#include "common/validation/email.h"

#include <gtest/gtest.h>

#include <string>

namespace validation {
namespace {

// Joins count labels of the given length with dots. labels(4, 62) is 4 * 62 + 3 = 251 bytes, so
// ".aa" brings the domain to 254 while each label stays under its own limit of 63.
std::string labels(int count, int length) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? "." : "") + std::string(static_cast<std::size_t>(length), 'a');
  return out;
}

TEST(IsEmailValid, JudgesSyntaxAndLengths) {
  struct Case {
    std::string email;
    bool valid;
  };
  // The literal with \xff is split because a hex escape takes in every hex digit that follows, and
  // the "e" of "er" is one. The row with an inner NUL passes its length, 17, because the
  // constructor would otherwise stop at the NUL.
  const Case kCases[] = {
      {"user@example.com", true},
      {"first.last+tag@sub.example.co", true},
      {"!#$%&'*+-/=?^_`{|}~@example.com", true},
      {"user@localhost", true},
      {"\"john doe\"@example.com", true},
      {"\"a\\\"b\"@example.com", true},
      {"\"a@b\"@example.com", true},  // split at the last "@"
      {"\"tab\there\"@example.com", true},
      {"us\xc3\xa9r@ex\xc3\xa4mple.de", true},
      {"user@[192.168.0.1]", true},
      {"user@[IPv6:2001:db8::1]", true},
      {"John Doe <john@example.com>", true},
      {"\"Doe, John\" <john@example.com>", true},
      {"John Q. Public <jqp@example.com>", true},
      {"<john@example.com>", true},
      {std::string(64, 'a') + "@example.com", true},
      {std::string(65, 'a') + "@example.com", false},
      {"a@" + std::string(63, 'b') + ".com", true},
      {"a@" + std::string(64, 'b') + ".com", false},
      {"a@" + labels(4, 62) + ".aa", true},    // 254 bytes
      {"a@" + labels(4, 62) + ".aaa", false},  // 255 bytes
      {"", false},
      {"plainaddress", false},
      {"@example.com", false},
      {"user@", false},
      {"a@b@example.com", false},
      {"\"\"@example.com", false},  // nothing between the quotes
      {"\"unterminated@example.com", false},
      {"\"bad\\\"@example.com", false},
      {".user@example.com", false},
      {"user.@example.com", false},
      {"us..er@example.com", false},
      {"us er@example.com", false},
      {" user@example.com", false},  // no trimming
      {"user@example.com ", false},
      {"user@-example.com", false},
      {"user@example-.com", false},
      {"user@example..com", false},
      {"user@example.com.", false},
      {"user@exa_mple.com", false},
      {"user@[300.1.1.1]", false},
      {"user@[not an address]", false},
      {"<john@example.com", false},
      {"John <john@example.com", false},
      {"John <john@example.com> ", false},
      {"John@Doe <john@example.com>", false},
      {"us\xff" "er@example.com", false},  // ill-formed UTF-8
      {"user@exam\xc3" "ple.com", false},
      {std::string("us\0er@example.com", 17), false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(is_email_valid(c.email), c.valid) << c.email;
  }
}

}  // namespace
}  // namespace validation
