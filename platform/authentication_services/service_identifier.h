#pragma once

#include <string>

namespace authentication_services {

// A site the system asks about: a domain ("example.com") or a URL ("https://example.com/login").
struct ASCredentialServiceIdentifier {
  enum class IdentifierType { domain, URL };

  std::string identifier;
  IdentifierType type = IdentifierType::domain;

  friend bool operator==(const ASCredentialServiceIdentifier&, const ASCredentialServiceIdentifier&) = default;
};

}  // namespace authentication_services
