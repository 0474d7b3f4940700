#pragma once

// Localised texts: the language in effect, string tables and format strings.
//
// A bundle's tables are JSON files `<resourcePath>/<language>.lproj/<table>.json`, each one object
// of texts (`{"Retry": "Erneut versuchen"}`), at most 1 MiB. `Bundle::localizedString` looks keys
// up there; a table that does not exist reads empty, one that does not parse is logged once and
// reads empty too. Tables are read once per file and kept for the life of the process.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace foundation {

// The language of the process: LC_ALL, LC_MESSAGES or LANG (the first that is set and not
// empty), cut at the first "_", "." or "@"; "en" for "C", "POSIX" or none.
std::string preferredLanguage();

using StringsTable = std::unordered_map<std::string, std::string>;

// A table's text, or none when it is not one JSON object of texts of at most 1 MiB.
std::optional<StringsTable> parseStringsTable(std::string_view json);

// One argument of a format: a text or an integer.
using FormatArgument = std::variant<std::string, std::int64_t>;

// Fills `format` with `args`: "%@" takes a text (or an integer, written in decimal), "%d" and
// "%lld" an integer, "%N$@" / "%N$d" / "%N$lld" the N-th argument, "%%" writes "%". Translations
// are outside input, so a specifier that is unknown, lacks its argument or names one of the other
// kind is written out as it stands.
std::string localizedFormat(std::string_view format, std::span<const FormatArgument> args);

namespace detail {
template <class T>
concept FormatArgumentLike = (std::is_integral_v<T> && !std::is_same_v<T, bool>) ||
                             std::is_convertible_v<const T&, std::string_view>;

template <class T>
FormatArgument formatArgument(const T& value) {
  if constexpr (std::is_integral_v<T>) {
    return static_cast<std::int64_t>(value);
  } else {
    return std::string(std::string_view(value));
  }
}
}  // namespace detail

template <class... Args>
  requires(detail::FormatArgumentLike<Args> && ...)
std::string localizedFormat(std::string_view format, const Args&... args) {
  const std::vector<FormatArgument> list{detail::formatArgument(args)...};
  return localizedFormat(format, std::span<const FormatArgument>(list));
}

}  // namespace foundation
