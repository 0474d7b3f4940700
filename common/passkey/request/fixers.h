#pragma once

// Site fix-ups of WebAuthn creation requests that a strict reader refuses, and the byte-object
// normalisation they share with the assertion's request reading.

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace passkey {

// One site fix-up. A fix never fails: when it cannot do its work it returns the text unchanged.
class CreateRequestFixer {
 public:
  virtual ~CreateRequestFixer() = default;
  virtual bool applies(std::optional<std::string_view> site, std::string_view request) const = 0;
  virtual std::string fix(std::string request) const = 0;
};

// The seven fix-ups in the order they run: the "\u003d" unescaping, then those of the payment
// site, the marketplace, the pharmacy, the identity provider, the retailer and the mail
// provider. Built on first use, once per process.
const std::vector<std::unique_ptr<CreateRequestFixer>>& create_request_fixers();

// Byte arrays that a page serialised as objects ({"0":1,"1":255}) become arrays ([1,255]),
// anywhere in the value; an empty object becomes an empty array. Other values keep their form.
// The value's nesting must already be bounded (options_json_within_bounds).
nlohmann::ordered_json normalize_byte_objects(const nlohmann::ordered_json& value);

// The generic reading the fix-ups use: the value, or nothing for text that is not JSON or lies
// outside the options bounds.
std::optional<nlohmann::ordered_json> read_generic_json(std::string_view text);

// Compact JSON (no white space), or nothing when the value cannot be written.
std::optional<std::string> write_compact_json(const nlohmann::ordered_json& value);

}  // namespace passkey
