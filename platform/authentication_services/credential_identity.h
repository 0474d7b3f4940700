/*
 * Describes the accounts a provider can offer, as three final classes over an abstract base that
 * keeps the record identifier and the rank. Each class supplies its service identifier and account
 * text through the virtual methods, so a list can be shown without knowing the kinds. Equality
 * comes in two forms: operator== compares two objects of one known class, rank included, while
 * sameIdentity() works on base references and can leave the rank out.
 */
#pragma once

// Credential identities: what the system's identity store lists and hands back in a request.
// Immutable objects shared by std::shared_ptr<const ...>; the kind is the dynamic type.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/authentication_services/service_identifier.h"

namespace authentication_services {

using Bytes = std::vector<std::uint8_t>;

class ASCredentialIdentity {
 public:
  virtual ~ASCredentialIdentity() = default;
  // Returned by value because a passkey identity stores no service identifier and builds one on
  // each call.
  virtual ASCredentialServiceIdentifier serviceIdentifier() const = 0;
  // The account text: the password identity's user, the passkey's user name, the one-time
  // code's label.
  virtual const std::string& user() const = 0;
  // The password manager's identifier of the item; nothing when the identity has none.
  const std::optional<std::string>& recordIdentifier() const { return record_identifier_; }
  // The order of suggestions (higher first); 0 unless set.
  std::int64_t rank() const { return rank_; }
  // Not const, so it has to be called before the identity is shared as a pointer to const. To
  // change a stored rank, save an equal identity with the new rank.
  void setRank(std::int64_t rank) { rank_ = rank; }

 protected:
  explicit ASCredentialIdentity(std::optional<std::string> recordIdentifier)
      : record_identifier_(std::move(recordIdentifier)) {}
  // Protected, so code outside the hierarchy cannot slice an identity by copying it through the
  // base, while the derived classes remain copyable.
  ASCredentialIdentity(const ASCredentialIdentity&) = default;
  ASCredentialIdentity& operator=(const ASCredentialIdentity&) = default;

 private:
  std::optional<std::string> record_identifier_;
  std::int64_t rank_ = 0;
};

class ASPasswordCredentialIdentity final : public ASCredentialIdentity {
 public:
  ASPasswordCredentialIdentity(ASCredentialServiceIdentifier serviceIdentifier, std::string user,
                               std::optional<std::string> recordIdentifier)
      : ASCredentialIdentity(std::move(recordIdentifier)),
        service_identifier_(std::move(serviceIdentifier)),
        user_(std::move(user)) {}
  ASCredentialServiceIdentifier serviceIdentifier() const override { return service_identifier_; }
  const std::string& user() const override { return user_; }
  // Takes the concrete type on both sides, so it does not apply to base references; those need
  // sameIdentity().
  friend bool operator==(const ASPasswordCredentialIdentity& a, const ASPasswordCredentialIdentity& b) {
    return a.service_identifier_ == b.service_identifier_ && a.user_ == b.user_ &&
           a.recordIdentifier() == b.recordIdentifier() && a.rank() == b.rank();
  }

 private:
  ASCredentialServiceIdentifier service_identifier_;
  std::string user_;
};

class ASPasskeyCredentialIdentity final : public ASCredentialIdentity {
 public:
  // The credential ID comes before the user handle, and both are Bytes, so swapping them would
  // compile unnoticed.
  ASPasskeyCredentialIdentity(std::string relyingPartyIdentifier, std::string userName, Bytes credentialID,
                              Bytes userHandle, std::optional<std::string> recordIdentifier)
      : ASCredentialIdentity(std::move(recordIdentifier)),
        relying_party_identifier_(std::move(relyingPartyIdentifier)),
        user_name_(std::move(userName)),
        credential_id_(std::move(credentialID)),
        user_handle_(std::move(userHandle)) {}
  // The relying party as a domain.
  ASCredentialServiceIdentifier serviceIdentifier() const override {
    // The relying party "example.com" becomes {"example.com", domain}, so passkeys can be listed
    // by service like the other kinds.
    return {relying_party_identifier_, ASCredentialServiceIdentifier::IdentifierType::domain};
  }
  // The same string as userName(), reachable through the base. The reference is valid only as long
  // as the identity lives.
  const std::string& user() const override { return user_name_; }
  const std::string& relyingPartyIdentifier() const { return relying_party_identifier_; }
  const std::string& userName() const { return user_name_; }
  const Bytes& credentialID() const { return credential_id_; }
  const Bytes& userHandle() const { return user_handle_; }
  // Compares the same fields as the passkey branch of sameIdentity() with rank; a new field has to
  // be added in both places to keep them in agreement.
  friend bool operator==(const ASPasskeyCredentialIdentity& a, const ASPasskeyCredentialIdentity& b) {
    return a.relying_party_identifier_ == b.relying_party_identifier_ && a.user_name_ == b.user_name_ &&
           a.credential_id_ == b.credential_id_ && a.user_handle_ == b.user_handle_ &&
           a.recordIdentifier() == b.recordIdentifier() && a.rank() == b.rank();
  }

 private:
  std::string relying_party_identifier_;
  std::string user_name_;
  Bytes credential_id_;
  Bytes user_handle_;
};

// A one-time code has no user name of its own here, so its label serves as the account text.
class ASOneTimeCodeCredentialIdentity final : public ASCredentialIdentity {
 public:
  ASOneTimeCodeCredentialIdentity(ASCredentialServiceIdentifier serviceIdentifier, std::string label,
                                  std::optional<std::string> recordIdentifier)
      : ASCredentialIdentity(std::move(recordIdentifier)),
        service_identifier_(std::move(serviceIdentifier)),
        label_(std::move(label)) {}
  ASCredentialServiceIdentifier serviceIdentifier() const override { return service_identifier_; }
  const std::string& user() const override { return label_; }
  const std::string& label() const { return label_; }
  friend bool operator==(const ASOneTimeCodeCredentialIdentity& a, const ASOneTimeCodeCredentialIdentity& b) {
    return a.service_identifier_ == b.service_identifier_ && a.label_ == b.label_ &&
           a.recordIdentifier() == b.recordIdentifier() && a.rank() == b.rank();
  }

 private:
  ASCredentialServiceIdentifier service_identifier_;
  std::string label_;
};

// Whether two identities are of one kind with equal fields (`rank` included only when asked).
bool sameIdentity(const ASCredentialIdentity& a, const ASCredentialIdentity& b, bool compareRank = true);

}  // namespace authentication_services
