#pragma once

// The host platform's look-up of a relying party's related origins (the WebAuthn Level 3
// document at https://<rp id>/.well-known/webauthn), as the relying-party check waits for it.

#include <asio/awaitable.hpp>

#include <optional>
#include <string>
#include <vector>

namespace passkey {

struct RelatedOriginsAnswer {
  std::vector<std::string> origins;      // as the document lists them, unparsed
  std::optional<std::string> final_url;  // where the document was finally read from
  friend bool operator==(const RelatedOriginsAnswer&, const RelatedOriginsAnswer&) = default;
};

class RelatedOriginsFetcher {
 public:
  virtual ~RelatedOriginsFetcher() = default;
  // The answer for `url`, or nothing when the fetch failed (its reason is not kept). Resumes on
  // the awaiting coroutine's executor whichever thread the answer arrives on.
  virtual asio::awaitable<std::optional<RelatedOriginsAnswer>> fetch(std::string url) = 0;
};

}  // namespace passkey
