/*
 * Parses JSON text under size and depth limits and reads typed fields from the result. The
 * StrictReader methods return false on failure and leave the cause in error_, so callers can chain
 * them with &&. The typed readers go through field first, which settles missing and null values
 * before the type is looked at.
 */
#include "Core/strict_json.h"

#include <cmath>
#include <limits>

namespace Core {
namespace {

// Thrown from the parser callback to leave the parse at once. It is not a json::exception, so it
// gets its own catch and message.
struct TooDeep {};

}  // namespace

std::string DecodingError::message() const {
  return kind + (codingPath.empty() ? "" : " at " + codingPath) + ": " + debugDescription;
}

bool StrictReader::fail(std::string kind, std::string where, std::string description) {
  // Only the first error is kept; later calls cannot replace the original cause.
  if (!error_) error_ = DecodingError{std::move(kind), std::move(where), std::move(description)};
  return false;
}

const StrictReader::json* StrictReader::field(const json& object, const std::string& at, const char* key) {
  auto it = object.find(key);
  if (it == object.end()) {
    // The path is that of the enclosing object, since the key has none; a null is reported at the
    // key's own path.
    fail("keyNotFound", at, std::string("No value associated with key \"") + key + "\"");
    return nullptr;
  }
  if (it->is_null()) {
    fail("valueNotFound", join(at, key), "Expected a value but found null instead");
    return nullptr;
  }
  return &*it;
}

bool StrictReader::object(const json& v, const std::string& at) {
  if (v.is_null()) return fail("valueNotFound", at, "Expected a value but found null instead");
  if (!v.is_object()) return fail("typeMismatch", at, "Expected to decode Dictionary");
  return true;
}

bool StrictReader::text(const json& object, const std::string& at, const char* key, std::string& out) {
  const json* v = field(object, at, key);
  if (!v) return false;
  if (!v->is_string()) return fail("typeMismatch", join(at, key), "Expected to decode String");
  out = v->get<std::string>();
  return true;
}

bool StrictReader::flag(const json& object, const std::string& at, const char* key, bool& out) {
  const json* v = field(object, at, key);
  if (!v) return false;
  if (!v->is_boolean()) return fail("typeMismatch", join(at, key), "Expected to decode Bool");
  out = v->get<bool>();
  return true;
}

bool StrictReader::integer(const json& object, const std::string& at, const char* key, std::int64_t& out) {
  const json* v = field(object, at, key);
  if (!v) return false;
  std::string where = join(at, key);
  // This test must precede is_number_integer, which is also true for unsigned values;
  // 9223372036854775808 would otherwise be converted to a negative number.
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return fail("dataCorrupted", where, "Number does not fit in Int64");
    }
    out = static_cast<std::int64_t>(u);
    return true;
  }
  if (v->is_number_integer()) {
    out = v->get<std::int64_t>();
    return true;
  }
  if (v->is_number_float()) {
    // 5e0 arrives as 5.0 and is accepted, 5.5 differs from its truncation and fails. The range has
    // to be checked before the cast, because converting a double outside int64 is undefined.
    double d = v->get<double>();
    // 2^63 is the first double past int64; -2^63 is exactly representable.
    if (!std::isfinite(d) || std::trunc(d) != d || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
      return fail("dataCorrupted", where, "Number is not a whole number that fits in Int64");
    }
    out = static_cast<std::int64_t>(d);
    return true;
  }
  return fail("typeMismatch", where, "Expected to decode Int64");
}

std::expected<nlohmann::json, DecodingError> parseStrictJSON(std::string_view text) {
  using json = nlohmann::json;
  if (text.size() > kMaxJSONSize) {
    return std::unexpected(DecodingError{"dataCorrupted", "", "The given data is larger than the limit"});
  }
  try {
    // The callback returns true so that the parser keeps each value; returning false would
    // silently discard it.
    json::parser_callback_t limit_depth = [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxJSONDepth) throw TooDeep{};
      return true;
    };
    return json::parse(text.begin(), text.end(), limit_depth);
  } catch (const TooDeep&) {
    return std::unexpected(DecodingError{"dataCorrupted", "", "The given data is nested too deeply"});
  } catch (const json::exception&) {
    // Covers syntax errors and also numbers too large for a double, such as 1e400, which the
    // parser rejects itself.
    return std::unexpected(DecodingError{"dataCorrupted", "", "The given data was not valid JSON"});
  }
}

}  // namespace Core
