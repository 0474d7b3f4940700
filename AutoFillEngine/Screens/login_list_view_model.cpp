#include "AutoFillEngine/Screens/login_list_view_model.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "AutoFillEngine/Screens/text_forms.h"
#include "AutoFillEngine/errors.h"
#include "platform/foundation/localized_error.h"
#include "platform/foundation/url.h"

namespace AutoFillEngine {
namespace {

// The order of `count` elements that `less` sorts, elements it does not order keeping their
// places (a sort of positions, which breaks ties by position).
template <class Less>
std::vector<std::uint32_t> stableOrder(std::size_t count, Less less) {
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (less(a, b)) return true;
    if (less(b, a)) return false;
    return a < b;
  });
  return order;
}

bool isIdentity(const std::vector<std::uint32_t>& order) {
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] != i) return false;
  }
  return true;
}

LoginList reordered(const LoginList& list, const std::vector<std::uint32_t>& order) {
  if (isIdentity(order)) return list;
  LoginList::Rows rows;
  rows.reserve(list.size());
  for (std::uint32_t i : order) rows.push_back(list[i]);
  return LoginList(std::move(rows));
}

// Titles compare by the code points of their NFC forms (UTF-8 byte order is code point order);
// each title is brought into that form once per sort, not at every comparison.
LoginList sortedByTitle(const LoginList& list, ui::SortOrder sortOrder) {
  const std::size_t n = list.size();
  std::vector<std::string> normalised(n);  // only for titles not in NFC already
  std::vector<std::string_view> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& title = list[i].title;
    if (isNFC(title)) {
      keys[i] = title;
    } else {
      normalised[i] = nfc(title);
      keys[i] = normalised[i];
    }
  }
  const bool forward = sortOrder == ui::SortOrder::forward;
  return reordered(list, stableOrder(n, [&](std::uint32_t a, std::uint32_t b) {
                     return forward ? keys[a] < keys[b] : keys[b] < keys[a];
                   }));
}

LoginList sortedBy(const LoginList& list, const ui::KeyPathComparator<LoginUiModel>& comparator) {
  if (comparator.key() == LoginSortKey::title) return sortedByTitle(list, comparator.order());
  return reordered(list, stableOrder(list.size(), [&](std::uint32_t a, std::uint32_t b) {
                     return comparator.compare(list[a], list[b]) < 0;
                   }));
}

std::optional<SortOption> sortOptionOf(const ui::KeyPathComparator<LoginUiModel>& comparator) {
  struct Entry {
    std::string_view key;
    SortOption forward, reverse;
  };
  static constexpr Entry kEntries[] = {
      {LoginSortKey::title, SortOption::titleForward, SortOption::titleReverse},
      {LoginSortKey::lastAutofilledSortDate, SortOption::lastAutofilledForward, SortOption::lastAutofilledReverse},
      {LoginSortKey::modificationDate, SortOption::modificationForward, SortOption::modificationReverse},
      {LoginSortKey::creationDate, SortOption::creationForward, SortOption::creationReverse},
  };
  for (const auto& entry : kEntries) {
    if (comparator.key() == entry.key) {
      return comparator.order() == ui::SortOrder::forward ? entry.forward : entry.reverse;
    }
  }
  return std::nullopt;
}

}  // namespace

const std::shared_ptr<const LoginList::Rows>& LoginList::emptyRows() {
  static const auto* const rows = new std::shared_ptr<const Rows>(std::make_shared<const Rows>());
  return *rows;
}

std::optional<LoginUiModel> LoginCollection::login(std::string_view id) const {
  for (const LoginList* list : {&matched, &notMatched}) {
    auto it = std::find_if(list->begin(), list->end(), [&](const LoginUiModel& l) { return l.id == id; });
    if (it != list->end()) return *it;
  }
  return std::nullopt;
}

ui::KeyPathComparator<LoginUiModel> loginComparator(std::string_view key, ui::SortOrder order) {
  using C = ui::KeyPathComparator<LoginUiModel>;
  if (key == LoginSortKey::lastAutofilledSortDate) {
    return C(std::string(key), &LoginUiModel::lastAutofilledSortDate, order);
  }
  if (key == LoginSortKey::modificationDate) return C(std::string(key), &LoginUiModel::modificationDate, order);
  if (key == LoginSortKey::creationDate) return C(std::string(key), &LoginUiModel::creationDate, order);
  return C(std::string(LoginSortKey::title), &LoginUiModel::title, order);
}

LoginListViewModel::LoginListViewModel(std::shared_ptr<foundation::UserDefaults> defaults)
    : defaults_(std::move(defaults)),
      serviceIdentifiers_(ContextContainer::shared().serviceIdentifiers()),
      passkeyCredentialRequestParams_(ContextContainer::shared().passkeyCredentialRequestParams()),
      passkeyRegistrationRequest_(ContextContainer::shared().passkeyRegistrationRequest()),
      hostAppBridge_(ContextContainer::shared().hostAppBridge()),
      matchUrls_(UseCaseContainer::shared().matchUrls()),
      mapServiceIdentifierToURL_(UseCaseContainer::shared().mapServiceIdentifierToURL()) {}

SortOption LoginListViewModel::sortOption() const {
  auto raw = defaults_->integerForKey(kSortOptionKey);
  auto option = raw ? sortOptionFromRawValue(*raw) : std::nullopt;
  return option.value_or(kDefaultSortOption);
}

asio::awaitable<void> LoginListViewModel::load() {
  if (state.get().isLoaded()) co_return;
  if (state.get().isError()) state.set(LoginListViewState::loading());
  // Held over the waits: the model lives as long as this load runs.
  auto self = std::static_pointer_cast<LoginListViewModel>(shared_from_this());
  auto bridge = hostAppBridge();
  std::vector<Core::BridgedLogin> logins;
  std::optional<std::string> failure;
  try {
    logins = co_await bridge->requestLoginItems();
    if (logins.empty()) {
      // No logins also stands for a locked or absent host: ask which it is.
      const HostAppState host = co_await bridge->getHostState();
      if (!host.isUnlocked) throw AutoFillError::hostLocked();
    }
  } catch (const AutoFillError& e) {
    if (e.kind() == AutoFillError::Case::hostLocked) throw;
    failure = foundation::localizedDescription(e);
  } catch (...) {
    failure = foundation::localizedDescription(std::current_exception());
  }
  if (failure) {
    state.set(LoginListViewState::error(std::move(*failure)));
    co_return;
  }
  allLogins.set(scored(logins));
  state.set(LoginListViewState::loaded(allLogins.get().empty()));
}

std::vector<LoginUiModel> LoginListViewModel::scored(const std::vector<Core::BridgedLogin>& logins) {
  std::vector<LoginUiModel> out;
  out.reserve(logins.size());
  if (isPasskeyRegistration()) {
    for (const auto& login : logins) out.push_back(makeLoginUiModel(login, 0));
    return out;
  }
  std::unordered_map<std::string, std::int64_t> scores;
  for (const auto& identifier : serviceIdentifiers()) {
    auto url = mapServiceIdentifierToURL()->execute(identifier);
    if (!url) continue;
    for (const auto& [id, score] : matchUrls()->execute(*url, logins)) scores[id] += score;
  }
  const auto& parameters = passkeyCredentialRequestParams();
  for (const auto& login : logins) {
    std::int64_t score = 0;
    const bool holdsRelyingParty =
        parameters && std::any_of(login.passkeys.begin(), login.passkeys.end(), [&](const Core::BridgedPasskey& p) {
          return p.rpId == parameters->relyingPartyIdentifier;
        });
    if (holdsRelyingParty) {
      score = kRelyingPartyMatchScore;
    } else if (auto it = scores.find(login.id()); it != scores.end()) {
      score = it->second;
    }
    out.push_back(makeLoginUiModel(login, score));
  }
  return out;
}

void LoginListViewModel::filterLogins(std::string_view searchTerm) {
  const std::string term = lowercased(searchTerm);
  std::string lowered;  // one buffer for every login's texts
  auto holdsTerm = [&](const std::string& text) {
    lowercaseInto(text, lowered);
    return lowered.find(term) != std::string::npos;
  };
  LoginList::Rows matched, notMatched;
  for (const auto& login : allLogins.get()) {
    if (!searchTerm.empty() && !holdsTerm(login.title) && !holdsTerm(login.emailOrUsername)) continue;
    (login.matchScore > 0 ? matched : notMatched).push_back(login);
  }
  const auto order = stableOrder(matched.size(), [&](std::uint32_t a, std::uint32_t b) {
    return matched[a].matchScore > matched[b].matchScore;
  });
  if (!isIdentity(order)) {
    LoginList::Rows byScore;
    byScore.reserve(matched.size());
    for (std::uint32_t i : order) byScore.push_back(std::move(matched[i]));
    matched = std::move(byScore);
  }
  collection.set(LoginCollection{LoginList(std::move(matched)), LoginList(std::move(notMatched))});
}

void LoginListViewModel::sort(const ui::KeyPathComparator<LoginUiModel>& comparator) {
  isSorting.set(true);
  const LoginCollection& current = collection.get();
  LoginCollection sorted{sortedBy(current.matched, comparator), sortedBy(current.notMatched, comparator)};
  collection.set(std::move(sorted));
  saveSortOption(comparator);
  isSorting.set(false);
}

void LoginListViewModel::saveSortOption(const ui::KeyPathComparator<LoginUiModel>& comparator) {
  if (auto option = sortOptionOf(comparator)) defaults_->set(kSortOptionKey, rawValue(*option));
}

std::optional<std::string> LoginListViewModel::urlForNewLogin() {
  if (const auto& parameters = passkeyCredentialRequestParams()) return parameters->relyingPartyIdentifier;
  const auto& identifiers = serviceIdentifiers();
  if (identifiers.empty()) return std::nullopt;
  const std::string& text = identifiers.front().identifier;
  auto url = foundation::URL::fromString(text);
  if (!url || !url->scheme() || !url->host() || url->host()->empty()) return text;
  // The URL's parts are views of its text as written, so already percent-encoded; an IP literal
  // keeps its brackets, without which the text would be no URL.
  const std::string_view host = *url->host();
  const bool ipLiteral = host.data() > url->absoluteString().data() && host.data()[-1] == '[';
  std::string out;
  out.append(*url->scheme()).append("://");
  if (ipLiteral) out.push_back('[');
  out.append(host);
  if (ipLiteral) out.push_back(']');
  out.append(url->path());
  return out;
}

}  // namespace AutoFillEngine
