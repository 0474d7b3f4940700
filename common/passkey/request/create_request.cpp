/*
 * Reads creation options from JSON in stages, going further only when the strict reader refuses
 * the text. The site fixers rewrite the text first; then the parsed value is normalised, written
 * out and read strictly again. Should that fail too, the fixed text without normalisation gets a
 * last reading, whose reason is the one reported. Each successful route through
 * fix_create_request_text fills in the default algorithms, while parse_creation_options returns
 * the list as read.
 */
#include "common/passkey/request/create_request.h"

#include <utility>

#include "common/passkey/request/fixers.h"
#include "common/passkey/webauthn/options_json.h"

namespace passkey {
namespace {

using Json = nlohmann::ordered_json;

// Texts a page wrote for booleans and null become those values, anywhere in the value.
void literal_texts_to_values(Json& value) {
  // Only the whole, exact text counts, so "True" stays a text. Each assignment destroys the string
  // that `text` refers to, so it must not be read afterwards.
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (text == "true") {
      value = true;
    } else if (text == "false") {
      value = false;
    } else if (text == "null") {
      value = nullptr;
    }
    return;
  }
  if (value.is_structured()) {
    for (Json& child : value) literal_texts_to_values(child);
  }
}

// Required texts and booleans that pages leave null get a value a strict reader takes.
void fill_required_nulls(Json& root) {
  if (!root.is_object()) return;
  if (auto user = root.find("user"); user != root.end() && user->is_object()) {
    if (auto d = user->find("displayName"); d != user->end() && d->is_null()) *d = "null";
    if (auto n = user->find("name"); n != user->end() && n->is_null()) *n = "null";
  }
  if (auto s = root.find("authenticatorSelection"); s != root.end() && s->is_object()) {
    if (auto r = s->find("requireResidentKey"); r != s->end() && r->is_null()) *r = false;
  }
}

// An empty "pubKeyCredParams" stands for WebAuthn's default pair, ES256 then RS256.
CreationOptions with_default_parameters(CreationOptions options) {
  if (options.pub_key_cred_params.empty()) {
    options.pub_key_cred_params = {{"public-key", -7}, {"public-key", -257}};
  }
  return options;
}

std::expected<CreationOptions, std::string> finish(std::expected<CreationOptions, std::string> read) {
  if (!read) return read;
  return with_default_parameters(std::move(*read));
}

}  // namespace

namespace detail {

std::expected<CreationOptions, std::string> fix_create_request_text(std::string_view request,
                                                                    std::optional<std::string_view> site) {
  // Trying the unchanged text first keeps the fixers and the normalisation away from requests that
  // are already valid.
  auto strict = read_creation_options_json(request);
  if (strict) return with_default_parameters(std::move(*strict));

  std::string current(request);
  // Each fixer sees the output of those before it, both in its test and in its rewrite, so their
  // order can matter.
  for (const auto& fixer : create_request_fixers()) {
    if (fixer->applies(site, current)) current = fixer->fix(std::move(current));
  }

  auto value = read_generic_json(current);
  if (!value) return finish(read_creation_options_json(current));
  // This must run before the null filling: a displayName of "null" becomes a null here and is
  // turned back into the text "null" by the next call.
  literal_texts_to_values(*value);
  fill_required_nulls(*value);
  auto written = write_compact_json(*value);
  if (!written) return finish(read_creation_options_json(current));
  auto normalised = read_creation_options_json(*written);
  if (normalised) return with_default_parameters(std::move(*normalised));
  // The text before normalisation is read here, so a value spoilt by the conversion of literal
  // texts gets another chance, and the reason describes the fixed request.
  return finish(read_creation_options_json(current));
}

}  // namespace detail

namespace {

PasskeyError parsing_error(const std::string& reason) {
  return PasskeyError::serialization_error("Error parsing request: " + reason);
}

}  // namespace

std::expected<CreationOptions, PasskeyError> fix_create_request(std::string_view request,
                                                                std::optional<std::string_view> site) {
  auto options = detail::fix_create_request_text(request, site);
  if (!options) return std::unexpected(parsing_error(options.error()));
  return std::move(*options);
}

std::expected<CreationOptions, PasskeyError> parse_creation_options(std::string_view text) {
  auto options = read_creation_options_json(text);
  if (!options) return std::unexpected(parsing_error(options.error()));
  return std::move(*options);
}

}  // namespace passkey
