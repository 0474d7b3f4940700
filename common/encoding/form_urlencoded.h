#pragma once

// The application/x-www-form-urlencoded format of the WHATWG URL Standard, on bytes.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace encoding {

struct FormPair {
  std::string name;
  // The decoded value; nothing when the pair had no "=" at all.
  std::optional<std::string> value;
  friend bool operator==(const FormPair&, const FormPair&) = default;
};

// Splits at "&" (empty pieces are skipped), each piece at its first "=", and decodes both
// sides: "+" is a space, "%" and two hex digits (either case) that byte, any other "%" stays.
// The bytes are not checked to be UTF-8.
std::vector<FormPair> form_urlencoded_parse(std::string_view query);

// Serializes name=value pairs joined by "&": a space is "+", the ASCII alphanumerics and
// "*", "-", ".", "_" stay, every other byte is "%" and two upper-case hex digits.
std::string form_urlencoded_serialize(const std::vector<std::pair<std::string_view, std::string_view>>& pairs);

// The serialization of one name or value.
void form_urlencoded_append(std::string& out, std::string_view text);

}  // namespace encoding
