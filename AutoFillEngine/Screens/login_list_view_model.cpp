/*
 * Loads the host's logins, scores them against the request, and keeps the filtered and sorted
 * collection the table shows. Data goes one way: load() fills `allLogins` with scored logins and
 * sets the state, filterLogins() splits them into matched and other rows, and sort() reorders
 * those two lists. A LoginList is a vector of pointers into shared storage that does not change,
 * so filtering and sorting move pointers and do not copy logins. filterLogins() must follow
 * load(), since only it builds the collection from the loaded logins.
 */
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

// The order of `count` elements that `less` (of two positions) sorts, elements it does not order
// keeping their order.
template <class Less>
std::vector<std::uint32_t> stableOrder(std::size_t count, Less less) {
  std::vector<std::uint32_t> order(count);
  // The result holds old positions in their new order. Scores 2, 5, 5 sorted highest first give 1,
  // 2, 0: the two fives keep their order and the first element goes last.
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), less);
  return order;
}

// Lets callers keep a list that is already in order; an empty order counts as one.
bool isIdentity(const std::vector<std::uint32_t>& order) {
  for (std::uint32_t i = 0; i < order.size(); ++i) {
    if (order[i] != i) return false;
  }
  return true;
}

LoginList reordered(const LoginList& list, const std::vector<std::uint32_t>& order) {
  // Returning the same list shares its rows, so a later comparison ends at the pointer check and
  // does not look at the logins.
  if (isIdentity(order)) return list;
  LoginList::Rows rows;
  rows.reserve(list.size());
  for (std::uint32_t i : order) rows.push_back(list.row(i));
  return list.subset(std::move(rows));
}

template <class Less>
LoginList stablySorted(const LoginList& list, Less less) {
  // Copies the row pointers, not the logins. The shared rows are const and may be in use by the
  // table, so they are not sorted in place.
  LoginList::Rows rows = *list.shared();
  std::stable_sort(rows.begin(), rows.end(), less);
  if (std::equal(rows.begin(), rows.end(), list.shared()->begin())) return list;
  return list.subset(std::move(rows));
}

// Titles compare by the code points of their NFC forms (UTF-8 byte order is code point order).
// Logins whose titles are all in NFC already (ASCII ones are) compare them as they stand;
// otherwise each title is brought into NFC once per sort, not at every comparison, and the sort
// moves small entries of a key and a position.
LoginList sortedByTitle(const LoginList& list, ui::SortOrder sortOrder) {
  const bool forward = sortOrder == ui::SortOrder::forward;
  if (list.titlesInNFC()) {
    if (forward) return stablySorted(list, [](LoginRow a, LoginRow b) { return a->title < b->title; });
    // The reverse order swaps the operands instead of turning the sorted result round, so equal
    // titles keep their order in both directions.
    return stablySorted(list, [](LoginRow a, LoginRow b) { return b->title < a->title; });
  }
  struct Entry {
    std::string_view key;
    std::uint32_t index;
  };
  const std::size_t n = list.size();
  std::vector<std::string> normalised;  // the titles not in NFC, in NFC
  normalised.reserve(n);                // no reallocation: the keys view these strings
  std::vector<Entry> entries(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string& title = list[i].title;
    // A title already in NFC is viewed where it stands in the list; any other is normalised into
    // `normalised` and viewed there.
    entries[i] = {isNFC(title) ? std::string_view(title) : std::string_view(normalised.emplace_back(nfc(title))), i};
  }
  if (forward) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  } else {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return b.key < a.key; });
  }
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = entries[i].index;
  return reordered(list, order);
}

LoginList sortedBy(const LoginList& list, const ui::KeyPathComparator<LoginUiModel>& comparator) {
  // Titles take their own path because of the NFC rule; other keys are compared through the
  // comparator, which brings its own direction.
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
  // A key outside the table has no option to save, and saveSortOption then leaves the stored one
  // as it is.
  return std::nullopt;
}

}  // namespace

namespace {
// A list's rows, with the logins they point into.
struct RowsAndStorage {
  LoginList::Rows rows;
  std::shared_ptr<const void> storage;
};
}  // namespace

// Even an empty list has storage and a rows vector, so the other methods can dereference `rows_`
// without a null check.
LoginList::LoginList() : LoginList(std::make_shared<const Storage>(), {}) {}

LoginList::LoginList(std::vector<LoginUiModel> logins) {
  // Worked out before the next line moves the logins away, and stored with them so that every
  // subset can use it.
  const bool inNFC = std::all_of(logins.begin(), logins.end(), [](const LoginUiModel& l) { return isNFC(l.title); });
  auto storage = std::make_shared<const Storage>(Storage{std::move(logins), inNFC});
  Rows rows;
  rows.reserve(storage->logins.size());
  // These pointers stay valid because the storage is const from here on, so its vector cannot grow
  // or move its elements.
  for (const auto& login : storage->logins) rows.push_back(&login);
  *this = LoginList(std::move(storage), std::move(rows));
}

LoginList::LoginList(std::shared_ptr<const Storage> storage, Rows rows) : storage_(storage) {
  auto both = std::make_shared<const RowsAndStorage>(RowsAndStorage{std::move(rows), std::move(storage)});
  // The aliasing constructor makes a pointer to the rows that owns the whole pair. Whoever holds
  // only shared(), as a table section does, therefore keeps the logins alive too.
  rows_ = std::shared_ptr<const Rows>(both, &both->rows);
}

LoginList LoginList::subset(Rows rows) const { return LoginList(storage_, std::move(rows)); }

bool operator==(const LoginList& a, const LoginList& b) {
  // Lists sharing their rows are equal without a walk. Otherwise rows are compared in order, first
  // by pointer and then by value, so separately loaded lists with equal logins are equal too.
  if (a.rows_ == b.rows_) return true;
  return std::equal(a.rows_->begin(), a.rows_->end(), b.rows_->begin(), b.rows_->end(),
                    [](LoginRow x, LoginRow y) { return x == y || *x == *y; });
}

std::optional<LoginUiModel> LoginCollection::login(std::string_view id) const {
  // Searches the matched rows first and returns a copy; a login the filter left out is not found.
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
  // A key that is none of the three dates falls back to the title, and the comparator then carries
  // the title's key, not the one passed in.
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
  // Both a missing value and a number that stands for no option give the default.
  return option.value_or(kDefaultSortOption);
}

asio::awaitable<void> LoginListViewModel::load() {
  // A loaded model does not ask the host again. After an error the state returns to loading first,
  // so that a retry shows progress.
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
      // Thrown inside the try block on purpose: the first handler below passes it on to the
      // caller, while an unlocked host with no logins goes on to the empty loaded state.
      if (!host.isUnlocked) throw AutoFillError::hostLocked();
    }
  } catch (const AutoFillError& e) {
    // Only a locked host leaves as an exception. Other failures become a message in the error
    // state, where the user can retry.
    if (e.kind() == AutoFillError::Case::hostLocked) throw;
    failure = foundation::localizedDescription(e);
  } catch (...) {
    failure = foundation::localizedDescription(std::current_exception());
  }
  if (failure) {
    state.set(LoginListViewState::error(std::move(*failure)));
    co_return;
  }
  // The logins are stored before the state changes, because the next line reads them back and the
  // view takes the loaded state to mean they are there.
  allLogins.set(scored(logins));
  state.set(LoginListViewState::loaded(allLogins.get().empty()));
}

LoginList LoginListViewModel::scored(const std::vector<Core::BridgedLogin>& logins) {
  std::vector<LoginUiModel> out;
  out.reserve(logins.size());
  auto add = [&out](const Core::BridgedLogin& login, std::int64_t score) {
    out.push_back(makeLoginUiModel(login, score));
  };
  if (isPasskeyRegistration()) {
    // A passkey can be added to any login, so no address is matched: every score is 0 and the
    // host's order is kept.
    for (const auto& login : logins) add(login, 0);
    return LoginList(std::move(out));
  }
  std::unordered_map<std::string, std::int64_t> scores;
  for (const auto& identifier : serviceIdentifiers()) {
    auto url = mapServiceIdentifierToURL()->execute(identifier);
    // An identifier that gives no URL is passed over and the others still count.
    if (!url) continue;
    // Scores add up over the identifiers: a login that gets 2 for one and 3 for another ends with
    // 5.
    for (const auto& [id, score] : matchUrls()->execute(*url, logins)) scores[id] += score;
  }
  const auto& parameters = passkeyCredentialRequestParams();
  for (const auto& login : logins) {
    std::int64_t score = 0;
    const bool holdsRelyingParty =
        parameters && std::any_of(login.passkeys.begin(), login.passkeys.end(), [&](const Core::BridgedPasskey& p) {
          return p.rpId == parameters->relyingPartyIdentifier;
        });
    // A passkey for the relying party sets the score outright and replaces any score from the
    // addresses. A login in neither group keeps 0 and lands among the other items.
    if (holdsRelyingParty) {
      score = kRelyingPartyMatchScore;
    } else if (auto it = scores.find(login.id()); it != scores.end()) {
      score = it->second;
    }
    add(login, score);
  }
  return LoginList(std::move(out));
}

void LoginListViewModel::filterLogins(std::string_view searchTerm) {
  const std::string term = lowercased(searchTerm);
  std::string lowered;  // one buffer for every login's texts
  auto holdsTerm = [&](const std::string& text) {
    lowercaseInto(text, lowered);
    // Both sides are in lower case, so "WIKI" finds "Team wiki"; the term may stand anywhere in
    // the text.
    return lowered.find(term) != std::string::npos;
  };
  LoginList::Rows matched, notMatched;
  const LoginList& all = allLogins.get();
  for (std::size_t i = 0; i < all.size(); ++i) {
    const LoginUiModel& login = all[i];
    // An empty term keeps every login. Otherwise the title or the e-mail or user name must hold
    // it; other fields are not searched.
    if (!searchTerm.empty() && !holdsTerm(login.title) && !holdsTerm(login.emailOrUsername)) continue;
    (login.matchScore > 0 ? matched : notMatched).push_back(all.row(i));
  }
  // Highest score first.
  const auto order = stableOrder(matched.size(), [&](std::uint32_t a, std::uint32_t b) {
    // A strict comparison, so logins with equal scores keep the order they have in `allLogins`.
    return matched[a]->matchScore > matched[b]->matchScore;
  });
  if (!isIdentity(order)) {
    LoginList::Rows byScore;
    byScore.reserve(matched.size());
    for (std::uint32_t i : order) byScore.push_back(matched[i]);
    matched = std::move(byScore);
  }
  // Both lists are subsets of the full one and share its storage, and they are set together so the
  // view never sees one without the other.
  collection.set(LoginCollection{all.subset(std::move(matched)), all.subset(std::move(notMatched))});
}

void LoginListViewModel::sort(const ui::KeyPathComparator<LoginUiModel>& comparator) {
  isSorting.set(true);
  const LoginCollection& current = collection.get();
  // The two lists are sorted apart, so a matched login never drops below the others. Both are
  // finished before the set, as `current` refers to the collection that is about to be replaced.
  LoginCollection sorted{sortedBy(current.matched, comparator), sortedBy(current.notMatched, comparator)};
  collection.set(std::move(sorted));
  saveSortOption(comparator);
  isSorting.set(false);
}

void LoginListViewModel::saveSortOption(const ui::KeyPathComparator<LoginUiModel>& comparator) {
  if (auto option = sortOptionOf(comparator)) defaults_->set(kSortOptionKey, rawValue(*option));
}

std::optional<std::string> LoginListViewModel::urlForNewLogin() {
  // The relying party comes first, then the first service identifier; with neither there is no
  // value, and the table shows no suggestions header.
  if (const auto& parameters = passkeyCredentialRequestParams()) return parameters->relyingPartyIdentifier;
  const auto& identifiers = serviceIdentifiers();
  if (identifiers.empty()) return std::nullopt;
  const std::string& text = identifiers.front().identifier;
  auto url = foundation::URL::fromString(text);
  // Text that has no scheme or no host, such as a bare domain, is returned as it was given.
  if (!url || !url->scheme() || !url->host() || url->host()->empty()) return text;
  // The URL's parts are views of its text as written, so already percent-encoded; an IP literal
  // keeps its brackets, without which the text would be no URL.
  const std::string_view host = *url->host();
  // The host is a view into the URL's own text, so the character before it can be read there; the
  // first test makes sure that there is one. For host ::1 that character is '[', and the brackets
  // are put back below.
  const bool ipLiteral = host.data() > url->absoluteString().data() && host.data()[-1] == '[';
  std::string out;
  out.append(*url->scheme()).append("://");
  if (ipLiteral) out.push_back('[');
  out.append(host);
  if (ipLiteral) out.push_back(']');
  // Only scheme, host and path are put together; a port, a query or a fragment is left out of the
  // result.
  out.append(url->path());
  return out;
}

}  // namespace AutoFillEngine
