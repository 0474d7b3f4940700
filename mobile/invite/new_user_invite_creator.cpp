/*
 * Returns the body to sign for an invited user, built by common/invite from the e-mail text and
 * the vault key.
 */
#include "mobile/invite/new_user_invite_creator.h"

#include "common/invite/invite.h"
#include "common/url/unicode.h"

namespace mobile {

std::expected<std::vector<std::uint8_t>, base::InternalError> NewUserInviteCreator::create_signature_body(
    std::string_view email, std::span<const std::uint8_t> vault_key) const {
  return base::guard([&]() -> std::expected<std::vector<std::uint8_t>, base::InternalError> {
    // Only the e-mail is checked; the key is raw bytes of whatever length.
    if (!url::is_valid_utf8(email)) return std::unexpected(base::argument_error("email", "not valid UTF-8"));
    return invite::create_signature_body(email, vault_key);
  });
}

}  // namespace mobile
