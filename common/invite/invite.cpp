/*
 * Joins the e-mail text and the vault key into one byte vector, reserving the exact final size so
 * the appends never reallocate.
 */
#include "common/invite/invite.h"

namespace invite {

std::vector<std::uint8_t> create_signature_body(std::string_view email, std::span<const std::uint8_t> vault_key) {
  std::vector<std::uint8_t> body;
  body.reserve(email.size() + 1 + vault_key.size());
  body.insert(body.end(), email.begin(), email.end());
  body.push_back('|');
  body.insert(body.end(), vault_key.begin(), vault_key.end());
  return body;
}

}  // namespace invite
