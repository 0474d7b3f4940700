#pragma once

// The core library's error conventions, shared by every module of common/, mobile/, totp/ and
// types/.
//
// Each offered object has an error family of its own (a type with one case per failure and the
// case's exact message text). Besides those cases, every offered operation can fail with the
// library's internal error: an argument that cannot be read from the caller's form, or an
// unexpected fault. `ApiResult<T, Family>` carries either.

#include <concepts>
#include <cstdint>
#include <exception>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace base {

// Quotes a text for use inside a message: double quotes around it; `"` and `\` escaped with a
// backslash; \n, \r, \t and \0 as such; every other control character as \u{hex} (lower-case
// hex, no leading zeros); everything else as is. Bytes that are not UTF-8 become U+FFFD.
std::string debug_quote(std::string_view text);

// "Case" or "Case(<debug_quote(text)>)": the message form of a case that holds a text.
std::string case_message(std::string_view case_name, std::optional<std::string_view> text = std::nullopt);

// The library's internal error. Its message is the whole user-facing text.
struct InternalError {
  std::string message;
  friend bool operator==(const InternalError&, const InternalError&) = default;
};

// "argument <name>: <reason>", for an argument the caller's form cannot give us.
InternalError argument_error(std::string_view argument, std::string_view reason);

// An unexpected fault: its message, or "Unknown panic!" when it has none.
InternalError panic_error(std::string_view message = {});

// Reads an enumeration from its integer value, refusing values outside `cases` with
// "argument <name>: Invalid <EnumName> enum value: <value>".
template <class Enum>
  requires std::is_enum_v<Enum>
std::expected<Enum, InternalError> enum_from_int(std::string_view argument, std::string_view enum_name,
                                                 std::int64_t value, std::initializer_list<Enum> cases) {
  for (Enum e : cases) {
    if (static_cast<std::int64_t>(std::to_underlying(e)) == value) return e;
  }
  return std::unexpected(argument_error(
      argument, std::string("Invalid ") + std::string(enum_name) + " enum value: " + std::to_string(value)));
}

// An offered operation's failure: a case of its family, or the internal error.
template <class Family>
using ApiError = std::variant<Family, InternalError>;

template <class T, class Family>
using ApiResult = std::expected<T, ApiError<Family>>;

// The message of either kind of failure. A family provides `std::string message() const`.
template <class Family>
std::string message_of(const ApiError<Family>& error) {
  if (const auto* internal = std::get_if<InternalError>(&error)) return internal->message;
  return std::get<Family>(error).message();
}

// Runs `body` (which returns an ApiResult) and turns an escaping exception into the internal
// error, so that no fault crosses the library's boundary.
template <class F>
auto guard(F&& body) -> std::invoke_result_t<F> {
  using Result = std::invoke_result_t<F>;
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& e) {
    return Result(std::unexpect, panic_error(e.what()));
  } catch (...) {
    return Result(std::unexpect, panic_error());
  }
}

}  // namespace base
