#pragma once

// NSError: an error as the platform hands it around, a domain, a code and texts in the user
// information. It is thrown as it is (it derives from std::exception, `what()` being its
// localized description).

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>

namespace foundation {

inline constexpr std::string_view NSCocoaErrorDomain = "NSCocoaErrorDomain";
// The user-information key of the text an error shows.
inline constexpr std::string_view NSLocalizedDescriptionKey = "NSLocalizedDescription";

class NSError : public std::exception {
 public:
  using UserInfo = std::map<std::string, std::string, std::less<>>;

  NSError(std::string domain, std::int64_t code, UserInfo userInfo = {});

  const std::string& domain() const { return domain_; }
  std::int64_t code() const { return code_; }
  const UserInfo& userInfo() const { return user_info_; }
  // The user information's NSLocalizedDescription, else "The operation couldn’t be completed.
  // (<domain> error <code>.)".
  const std::string& localizedDescription() const { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

  friend bool operator==(const NSError& a, const NSError& b) {
    return a.domain_ == b.domain_ && a.code_ == b.code_ && a.user_info_ == b.user_info_;
  }

 private:
  std::string domain_;
  std::int64_t code_;
  UserInfo user_info_;
  std::string description_;
};

}  // namespace foundation
