#pragma once

// The login list's state holder for one AutoFill request: it loads the host's logins, scores
// them against the request (its service identifiers, or the relying party of a passkey
// assertion), splits them into suggestions and other logins, filters them by the search text,
// sorts them by a table column and remembers that column in the user's defaults. It also names
// the website a new login starts with. Main actor only.

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AutoFillEngine/containers.h"
#include "AutoFillEngine/models.h"
#include "AutoFillEngine/modes.h"
#include "platform/foundation/user_defaults.h"
#include "platform/ui/observable.h"
#include "platform/ui/table.h"

namespace AutoFillEngine {

struct LoginListViewState {
  struct Loaded {
    bool isEmpty = false;  // the host offered no login at all
    friend bool operator==(const Loaded&, const Loaded&) = default;
  };
  struct Error {
    std::string message;  // the failure's localised description
    friend bool operator==(const Error&, const Error&) = default;
  };
  struct Loading {
    friend bool operator==(const Loading&, const Loading&) = default;
  };

  std::variant<Loaded, Error, Loading> value = Loading{};

  static LoginListViewState loaded(bool isEmpty) { return {Loaded{isEmpty}}; }
  static LoginListViewState error(std::string message) { return {Error{std::move(message)}}; }
  static LoginListViewState loading() { return {Loading{}}; }

  bool isLoaded() const { return std::holds_alternative<Loaded>(value); }
  bool isError() const { return std::holds_alternative<Error>(value); }
  bool isLoading() const { return std::holds_alternative<Loading>(value); }
  friend bool operator==(const LoginListViewState&, const LoginListViewState&) = default;
};

// One login of a list: a pointer into the logins of the load, which every list drawn from them
// keeps alive. Filtering and sorting thousands of logins copies none of them.
using LoginRow = const LoginUiModel*;

// An immutable list of logins that copies share (the model, its observers and the table). Read
// as a list of LoginUiModel; equal when the logins are equal in order.
class LoginList {
 public:
  using Rows = std::vector<LoginRow>;

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = LoginUiModel;
    using difference_type = std::ptrdiff_t;
    using pointer = const LoginUiModel*;
    using reference = const LoginUiModel&;
    const_iterator() = default;
    explicit const_iterator(Rows::const_iterator at) : at_(at) {}
    reference operator*() const { return **at_; }
    pointer operator->() const { return *at_; }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) { return const_iterator(at_++); }
    friend bool operator==(const const_iterator&, const const_iterator&) = default;

   private:
    Rows::const_iterator at_{};
  };

  LoginList();
  // A list of `logins`, which it owns.
  explicit LoginList(std::vector<LoginUiModel> logins);
  // A list of `rows` drawn from this list's logins (any of them, in any order).
  LoginList subset(Rows rows) const;

  std::size_t size() const { return rows_->size(); }
  bool empty() const { return rows_->empty(); }
  const LoginUiModel& operator[](std::size_t i) const { return *(*rows_)[i]; }
  LoginRow row(std::size_t i) const { return (*rows_)[i]; }
  const_iterator begin() const { return const_iterator(rows_->begin()); }
  const_iterator end() const { return const_iterator(rows_->end()); }
  // The rows, for a table; the pointer keeps the logins alive.
  const std::shared_ptr<const Rows>& shared() const { return rows_; }
  // Whether every title of the logins is in NFC (found once, when the list was made).
  bool titlesInNFC() const { return storage_->titlesInNFC; }

  friend bool operator==(const LoginList& a, const LoginList& b);

 private:
  struct Storage {
    std::vector<LoginUiModel> logins;
    bool titlesInNFC = true;
  };
  LoginList(std::shared_ptr<const Storage> storage, Rows rows);
  std::shared_ptr<const Storage> storage_;
  std::shared_ptr<const Rows> rows_;  // also owns storage_
};

struct LoginCollection {
  LoginList matched;     // the suggestions: matchScore greater than 0
  LoginList notMatched;  // every other login

  // The first login with `id`, in `matched` and then in `notMatched`; none without one.
  std::optional<LoginUiModel> login(std::string_view id) const;
  friend bool operator==(const LoginCollection&, const LoginCollection&) = default;
};

// The sort keys of the login table's columns, and the comparator of each.
namespace LoginSortKey {
inline constexpr std::string_view title = "title";
inline constexpr std::string_view lastAutofilledSortDate = "lastAutofilledSortDate";
inline constexpr std::string_view modificationDate = "modificationDate";
inline constexpr std::string_view creationDate = "creationDate";
}  // namespace LoginSortKey

// The comparator over `key` (one of LoginSortKey's) in `order`: titles by their texts, dates in
// time order. The model's sort compares titles by the code points of their NFC forms.
ui::KeyPathComparator<LoginUiModel> loginComparator(std::string_view key, ui::SortOrder order = ui::SortOrder::forward);

// The score of a login holding a passkey for the relying party of a passkey assertion.
inline constexpr std::int64_t kRelyingPartyMatchScore = INT64_MAX;

class LoginListViewModel : public ui::Observable {
 public:
  static constexpr std::string_view kSortOptionKey = "sortOption";
  static constexpr SortOption kDefaultSortOption = SortOption::lastAutofilledReverse;

  // Sets the start values; resolves and loads nothing. The sort option is kept in `defaults`
  // (the extension's standard defaults unless a test gives others).
  explicit LoginListViewModel(std::shared_ptr<foundation::UserDefaults> defaults = foundation::UserDefaults::standard());

  ui::Published<LoginListViewState> state{this, LoginListViewState::loading()};
  ui::Published<bool> isSorting{this, false};
  ui::Published<LoginList> allLogins{this};  // the last load's, in the host's order
  ui::Published<LoginCollection> collection{this};

  // The injected values: each resolved from its container the first time it is read, then kept
  // for the model's life.
  const std::vector<AS::ASCredentialServiceIdentifier>& serviceIdentifiers() { return serviceIdentifiers_.get(); }
  const std::optional<AS::ASPasskeyCredentialRequestParameters>& passkeyCredentialRequestParams() {
    return passkeyCredentialRequestParams_.get();
  }
  const CredentialRequest& passkeyRegistrationRequest() { return passkeyRegistrationRequest_.get(); }
  const std::shared_ptr<HostAppBridgeProtocol>& hostAppBridge() { return hostAppBridge_.get(); }
  const std::shared_ptr<MatchUrlsUseCase>& matchUrls() { return matchUrls_.get(); }
  const std::shared_ptr<MapServiceIdentifierToURLUseCase>& mapServiceIdentifierToURL() {
    return mapServiceIdentifierToURL_.get();
  }

  // The last sort chosen, as stored under "sortOption" (lastAutofilledReverse while none is).
  SortOption sortOption() const;

  // Loads and scores the host's logins into `allLogins` and sets `state`; returns at once once a
  // load has succeeded. An empty answer from a host that is not unlocked throws
  // AutoFillError::hostLocked (state and logins unchanged), the only error that leaves it; any
  // other failure becomes state error(its localised description). `collection` is not touched.
  asio::awaitable<void> load();

  // Rebuilds `collection` from `allLogins`: the logins whose title, or else whose e-mail or user
  // name, holds `searchTerm` (all for the empty text; compared in full lower case, nothing
  // trimmed); those scoring above 0 in `matched` by score (ties in the host's order), the others
  // in `notMatched` in the host's order.
  void filterLogins(std::string_view searchTerm);

  // Reorders both lists of `collection` by `comparator` (elements that compare equal keep their
  // order), with `isSorting` true meanwhile, and saves the sort option for the four column keys.
  void sort(const ui::KeyPathComparator<LoginUiModel>& comparator);

  bool isPasskeyRegistration() { return passkeyRegistrationRequest() != nullptr; }

  // The website of a new login: the relying party of a passkey assertion; none without service
  // identifiers; else the first identifier's scheme, "://", host and path (port, user, query and
  // fragment dropped), or its text unchanged when it is no URL with a scheme and a host.
  std::optional<std::string> urlForNewLogin();

 private:
  LoginList scored(const std::vector<Core::BridgedLogin>& logins);
  void saveSortOption(const ui::KeyPathComparator<LoginUiModel>& comparator);

  std::shared_ptr<foundation::UserDefaults> defaults_;
  di::Injected<std::vector<AS::ASCredentialServiceIdentifier>> serviceIdentifiers_;
  di::Injected<std::optional<AS::ASPasskeyCredentialRequestParameters>> passkeyCredentialRequestParams_;
  di::Injected<CredentialRequest> passkeyRegistrationRequest_;
  di::Injected<std::shared_ptr<HostAppBridgeProtocol>> hostAppBridge_;
  di::Injected<std::shared_ptr<MatchUrlsUseCase>> matchUrls_;
  di::Injected<std::shared_ptr<MapServiceIdentifierToURLUseCase>> mapServiceIdentifierToURL_;
};

}  // namespace AutoFillEngine
