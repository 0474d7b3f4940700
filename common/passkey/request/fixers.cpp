#include "common/passkey/request/fixers.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "common/passkey/request/listed_sites.h"
#include "common/passkey/webauthn/options_json.h"

namespace passkey {
namespace {

using Json = nlohmann::ordered_json;

bool contains(std::string_view text, std::string_view fragment) { return text.find(fragment) != text.npos; }

// The predicate of the site fix-ups: the site text first; the request text when no site text
// is given or it does not name the site.
bool names_site(std::optional<std::string_view> site, std::string_view request, std::string_view fragment) {
  if (site && contains(*site, fragment)) return true;
  return contains(request, fragment);
}

// Parses, hands the root object to `rewrite`, and writes the result when it reports a change.
template <class F>
std::string rewrite_object(std::string request, F&& rewrite) {
  auto value = read_generic_json(request);
  if (!value || !value->is_object()) return request;
  if (!rewrite(*value)) return request;
  auto written = write_compact_json(*value);
  return written ? std::move(*written) : request;
}

std::int64_t saturating_i64(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);  // truncates toward zero
}

// An "alg" as the marketplace writes it: an integer, or a text of decimal digits with an optional
// sign, within the signed 64-bit range. -1 is no algorithm.
std::optional<std::int64_t> usable_alg(const Json& alg) {
  std::optional<std::int64_t> value;
  if (alg.is_number_integer() && !alg.is_number_unsigned()) {
    value = alg.get<std::int64_t>();
  } else if (alg.is_number_unsigned()) {
    const auto u = alg.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) value = static_cast<std::int64_t>(u);
  } else if (alg.is_string()) {
    std::string_view text = alg.get_ref<const std::string&>();
    if (text.starts_with('+')) {
      text.remove_prefix(1);
      if (text.starts_with('-')) return std::nullopt;
    }
    if (text.empty() || text == "-") return std::nullopt;
    std::int64_t parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    value = parsed;
  }
  if (value == -1) return std::nullopt;
  return value;
}

// "user"."displayName" null becomes a copy of a text "name"; reports a change.
bool fill_display_name(Json& root) {
  auto user = root.find("user");
  if (user == root.end() || !user->is_object()) return false;
  auto name = user->find("name");
  auto display = user->find("displayName");
  if (name == user->end() || !name->is_string() || display == user->end() || !display->is_null()) return false;
  *display = *name;
  return true;
}

class UnescapeEqualsFixer final : public CreateRequestFixer {
 public:
  static constexpr std::string_view kEscaped = "\\u003d";
  bool applies(std::optional<std::string_view>, std::string_view request) const override {
    return contains(request, kEscaped);
  }
  std::string fix(std::string request) const override {
    std::string out;
    out.reserve(request.size());
    std::string_view rest = request;
    for (std::size_t at; (at = rest.find(kEscaped)) != rest.npos;) {
      out.append(rest.substr(0, at));
      out += '=';
      rest.remove_prefix(at + kEscaped.size());
    }
    out.append(rest);
    return out;
  }
};

class SiteFixer : public CreateRequestFixer {
 public:
  explicit SiteFixer(std::string_view fragment) : fragment_(fragment) {}
  bool applies(std::optional<std::string_view> site, std::string_view request) const override {
    return names_site(site, request, fragment_);
  }

 private:
  std::string_view fragment_;
};

// The payment site writes "timeout" as a fraction.
class TimeoutFixer final : public SiteFixer {
 public:
  using SiteFixer::SiteFixer;
  std::string fix(std::string request) const override {
    return rewrite_object(std::move(request), [](Json& root) {
      auto timeout = root.find("timeout");
      if (timeout == root.end() || !timeout->is_number()) return false;
      *timeout = saturating_i64(timeout->get<double>());
      return true;
    });
  }
};

// The marketplace writes "alg" as text and lists unusable entries.
class AlgorithmListFixer final : public SiteFixer {
 public:
  using SiteFixer::SiteFixer;
  std::string fix(std::string request) const override {
    return rewrite_object(std::move(request), [](Json& root) {
      auto params = root.find("pubKeyCredParams");
      if (params == root.end() || !params->is_array() || params->empty()) return false;
      Json rebuilt = Json::array();
      for (const Json& entry : *params) {
        if (!entry.is_object()) continue;
        auto alg = entry.find("alg");
        if (alg == entry.end()) continue;
        const auto value = usable_alg(*alg);
        if (!value) continue;
        Json kept = entry;
        kept["alg"] = *value;
        rebuilt.push_back(std::move(kept));
      }
      *params = std::move(rebuilt);
      return true;
    });
  }
};

// The pharmacy writes "requireResidentKey" as text.
class ResidentKeyTextFixer final : public SiteFixer {
 public:
  using SiteFixer::SiteFixer;
  std::string fix(std::string request) const override {
    return rewrite_object(std::move(request), [](Json& root) {
      auto selection = root.find("authenticatorSelection");
      if (selection == root.end() || !selection->is_object()) return false;
      auto rrk = selection->find("requireResidentKey");
      if (rrk == selection->end() || !rrk->is_string()) return false;
      const std::string& text = rrk->get_ref<const std::string&>();
      if (text != "true" && text != "false") return false;
      *rrk = (text == "true");
      return true;
    });
  }
};

// The identity provider serialises its byte arrays as objects.
class ByteObjectFixer final : public SiteFixer {
 public:
  using SiteFixer::SiteFixer;
  std::string fix(std::string request) const override {
    auto value = read_generic_json(request);
    if (!value) return request;
    auto written = write_compact_json(normalize_byte_objects(*value));
    return written ? std::move(*written) : request;
  }
};

// The retailer leaves "displayName" null.
class DisplayNameFixer final : public SiteFixer {
 public:
  using SiteFixer::SiteFixer;
  std::string fix(std::string request) const override {
    return rewrite_object(std::move(request), [](Json& root) { return fill_display_name(root); });
  }
};

// The mail provider leaves "displayName" null and "rp"."name" out. It may name the relying party,
// so a page's own request text counts only when the caller gave no site text: otherwise any page
// could put the provider's domain into its request and have that name recorded for itself.
class MailProviderFixer final : public CreateRequestFixer {
 public:
  bool applies(std::optional<std::string_view> site, std::string_view request) const override {
    const std::string_view text = site ? *site : request;
    return contains(text, kListedSites.mail_provider) || contains(text, kListedSites.mail_provider_short);
  }
  std::string fix(std::string request) const override {
    return rewrite_object(std::move(request), [](Json& root) {
      bool changed = fill_display_name(root);
      auto rp = root.find("rp");
      if (rp != root.end() && rp->is_object()) {
        auto name = rp->find("name");
        if (name == rp->end() || name->is_null()) {
          (*rp)["name"] = std::string(kListedSites.mail_provider_short);
          changed = true;
        }
      }
      return changed;
    });
  }
};

// A key of decimal digits with an optional leading "+" that fits 64 bits.
std::optional<std::uint64_t> index_key(std::string_view key) {
  if (key.starts_with('+')) key.remove_prefix(1);
  if (key.empty()) return std::nullopt;
  for (const char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t index = 0;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
  if (ec != std::errc() || end != key.data() + key.size()) return std::nullopt;
  return index;
}

// A byte as a page writes it: an integer from -128 to 255 (its low byte).
std::optional<std::uint8_t> byte_value(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u <= 0xFF) return static_cast<std::uint8_t>(u);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto i = value.get<std::int64_t>();
    if (i >= -128 && i <= 255) return static_cast<std::uint8_t>(i & 0xFF);
  }
  return std::nullopt;
}

}  // namespace

const std::vector<std::unique_ptr<CreateRequestFixer>>& create_request_fixers() {
  static const std::vector<std::unique_ptr<CreateRequestFixer>> fixers = [] {
    std::vector<std::unique_ptr<CreateRequestFixer>> list;
    list.push_back(std::make_unique<UnescapeEqualsFixer>());
    list.push_back(std::make_unique<TimeoutFixer>(kListedSites.payment));
    list.push_back(std::make_unique<AlgorithmListFixer>(kListedSites.marketplace));
    list.push_back(std::make_unique<ResidentKeyTextFixer>(kListedSites.pharmacy));
    list.push_back(std::make_unique<ByteObjectFixer>(kListedSites.identity_provider));
    list.push_back(std::make_unique<DisplayNameFixer>(kListedSites.retailer));
    list.push_back(std::make_unique<MailProviderFixer>());
    return list;
  }();
  return fixers;
}

nlohmann::ordered_json normalize_byte_objects(const nlohmann::ordered_json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(normalize_byte_objects(element));
    return out;
  }
  if (!value.is_object()) return value;
  std::map<std::uint64_t, std::uint8_t> bytes;
  bool byte_object = true;
  for (const auto& [key, member] : value.items()) {
    const auto index = index_key(key);
    const auto byte = byte_value(member);
    if (!index || !byte) {
      byte_object = false;
      break;
    }
    bytes[*index] = *byte;  // a later member with the same index wins
  }
  if (byte_object) {
    Json out = Json::array();
    for (const auto& [index, byte] : bytes) out.push_back(byte);
    return out;
  }
  Json out = Json::object();
  for (const auto& [key, member] : value.items()) out[key] = normalize_byte_objects(member);
  return out;
}

std::optional<nlohmann::ordered_json> read_generic_json(std::string_view text) {
  if (!options_json_within_bounds(text)) return std::nullopt;
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::string> write_compact_json(const nlohmann::ordered_json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace passkey
