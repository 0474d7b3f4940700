#include "common/invite/invite.h"

#include <string>

#include <gtest/gtest.h>

namespace invite {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Invite, EmailSeparatorAndKey) {
  struct Case {
    std::string email;
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> body;
  };
  const Case kCases[] = {
      {"", {}, {0x7C}},
      {"a@b.c", {0x00, 0xFF}, {'a', '@', 'b', '.', 'c', 0x7C, 0x00, 0xFF}},
      {"A@B.C", {}, bytes("A@B.C|")},  // no case folding
      {" a@b ", {}, bytes(" a@b |")},  // no trimming
      {"a|b@x", bytes("K"), bytes("a|b@x|K")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.email);
    EXPECT_EQ(create_signature_body(c.email, c.key), c.body);
  }
}

// Kept as the verifier reads it: an "|" can move between e-mail and key.
TEST(Invite, TheBodyIsNotInjective) {
  EXPECT_EQ(create_signature_body("a|b@x", bytes("K")), create_signature_body("a", bytes("b@x|K")));
}

}  // namespace
}  // namespace invite
