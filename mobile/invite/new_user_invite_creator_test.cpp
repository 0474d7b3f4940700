/*
 * Checks the layout of the signature body and the refusal of an unreadable e-mail.
 */
#include "mobile/invite/new_user_invite_creator.h"

#include <gtest/gtest.h>

namespace mobile {
namespace {

TEST(NewUserInviteCreator, BodyAndRefusal) {
  const NewUserInviteCreator creator;
  const std::vector<std::uint8_t> key = {0x01, 0x7C};
  // The e-mail, a "|" (0x7C), then the key, whose own 0x7C is not escaped.
  EXPECT_EQ(creator.create_signature_body("a@b", key), (std::vector<std::uint8_t>{'a', '@', 'b', 0x7C, 0x01, 0x7C}));
  EXPECT_EQ(creator.create_signature_body("a\xFF", key).error().message, "argument email: not valid UTF-8");
}

}  // namespace
}  // namespace mobile
