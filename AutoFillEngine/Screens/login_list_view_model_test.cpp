/*
 * Drives a LoginListViewModel against scripted host answers and checks the published state, the
 * two login lists and the sort option left in the defaults. A test first queues the host's answers
 * and registers the request, then makes a model, runs its load to the end and calls filterLogins,
 * because load alone leaves the lists empty. The order counts: the model resolves the request and
 * its services on first read and keeps them, so a changed request needs a new model. Expected
 * lists are written as titles in order, which checks the split and the sorting together.
 */
#include "AutoFillEngine/Screens/login_list_view_model.h"

#include <gtest/gtest.h>

#include <limits>

#include "AutoFillEngine/Screens/fake_screen_services.h"
#include "AutoFillEngine/Screens/sample_logins.h"
#include "AutoFillEngine/errors.h"
#include "AutoFillEngine/test_support.h"
#include "platform/foundation/ns_error.h"

namespace AutoFillEngine {
namespace {

using testing::FakeScreenServices;
using testing::runToEnd;
using ui::SortOrder;
using Identifiers = std::vector<AS::ASCredentialServiceIdentifier>;

AS::ASCredentialServiceIdentifier url(std::string text) {
  return {std::move(text), AS::ASCredentialServiceIdentifier::IdentifierType::URL};
}
AS::ASCredentialServiceIdentifier domain(std::string text) {
  return {std::move(text), AS::ASCredentialServiceIdentifier::IdentifierType::domain};
}

// Keeps the list's order, so comparing the result with a literal vector checks the order as well
// as the contents.
std::vector<std::string> titles(const LoginList& list) {
  std::vector<std::string> out;
  for (const auto& login : list) out.push_back(login.title);
  return out;
}

// Builds a login with fixed defaults. Without a site it gets no URL, so it cannot match a service
// identifier and lands among the other logins unless a passkey matches. Creation and modification
// times are the same for each login made here, which gives the date sorts their ties.
Core::BridgedLogin login(std::string itemId, std::string title, std::string user = "", std::string site = "") {
  Core::BridgedLogin l;
  l.shareId = "s";
  l.itemId = std::move(itemId);
  l.title = std::move(title);
  l.emailOrUsername = std::move(user);
  if (!site.empty()) l.autofillUrls = {{std::move(site), 0}};
  l.createTime = l.modifyTime = 1690000000;
  return l;
}

// The text goes in under the localised description key because that is what load puts into the
// error state; the tests then compare that text alone.
foundation::NSError connectionError(std::string text) {
  return foundation::NSError("NSCocoaErrorDomain", 4101, {{std::string(foundation::NSLocalizedDescriptionKey), std::move(text)}});
}

// Counts notifications without regard to which published value changed, so a test has to add up
// the writes it expects from one call.
struct CountingObserver final : ui::ModelObserver {
  int changes = 0;
  void modelChanged() override { ++changes; }
};

// GoogleTest makes a new fixture for each test, so nothing carries over between tests. Cases
// looped over inside one test do share the services and defaults, and have to reset what they
// depend on.
class LoginListModelTest : public ::testing::Test {
 protected:
  // The in-memory defaults keep a sort made by a test out of the standard defaults, which the
  // model would use without an argument.
  std::shared_ptr<LoginListViewModel> makeModel() { return std::make_shared<LoginListViewModel>(defaults); }

  // A model loaded with `logins` for a request of these values.
  std::shared_ptr<LoginListViewModel> loaded(std::vector<Core::BridgedLogin> logins, Identifiers identifiers = {},
                                             std::optional<AS::ASPasskeyCredentialRequestParameters> parameters = {},
                                             CredentialRequest registration = nullptr) {
    services.bridge->loginItems.clear();
    services.bridge->loginItems.answer(std::move(logins));
    // An unlocked host. It matters only when `logins` is empty: load then asks for the host state
    // and would throw hostLocked for a locked one.
    services.bridge->hostState.answer({true, true, false});
    // Must come before load, which reads the request; a value the model has already read no longer
    // follows the container.
    services.registerRequest(std::move(identifiers), std::move(parameters), std::move(registration));
    auto model = makeModel();
    // get() rethrows what load threw, so a load that fails with hostLocked ends the test here and
    // not at a later, less clear expectation.
    runToEnd(model->load()).get();
    // load fills only allLogins. The empty search text lets every login through and builds the two
    // lists that the tests look at.
    model->filterLogins("");
    return model;
  }

  FakeScreenServices services;
  std::shared_ptr<foundation::UserDefaults> defaults = foundation::UserDefaults::inMemory();
};

// Walks through the outcomes of one load. The host state is asked for only after an empty answer:
// logins or a failed request give 0 queries, an empty list gives 1. A host that is not unlocked
// makes load throw and leaves the state at loading, while other failures are turned into an error
// state and do not leave load.
TEST_F(LoginListModelTest, LoadSetsTheStateByTheHostsAnswers) {
  struct Case {
    const char* name;
    std::vector<Core::BridgedLogin> logins;
    std::optional<HostAppState> host;      // answered when the list is empty
    // When set, it replaces the answer to the login request, and `logins` is not used.
    std::exception_ptr itemsError;
    std::exception_ptr hostError;
    bool throwsHostLocked;
    LoginListViewState state;
    std::size_t hostQueries;
  };
  // Shared by two rows, since a failure of the login request and one of the host state query must
  // end in the same error state.
  const auto nsError = std::make_exception_ptr(connectionError("The peer went away."));
  const Case kCases[] = {
      {"logins", samples::sampleLogins(), {}, {}, {}, false, LoginListViewState::loaded(false), 0},
      {"none, unlocked", {}, HostAppState{true, true, false}, {}, {}, false, LoginListViewState::loaded(true), 1},
      {"none, locked", {}, HostAppState{true, false, false}, {}, {}, true, LoginListViewState::loading(), 1},
      {"none, not running", {}, HostAppState{}, {}, {}, true, LoginListViewState::loading(), 1},
      {"none, host state fails", {}, {}, {}, nsError, false, LoginListViewState::error("The peer went away."), 1},
      {"items not UTF-8",
       {},
       {},
       std::make_exception_ptr(AutoFillError::notUTF8String("requestLoginItems()")),
       {},
       false,
       LoginListViewState::error(AutoFillError::notUTF8String("requestLoginItems()").description()),
       0},
      {"items fail", {}, {}, nsError, {}, false, LoginListViewState::error("The peer went away."), 0},
  };
  for (const auto& c : kCases) {
    // New services for each case keep the query counts and queued answers apart. The model takes
    // no services as arguments, so this set has to be in place before load resolves the bridge.
    FakeScreenServices fresh;
    if (c.itemsError) {
      fresh.bridge->loginItems.failWith(c.itemsError);
    } else {
      fresh.bridge->loginItems.answer(c.logins);
    }
    if (c.hostError) fresh.bridge->hostState.failWith(c.hostError);
    if (c.host) fresh.bridge->hostState.answer(*c.host);
    auto model = makeModel();
    // An exception from load is held in the result and surfaces only at get(), so the check that
    // the coroutine finished can come first.
    auto out = runToEnd(model->load());
    ASSERT_TRUE(out.done) << c.name;
    if (c.throwsHostLocked) {
      try {
        out.get();
        ADD_FAILURE() << c.name << ": no error";
      } catch (const AutoFillError& e) {
        EXPECT_EQ(e, AutoFillError::hostLocked()) << c.name;
      }
    } else {
      EXPECT_NO_THROW(out.get()) << c.name;
    }
    EXPECT_EQ(model->state.get(), c.state) << c.name;
    // Only a load that ends in loaded(false) may leave logins behind; after an empty answer, an
    // error or a locked host the list still has its initial size of 0.
    EXPECT_EQ(model->allLogins.get().size(), c.state == LoginListViewState::loaded(false) ? c.logins.size() : 0u)
        << c.name;
    EXPECT_EQ(fresh.bridge->hostState.count(), c.hostQueries) << c.name;
    EXPECT_TRUE(model->collection.get().matched.empty() && model->collection.get().notMatched.empty())
        << c.name << ": load leaves the collection";
  }
}

// Four loads use three queued answers. The first fails, the second gets an empty list from a
// locked host and throws, the third gets the logins, and the fourth returns without asking, so the
// count stays at 3.
TEST_F(LoginListModelTest, ASuccessfulLoadIsFinalAnErrorOrALockedHostTriesAgain) {
  services.bridge->loginItems.fail(connectionError("Gone."));
  services.bridge->loginItems.answer({});                       // then: none, while locked
  services.bridge->loginItems.answer(samples::sampleLogins());  // then the logins
  // One answer is enough: only the second load gets an empty list and therefore asks for the host
  // state.
  services.bridge->hostState.answer({true, false, false});
  auto model = makeModel();

  runToEnd(model->load()).get();
  EXPECT_EQ(model->state.get(), LoginListViewState::error("Gone."));
  EXPECT_THROW(runToEnd(model->load()).get(), AutoFillError);
  EXPECT_EQ(model->state.get(), LoginListViewState::loading()) << "an error moves back to loading on the next load";
  runToEnd(model->load()).get();
  EXPECT_EQ(model->state.get(), LoginListViewState::loaded(false));
  runToEnd(model->load()).get();
  EXPECT_EQ(services.bridge->loginItems.count(), 3u) << "a loaded model asks the host no more";
}

// Each value is fixed at its own first read and not when the model is made, so one model can hold
// values from two different registrations.
TEST_F(LoginListModelTest, TheInjectedValuesAreResolvedOnFirstReadAndKept) {
  int bridges = 0;
  // Counts how often the bridge is resolved. Reading it twice below must run the closure once.
  ContextContainer::shared().hostAppBridge().registerClosure([&]() -> std::shared_ptr<HostAppBridgeProtocol> {
    ++bridges;
    return services.bridge;
  });
  services.registerRequest({url("https://first.example")});
  auto model = makeModel();
  EXPECT_EQ(bridges, 0) << "init resolves nothing";
  EXPECT_EQ(model->urlForNewLogin(), "https://first.example");  // reads the parameters and identifiers
  // Had the model read the parameters again, the relying party would win over the identifiers and
  // the next answer would change. The registration request has not been read yet, so this later
  // one is what the model sees.
  services.registerRequest({url("https://second.example")}, samples::assertionParameters(),
                           samples::registrationRequest());
  EXPECT_EQ(model->urlForNewLogin(), "https://first.example") << "both kept";
  EXPECT_TRUE(model->isPasskeyRegistration()) << "read first now: the request registered by then";
  model->hostAppBridge();
  model->hostAppBridge();
  EXPECT_EQ(bridges, 1);
}

// Runs one set of logins through each kind of request. In the assertion case Mail is first in the
// host's order but comes third, because a passkey for the relying party outscores its URL match;
// Shop and the wiki login tie at the top score and keep the host's order. In the registration case
// nothing scores, although the identifier is the one that matches Mail elsewhere.
TEST_F(LoginListModelTest, ScoresArePerRequestKind) {
  // Its passkey differs from the request's relying party in letter case only, so it must stay
  // among the other logins.
  auto shopCased = login("shop-cased", "Shop (old)", "ada", "https://old-shop.example.org");
  shopCased.passkeys = {samples::shopPasskey(1, "Shop.Example.Org")};
  // Has no URL, so only its passkey can bring it into the suggestions.
  auto wikiPasskey = login("wiki-passkey", "Wiki with a shop passkey");
  wikiPasskey.passkeys = {samples::shopPasskey(2)};
  auto logins = samples::sampleLoginsWithShopPasskeys(1);
  logins.push_back(shopCased);
  logins.push_back(wikiPasskey);

  struct Case {
    const char* name;
    Identifiers identifiers;
    std::optional<AS::ASPasskeyCredentialRequestParameters> parameters;
    CredentialRequest registration;
    std::vector<std::string> matched, notMatched;
  };
  const Case kCases[] = {
      {"password request", {url("https://mail.example.com")}, {}, nullptr, {"Mail"},
       {"Shop", "Team wiki", "Shop (old)", "Wiki with a shop passkey"}},
      {"a bare domain is made a URL", {domain("mail.example.com")}, {}, nullptr, {"Mail"},
       {"Shop", "Team wiki", "Shop (old)", "Wiki with a shop passkey"}},
      {"identifiers without URL are skipped", {url("not a url"), url("")}, {}, nullptr, {},
       {"Mail", "Shop", "Team wiki", "Shop (old)", "Wiki with a shop passkey"}},
      {"passkey assertion: the relying party's passkeys first, in host order, letter case counts",
       {url("https://mail.example.com")}, samples::assertionParameters(), nullptr,
       {"Shop", "Wiki with a shop passkey", "Mail"}, {"Team wiki", "Shop (old)"}},
      {"registration: nothing scores", {url("https://mail.example.com")}, {}, samples::registrationRequest(), {},
       {"Mail", "Shop", "Team wiki", "Shop (old)", "Wiki with a shop passkey"}},
  };
  for (const auto& c : kCases) {
    auto model = loaded(logins, c.identifiers, c.parameters, c.registration);
    EXPECT_EQ(titles(model->collection.get().matched), c.matched) << c.name;
    EXPECT_EQ(titles(model->collection.get().notMatched), c.notMatched) << c.name;
    if (c.parameters) {
      EXPECT_EQ(model->collection.get().matched[0].matchScore, std::numeric_limits<std::int64_t>::max()) << c.name;
    }
  }
}

// Scores add up over the identifiers. Each one is measured alone first, so the test does not
// depend on the actual numbers.
TEST_F(LoginListModelTest, ALoginMatchingTwoIdentifiersScoresTheSum) {
  auto scoreFor = [&](Identifiers identifiers) {
    auto model = loaded(samples::sampleLogins(), std::move(identifiers));
    auto mail = model->collection.get().login(samples::kMailId);
    // The lookup covers both lists, so a login that did not match gives its own score; -1 means
    // that no login has the id. Either way the checks for a score above 0 would stop the test.
    return mail ? mail->matchScore : -1;
  };
  const auto first = scoreFor({url("https://mail.example.com")});
  const auto second = scoreFor({url("https://example.com/login")});
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  EXPECT_EQ(scoreFor({url("https://mail.example.com"), url("https://example.com/login")}), first + second);
}

// "Whole site" is third in the host's order but matches both identifiers, so its summed score puts
// it first. The two login pages match one identifier each, tie, and stay in the host's order.
// "Other" has no URL and is left out.
TEST_F(LoginListModelTest, MatchedLoginsAreOrderedByScoreTiesInHostOrder) {
  auto logins = std::vector<Core::BridgedLogin>{
      login("a", "Login page", "", "https://example.com/login"),
      login("b", "Other", ""),
      login("c", "Whole site", "", "https://example.com"),  // matches both identifiers
      login("d", "Login page again", "", "https://example.com/login"),
  };
  logins[0].autofillUrls[0].mode = logins[3].autofillUrls[0].mode = 6;  // exactPath: the first identifier only
  auto model = loaded(logins, {url("https://example.com/login"), url("https://example.com/account")});
  const auto& matched = model->collection.get().matched;
  ASSERT_EQ(titles(matched), (std::vector<std::string>{"Whole site", "Login page", "Login page again"}));
  EXPECT_GT(matched[0].matchScore, matched[1].matchScore);
  EXPECT_EQ(matched[1].matchScore, matched[2].matchScore);
}

TEST_F(LoginListModelTest, FilterSearchesTitleThenUserInFullLowerCaseWithoutTrimming) {
  // Literals such as "\xC3\xA9" "cole" are split because a hex escape takes in every hex digit
  // that follows: unsplit, the c would become part of the escape.
  auto logins = std::vector<Core::BridgedLogin>{
      login("1", "Mail", "ada@example.com", "https://mail.example.com"),
      login("2", "Shop", "ADA.lovelace"),
      login("3", "Team wiki", "grace@work.example"),
      login("4", "\xC4\xB0zmir", "istanbul"),  // İzmir
      login("5", "Bank", "\xC3\xA9" "cole@example.com"),
  };
  auto model = loaded(logins, {url("https://mail.example.com")});
  struct Case {
    const char* term;
    std::vector<std::string> matched, notMatched;
  };
  // "ada" finds Mail through its e-mail address and Shop through ADA.lovelace in lower case, so a
  // hit in the user name counts when the title has none. The split by score is kept: Mail stays a
  // suggestion in each result that holds it.
  const Case kCases[] = {
      {"", {"Mail"}, {"Shop", "Team wiki", "\xC4\xB0zmir", "Bank"}},
      {"LOVELACE", {}, {"Shop"}},                           // capitals find small letters in the user name
      {"ada", {"Mail"}, {"Shop"}},
      {" wiki", {}, {"Team wiki"}},                         // the blank is part of the text
      {" mail", {}, {}},
      {"wiki ", {}, {}},
      {"\xC3\x89" "COLE", {}, {"Bank"}},                    // ÉCOLE
      {"\xC4\xB0zmir", {}, {"\xC4\xB0zmir"}},               // İzmir: its own full lower case
      {"izmir", {}, {}},                                    // i and a combining dot are not an i
      {"nothing like it", {}, {}},
  };
  // One model serves all the terms, since each filter starts from allLogins and not from the last
  // result: after "LOVELACE" has left only Shop, "ada" finds Mail again.
  for (const auto& c : kCases) {
    model->filterLogins(c.term);
    EXPECT_EQ(titles(model->collection.get().matched), c.matched) << '"' << c.term << '"';
    EXPECT_EQ(titles(model->collection.get().notMatched), c.notMatched) << '"' << c.term << '"';
    // A search without hits leaves the state alone; its isEmpty tells whether the host offered
    // logins, not whether the filter found some.
    EXPECT_EQ(model->state.get(), LoginListViewState::loaded(false)) << c.term;
  }
}

TEST_F(LoginListModelTest, AnEqualWriteTellsNobody) {
  auto model = loaded(samples::sampleLogins(), {url("https://mail.example.com")});
  auto observer = std::make_shared<CountingObserver>();
  // Added after the load and first filter, so their writes are not counted and the count starts at
  // 0.
  model->addObserver(observer);
  model->filterLogins("");
  EXPECT_EQ(observer->changes, 0) << "the same lists again";
  // Leaves only Shop. Both lists change, but they are published as one collection, so observers
  // hear of it once.
  model->filterLogins("sh");
  EXPECT_EQ(observer->changes, 1);
  runToEnd(model->load()).get();
  EXPECT_EQ(observer->changes, 1) << "a loaded model's load writes nothing";
  model->sort(loginComparator(LoginSortKey::title));  // "Shop" alone: the order stays
  EXPECT_EQ(observer->changes, 1 + 2) << "isSorting on and off; the collection is unchanged";
}

// Each row checks the order in both lists and the number stored for that column and direction. For
// titles, 0 is forward and 1 reverse; for the last autofill, 2 and 3. Ties keep their order in
// reverse too: by creation date, Shop still comes before Zeta.
TEST_F(LoginListModelTest, SortReordersBothListsStablyAndStoresTheFourColumnsOptions) {
  auto logins = samples::sampleLogins();
  // Has the same site as Mail, so the suggestions hold two logins and their sorting can be seen as
  // well.
  logins.push_back(login("x", "Archive", "", "https://mail.example.com"));
  logins.push_back(login("y", "Zeta", ""));
  logins.back().lastUseTime = 1;  // 1970-01-01 00:00:01
  struct Case {
    std::string key;
    SortOrder order;
    std::optional<std::int64_t> stored;
    std::vector<std::string> matched, notMatched;
  };
  const Case kCases[] = {
      {"title", SortOrder::reverse, 1, {"Mail", "Archive"}, {"Zeta", "Team wiki", "Shop"}},
      {"title", SortOrder::forward, 0, {"Archive", "Mail"}, {"Shop", "Team wiki", "Zeta"}},
      // Never autofilled counts as 1970-01-01 00:00:00: first, before "Zeta" one second later.
      {"lastAutofilledSortDate", SortOrder::forward, 2, {"Archive", "Mail"}, {"Team wiki", "Zeta", "Shop"}},
      {"lastAutofilledSortDate", SortOrder::reverse, 3, {"Mail", "Archive"}, {"Shop", "Zeta", "Team wiki"}},
      // Equal dates keep their order: "Zeta" and "Shop" were both made at 1690000000.
      {"modificationDate", SortOrder::forward, 4, {"Archive", "Mail"}, {"Shop", "Zeta", "Team wiki"}},
      {"creationDate", SortOrder::reverse, 7, {"Mail", "Archive"}, {"Shop", "Zeta", "Team wiki"}},
  };
  for (const auto& c : kCases) {
    // A sort starts from the current order of the lists, so a model sorted by an earlier case
    // could settle ties differently. A new load brings back the host's order: Mail, Shop, Team
    // wiki, Archive, Zeta.
    auto model = loaded(logins, {url("https://mail.example.com")});
    // The defaults outlive each case's model; without this, a number left by an earlier case could
    // hide a sort that saved nothing.
    defaults->removeObject(LoginListViewModel::kSortOptionKey);
    model->sort(loginComparator(c.key, c.order));
    EXPECT_EQ(titles(model->collection.get().matched), c.matched) << c.key;
    EXPECT_EQ(titles(model->collection.get().notMatched), c.notMatched) << c.key;
    EXPECT_EQ(defaults->integerForKey("sortOption"), c.stored) << c.key;
    EXPECT_EQ(rawValue(model->sortOption()), *c.stored) << c.key;
    EXPECT_FALSE(model->isSorting.get());
  }
}

// A key outside the four columns still sorts the lists, but has no sort option to save. The title
// sort stores 1 first, so the last check shows that the value is kept and not cleared or replaced.
TEST_F(LoginListModelTest, AnotherKeyReordersButLeavesTheStoredOption) {
  auto model = loaded(samples::sampleLogins());
  EXPECT_EQ(model->sortOption(), SortOption::lastAutofilledReverse) << "nothing stored yet";
  model->sort(loginComparator(LoginSortKey::title, SortOrder::reverse));
  ui::KeyPathComparator<LoginUiModel> byUser("emailOrUsername", &LoginUiModel::emailOrUsername);
  model->sort(byUser);
  // By bytes: "ada." before "ada@".
  EXPECT_EQ(titles(model->collection.get().notMatched), (std::vector<std::string>{"Shop", "Mail", "Team wiki"}));
  EXPECT_EQ(defaults->integerForKey("sortOption"), 1);
}

// The first login's title is e plus a combining accent. By raw bytes it would come before
// "\xC3\xA9" "a", since 0x65 is less than 0xC3. In NFC both begin with U+00E9, so the next letter
// decides and a comes before z. The expected list holds the titles in their original bytes: the
// normal form is used only to compare.
TEST_F(LoginListModelTest, TitlesCompareByTheCodePointsOfTheirNFCForms) {
  auto model = loaded({
      login("1", "e\xCC\x81z"),   // é decomposed, then z: in NFC after "éa"
      login("2", "\xC3\xA9" "a"), // é composed, then a
      login("3", "b"),
      login("4", "B"),            // capitals first: no locale, no folding
      login("5", "\xC3\xA9" "z"), // equal in NFC to the first: stays after it
  });
  model->sort(loginComparator(LoginSortKey::title));
  EXPECT_EQ(titles(model->collection.get().notMatched),
            (std::vector<std::string>{"B", "b", "\xC3\xA9" "a", "e\xCC\x81z", "\xC3\xA9" "z"}));
}

TEST_F(LoginListModelTest, IsSortingIsTrueOnlyWhileSorting) {
  auto model = loaded(samples::sampleLogins());
  std::vector<bool> seen;
  // The sort calls this key function for the values it compares, which lets the test look at
  // isSorting from inside the sort. The plain pointer is valid because `model` outlives the
  // comparator.
  ui::KeyPathComparator<LoginUiModel> watching("watching", [&seen, m = model.get()](const LoginUiModel& l) {
    seen.push_back(m->isSorting.get());
    return l.title;
  });
  model->sort(watching);
  // Needed before the next check, as all_of is true for an empty range and would pass if the key
  // function had never run.
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
  EXPECT_FALSE(model->isSorting.get());
}

// filterLogins rebuilds the lists from allLogins and does not apply the stored sort option. A
// caller that wants to keep a column's order while the search text changes has to sort again after
// each filter.
TEST_F(LoginListModelTest, AFilterAfterASortGivesScoreAndHostOrderAgain) {
  auto model = loaded(samples::sampleLogins());
  model->sort(loginComparator(LoginSortKey::title, SortOrder::reverse));
  EXPECT_EQ(titles(model->collection.get().notMatched), (std::vector<std::string>{"Team wiki", "Shop", "Mail"}));
  model->filterLogins("");
  EXPECT_EQ(titles(model->collection.get().notMatched), (std::vector<std::string>{"Mail", "Shop", "Team wiki"}));
}

TEST_F(LoginListModelTest, LoginByIdSearchesMatchedThenNotMatched) {
  // Two logins of one id: the first without a passkey, the second with one for the relying party.
  auto logins = samples::sampleLogins();
  // The copy keeps the id of the Shop login and goes to the end of the host's order. A lookup in
  // that order would find the plain one first; with its passkey the copy is a suggestion and is
  // found before it.
  logins.push_back(logins[1]);
  logins.back().title = "Shop (with passkey)";
  logins.back().passkeys = {samples::shopPasskey(1)};
  // No identifiers are given, so only the passkey can produce a score.
  auto model = loaded(logins, {}, samples::assertionParameters());
  const auto& collection = model->collection.get();
  ASSERT_EQ(titles(collection.matched), (std::vector<std::string>{"Shop (with passkey)"}));
  EXPECT_EQ(collection.login(samples::kShopId)->title, "Shop (with passkey)");
  EXPECT_EQ(collection.login(samples::kWikiId)->title, "Team wiki");
  EXPECT_EQ(collection.login("share-personal::item-none"), std::nullopt);
}

TEST_F(LoginListModelTest, UrlForNewLogin) {
  struct Case {
    Identifiers identifiers;
    std::optional<AS::ASPasskeyCredentialRequestParameters> parameters;
    std::optional<std::string> url;
  };
  // The first row shows the relying party winning over an identifier that is present. With two
  // identifiers only the first counts, and it loses its user, port, query and fragment.
  // "mail.example.com:443" is kept whole: URL syntax allows dots in a scheme, so the part before
  // the colon reads as a scheme and no host is left.
  const Case kCases[] = {
      {{url("https://mail.example.com")}, samples::assertionParameters(), "shop.example.org"},
      {{}, {}, std::nullopt},
      {{url("https://mail.example.com")}, {}, "https://mail.example.com"},
      {{url("https://ada:pw@mail.example.com:8443/inbox/all?folder=1#top"), url("https://second.example")},
       {},
       "https://mail.example.com/inbox/all"},
      {{domain("mail.example.com")}, {}, "mail.example.com"},                   // no scheme: as it stands
      {{domain("mail.example.com:443")}, {}, "mail.example.com:443"},           // a "scheme" without a host
      {{url("mailto:ada@example.com")}, {}, "mailto:ada@example.com"},          // no host
      {{url("file:///Users/ada")}, {}, "file:///Users/ada"},                    // an empty host
      {{url("has a space")}, {}, "has a space"},                                // no URL
      {{url("https://example.com/a%20b/%C3%A9")}, {}, "https://example.com/a%20b/%C3%A9"},  // percent-encoded
      {{url("https://xn--bcher-kva.example/")}, {}, "https://xn--bcher-kva.example/"},
      {{url("https://[2001:db8::1]:8080/x")}, {}, "https://[2001:db8::1]/x"},  // the literal keeps its brackets
  };
  for (const auto& c : kCases) {
    services.registerRequest(c.identifiers, c.parameters);
    // A new model for each case, since a model keeps the request it read first. No load is needed:
    // the answer comes from the request alone.
    auto model = makeModel();
    // The check for an empty list keeps the failure message from indexing into a case without
    // identifiers.
    EXPECT_EQ(model->urlForNewLogin(), c.url) << (c.identifiers.empty() ? "none" : c.identifiers[0].identifier);
  }
}

TEST_F(LoginListModelTest, IsPasskeyRegistration) {
  services.registerRequest({}, {}, samples::registrationRequest());
  EXPECT_TRUE(makeModel()->isPasskeyRegistration());
  // Registers a request without a registration, which leaves that value null. The next line makes
  // a second model because the first would keep the request it has read.
  services.registerRequest({}, samples::assertionParameters());
  EXPECT_FALSE(makeModel()->isPasskeyRegistration());
}

}  // namespace
}  // namespace AutoFillEngine
