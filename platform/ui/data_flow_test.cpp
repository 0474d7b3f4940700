// State, observable models, bindings and user-defaults storage, seen through evaluations.
#include <gtest/gtest.h>

#include <functional>

#include "platform/ui/testing/screen_driver.h"
#include "platform/ui/ui.h"

namespace {

using ui::testing::ScreenDriver;

// Has no operator== on purpose: a published field of this type cannot tell an equal write from a
// change.
struct NoEquality {
  int value = 0;
};

// Each field is given `this`, which ties its writes to the model's observers. `urls` starts with
// one empty string, not as an empty list.
class Model : public ui::Observable {
 public:
  ui::Published<std::string> title{this, "a"};
  ui::Published<NoEquality> raw{this};
  ui::Published<std::vector<std::string>> urls{this, {""}};
};

// Reads `title` and `raw` but not `urls`, and holds the model without any State around it.
struct ModelView {
  std::shared_ptr<Model> model;
  ui::Node body() const { return ui::Text(model->title.get() + " " + std::to_string(model->raw.get().value)); }
};

// Counts how often the view's body is evaluated after a write. An equal value written to a field
// with == causes none; modify() causes one even if its function changes nothing.
TEST(Observation, NotifiesOnRealChangesOfEquatableFieldsAndOnEveryOtherWrite) {
  struct Case {
    const char* name;
    std::function<void(Model&)> write;
    std::size_t evaluations;
  };
  // The three writes of the last case cost one evaluation, because the view is evaluated in the
  // later run() and not at each write.
  const Case kCases[] = {
      {"equal text", [](Model& m) { m.title.set("a"); }, 0},
      {"new text", [](Model& m) { m.title.set("b"); }, 1},
      {"field without ==, same value", [](Model& m) { m.raw.set(NoEquality{}); }, 1},
      {"modify, unchanged", [](Model& m) { m.title.modify([](std::string&) {}); }, 1},
      {"equal list", [](Model& m) { m.urls.set({""}); }, 0},
      {"three writes in one turn", [](Model& m) { m.title.set("x"), m.title.set("y"), m.raw.set(NoEquality{2}); }, 1},
  };
  for (const auto& c : kCases) {
    // A new model and screen for each case, so that `title` is "a" again and the equal write
    // really is equal.
    auto model = std::make_shared<Model>();
    ScreenDriver screen(ModelView{model});
    auto& graph = screen.controller().graph();
    // Showing the screen has already evaluated the view, so only the difference counts.
    const auto before = graph.evaluations(typeid(ModelView));
    c.write(*model);
    screen.run();
    EXPECT_EQ(graph.evaluations(typeid(ModelView)) - before, c.evaluations) << c.name;
  }
}

TEST(Observation, AViewHoldingAModelObservesItWithoutReadingIt) {
  struct Holder {
    ui::State<std::shared_ptr<Model>> model{[] { return std::make_shared<Model>(); }};
    auto properties() { return std::tie(model); }
    ui::Node body() const {
      // Takes the model's pointer but reads none of its fields; the write to `raw` must still
      // evaluate Holder again. The action holds its own shared pointer to the model.
      return ui::Button("Change", [m = model.get()] { m->raw.set(NoEquality{1}); });
    }
  };
  ScreenDriver screen(Holder{});
  auto& graph = screen.controller().graph();
  const auto before = graph.evaluations(typeid(Holder));
  screen.press("Change");
  EXPECT_EQ(graph.evaluations(typeid(Holder)) - before, 1u);
}

// Counts the factory runs of all Child values together, so a test that reads it has to reset it
// first.
int factoryRuns = 0;

// Parent's body builds a new Child each time it is evaluated, so the constructor runs far more
// often than the state is set up. Passing a factory instead of a model avoids making one for each
// of those passing values.
struct Child {
  explicit Child(int seed) : value(seed) {}
  ui::State<int> value;
  ui::State<std::shared_ptr<Model>> model{[] {
    ++factoryRuns;
    return std::make_shared<Model>();
  }};
  auto properties() { return std::tie(value, model); }
  ui::Node body() const { return ui::Text("child " + std::to_string(value.get())); }
};

struct Parent {
  ui::State<bool> show{true};
  ui::State<int> seed{0};
  auto properties() { return std::tie(show, seed); }
  ui::Node body() const {
    return ui::VStack(show.get() ? ui::Node(Child(seed.get())) : ui::Node(),
                      ui::Button("Bump", [this] { seed.set(seed.get() + 1); }),
                      ui::Button("Toggle", [this] { show.set(!show.get()); }));
  }
};

// Child is built with seeds 0, 1 and 2 in turn, yet shows 0 and has made one model: the state
// belongs to the place in the tree and keeps its first value. Hiding the child drops the place,
// and showing it again starts from the current seed, 2.
TEST(State, KeepsTheFirstValueAtItsPlaceAndGoesWithThePlace) {
  factoryRuns = 0;
  ScreenDriver screen(Parent{});
  EXPECT_TRUE(screen.exists("child 0"));
  screen.press("Bump");  // a later view value at the same place: ignored
  screen.press("Bump");
  EXPECT_TRUE(screen.exists("child 0"));
  EXPECT_EQ(factoryRuns, 1);
  // Taken while the child is shown; hiding it must remove exactly one place.
  const auto places = screen.controller().graph().placeCount();
  screen.press("Toggle");  // the place disappears with its state
  EXPECT_FALSE(screen.exists("child 0"));
  EXPECT_EQ(screen.controller().graph().placeCount(), places - 1);
  screen.press("Toggle");  // a new place takes the new value and runs the factory again
  EXPECT_TRUE(screen.exists("child 2"));
  EXPECT_EQ(factoryRuns, 2);
}

// The same Child at the same position, but its id goes from "0" to "1" with the key. That makes it
// a new place, so it shows 1, where Parent's child without an id would have kept 0.
TEST(State, ExplicitIdentityIsAnotherPlace) {
  struct Keyed {
    ui::State<int> key{0};
    auto properties() { return std::tie(key); }
    ui::Node body() const {
      return ui::VStack(ui::Node(Child(key.get())).id(std::to_string(key.get())),
                        ui::Button("Next", [this] { key.set(key.get() + 1); }));
    }
  };
  ScreenDriver screen(Keyed{});
  screen.press("Next");
  EXPECT_TRUE(screen.exists("child 1"));
}

// Bindings to an element, a computed value and a member have no storage of their own: a write
// changes the whole value they come from.
TEST(Binding, DerivedAndElementBindingsWriteTheWhole) {
  auto model = std::make_shared<Model>();
  model->urls.set({"a", "b"});
  auto urls = model->urls.binding();
  int notified = 0;
  struct Counter : ui::ModelObserver {
    int* n;
    explicit Counter(int* c) : n(c) {}
    void modelChanged() override { ++*n; }
  };
  auto counter = std::make_shared<Counter>(&notified);
  // Added after the first write to `urls`, so the count covers only what follows.
  model->addObserver(counter);
  urls.element(1).set("c");
  EXPECT_EQ(model->urls.get(), (std::vector<std::string>{"a", "c"}));
  // Writing one element is a single write of the list, so observers hear of it once.
  EXPECT_EQ(notified, 1);
  // The setter receives a copy of the current list and the new length and returns the list to
  // store. Setting 3 on {"a", "c"} therefore appends one empty string.
  auto length = urls.map<std::size_t>([](const std::vector<std::string>& v) { return v.size(); },
                                      [](std::vector<std::string> v, std::size_t n) {
                                        v.resize(n);
                                        return v;
                                      });
  EXPECT_EQ(length.get(), 2u);
  length.set(3);
  EXPECT_EQ(model->urls.get().size(), 3u);
  struct Pair {
    int a = 0, b = 0;
    bool operator==(const Pair&) const = default;
  };
  ui::State<Pair> pair;
  // Writes only `b` of the pair. The state is used here without being part of a view.
  pair.binding().member(&Pair::b).set(4);
  EXPECT_EQ(pair.get().b, 4);
}

TEST(Binding, OutlivesTheViewValueThatMadeIt) {
  std::optional<ui::Binding<int>> kept;
  struct Maker {
    std::optional<ui::Binding<int>>* out;
    ui::State<int> value{7};
    auto properties() { return std::tie(value); }
    ui::Node body() const {
      // Kept from the first evaluation only, so that after reevaluate() the binding comes from an
      // earlier evaluation than the one on screen.
      if (!*out) *out = value.binding();
      return ui::Text(std::to_string(value.get()));
    }
  };
  ScreenDriver screen(Maker{&kept});
  screen.reevaluate();
  ASSERT_TRUE(kept);
  // The text can become "8" only if this write reaches the same state that the current view reads.
  kept->set(8);  // the coordinator's binding still reaches the slot
  screen.run();
  EXPECT_TRUE(screen.exists("8"));
}

// Each field names its key and the value to use while the key has none: true and 20.
struct Settings {
  ui::AppStorage<bool> copy{"copy2FaCode", true};
  ui::AppStorage<double> length{"passwordNumberOfCharacters", 20.0};
  auto properties() { return std::tie(copy, length); }
  ui::Node body() const {
    return ui::VStack(ui::Toggle("Copy", copy.binding()),
                      ui::Text("length " + std::to_string(static_cast<int>(length.get()))));
  }
};

// Two screens share one in-memory store, so a write by either screen, or straight to the store,
// has to show in the others once they run.
TEST(AppStorage, ReadsEachEvaluationWritesAtOnceAndReevaluatesEveryHolder) {
  auto defaults = foundation::UserDefaults::inMemory();
  ScreenDriver first(Settings{}, {.defaults = defaults});
  ScreenDriver second(Settings{}, {.defaults = defaults});
  EXPECT_EQ(first.find("Copy")->on, true);  // the default
  first.toggle("Copy");
  // Checked before any further run: toggling has already written the store.
  EXPECT_EQ(defaults->boolForKey("copy2FaCode"), false);
  second.run();
  EXPECT_EQ(second.find("Copy")->on, false);
  defaults->set("passwordNumberOfCharacters", 23.7);  // another writer of the key
  first.run();
  // 23.7 is shown as 23 because the view's cast to int cuts off the fraction.
  EXPECT_TRUE(first.exists("length 23"));
  // Text under a key read as a double counts as no value, so the length goes back to 20 and not to
  // the last good 23.7.
  defaults->set("passwordNumberOfCharacters", "not a number");  // another type: the default
  first.run();
  EXPECT_TRUE(first.exists("length 20"));
}

}  // namespace
