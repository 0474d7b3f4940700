#pragma once

// Strict typed reading of JSON records, shared by every record family that crosses into the
// extension: every key required; a missing key, null or a value of the wrong type fails the
// whole text with a DecodingError that says where; keys not listed are ignored. Integers are
// JSON numbers with a whole value that fits int64 (5, 5.0 and 5e0 read as 5; 5.5, "5", true and
// 9223372036854775808 fail). Texts over kMaxJSONSize or nested deeper than kMaxJSONDepth fail
// before any record is read.
//
//   bool mailbox(Core::StrictReader& r, const nlohmann::json& v, const std::string& at, Mailbox& out) {
//     return r.object(v, at) && r.integer(v, at, "id", out.id) && r.text(v, at, "email", out.email);
//   }
//   auto decoded = Core::decodeStrictJSON<Mailbox>(text, [](auto& r, const auto& v, Mailbox& out) {
//     return mailbox(r, v, "", out);
//   });

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace Core {

// Limits on a JSON text from outside.
inline constexpr std::size_t kMaxJSONSize = 16 * 1024 * 1024;
inline constexpr int kMaxJSONDepth = 32;

// Why a text did not decode: the kind (keyNotFound, valueNotFound, typeMismatch,
// dataCorrupted), where ("[0].autofillUrls[1].mode") and what was expected. Never quotes values.
struct DecodingError {
  std::string kind;
  std::string codingPath;
  std::string debugDescription;
  std::string message() const;
  friend bool operator==(const DecodingError&, const DecodingError&) = default;
};

// Reads the members of parsed JSON, keeping the first fault. Each reader returns false on a
// fault; `at` is the coding path of the object read.
class StrictReader {
 public:
  using json = nlohmann::json;

  const std::optional<DecodingError>& error() const { return error_; }

  bool fail(std::string kind, std::string where, std::string description);

  // `v` is an object (not null).
  bool object(const json& v, const std::string& at);
  bool text(const json& object, const std::string& at, const char* key, std::string& out);
  bool flag(const json& object, const std::string& at, const char* key, bool& out);
  bool integer(const json& object, const std::string& at, const char* key, std::int64_t& out);

  // The array under `key`, each element read by `decode(element, path, out)`.
  template <class T, class Decode>
  bool array(const json& object, const std::string& at, const char* key, std::vector<T>& out, Decode decode) {
    const json* v = field(object, at, key);
    if (!v) return false;
    return elements(*v, join(at, key), out, decode);
  }
  // `v` itself as an array.
  template <class T, class Decode>
  bool elements(const json& v, const std::string& where, std::vector<T>& out, Decode decode) {
    if (!v.is_array()) return fail("typeMismatch", where, "Expected to decode Array");
    out.clear();
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      T element;
      if (!decode(v[i], where + "[" + std::to_string(i) + "]", element)) return false;
      out.push_back(std::move(element));
    }
    return true;
  }

 private:
  static std::string join(const std::string& at, const std::string& key) { return at.empty() ? key : at + "." + key; }
  // The value under `key`: a fault when it is missing or null.
  const json* field(const json& object, const std::string& at, const char* key);

  std::optional<DecodingError> error_;
};

// Parses `text` within the size and depth limits.
std::expected<nlohmann::json, DecodingError> parseStrictJSON(std::string_view text);

// Parses `text` and reads one T from it with `decode(reader, json, out)`.
template <class T, class Decode>
std::expected<T, DecodingError> decodeStrictJSON(std::string_view text, Decode decode) {
  auto parsed = parseStrictJSON(text);
  if (!parsed) return std::unexpected(parsed.error());
  StrictReader reader;
  T out;
  if (!decode(reader, *parsed, out)) return std::unexpected(*reader.error());
  return out;
}

}  // namespace Core
