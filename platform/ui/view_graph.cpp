/*
 * Turns a declared tree of views into an evaluated tree of nodes, and remembers between passes
 * what belongs to each position. Identity rests on 64-bit ids hashed down from the root: the same
 * path gives the same id on each pass, which is how storage, watched values and tasks are found
 * again. evaluate stamps what it meets with the pass number, layout may then build more rows
 * through stored closures, and finish uses the stamps to drop the rest. Model reads during
 * evaluation register the graph through thread-local variables, so a later change marks it dirty.
 * There is no mutex, so calls on one graph must not overlap.
 */
#include "platform/ui/view_graph.h"

#include <cxxabi.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/error.hpp>

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "platform/log/logger.h"

namespace ui {
namespace {

// Allocated once and not deleted, so a task that ends while statics are destroyed can still log.
const oslog::Logger& log() {
  static const auto* logger = new oslog::Logger("ui", "views");
  return *logger;
}

// Argument order matters, as only `a` is multiplied before the two are joined. For a fixed `a`,
// each step is reversible in `b`, so two different values of `b` never give the same id under one
// parent.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
  std::uint64_t x = (a * 0x9E3779B97F4A7C15ULL) ^ (b + 0x632BE59BD9B4E019ULL);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  x ^= x >> 31;
  return x;
}

std::uint64_t hashText(std::string_view text) { return std::hash<std::string_view>{}(text); }

// Without an explicit id, position is identity: inserting a sibling in front moves a child from
// mix(parent, 1) to mix(parent, 2), and it starts with new storage. An explicit id keeps its
// identity wherever it moves, so it must be unique among its siblings.
std::uint64_t childId(std::uint64_t parent, std::size_t index, const Node& child) {
  const auto& m = child.modifiers();
  if (m.explicitId) return mix(parent ^ 0xE7E7E7E7ULL, hashText(*m.explicitId));
  return mix(parent, index + 1);
}

// Sets the observer that published reads during an evaluation report to.
class EvaluatingScope {
 public:
  // Saves what was set before, so scopes can nest; each must end on the thread that opened it,
  // since the variables are thread-local. The raw pointer is only tested for null, while the weak
  // handle is what addObserver stores.
  explicit EvaluatingScope(const std::shared_ptr<ModelObserver>& observer)
      : previous_(detail::evaluatingObserver()), previous_handle_(detail::evaluatingObserverHandle()) {
    detail::evaluatingObserver() = observer.get();
    detail::evaluatingObserverHandle() = observer;
  }
  ~EvaluatingScope() {
    detail::evaluatingObserver() = previous_;
    detail::evaluatingObserverHandle() = previous_handle_;
  }
  EvaluatingScope(const EvaluatingScope&) = delete;
  EvaluatingScope& operator=(const EvaluatingScope&) = delete;

 private:
  ModelObserver* previous_;
  std::weak_ptr<ModelObserver> previous_handle_;
};

// `outer` (a view node's own modifiers) applied around the view's body.
Node withOuterModifiers(Node body, const Modifiers& o) {
  // evalNode drops an empty node before it looks at modifiers, so an empty body needs a container
  // to carry the outer tasks, changes and presentations.
  if (body.isEmpty()) body = ZStack();
  // Gives the outer modifiers one container node to act on instead of the group itself.
  if (body.kind() == Kind::group) body = VStack(VStackOptions{}, std::vector<Node>{std::move(body)});
  Modifiers& m = body.mutableModifiers();
  // For single values the body's own choice wins and the outer one only fills a gap. If the body
  // is itself a view node, the merged set is passed inward again when evalView reaches it.
  if (!m.font) m.font = o.font;
  // Color and style count as one choice: a body that sets either takes neither from outside.
  if (!m.color && !m.style) {
    m.color = o.color;
    m.style = o.style;
  }
  if (!m.language) m.language = o.language;
  if (!m.lineLimitSet && o.lineLimitSet) {
    m.lineLimitSet = true;
    m.lineLimit = o.lineLimit;
  }
  if (!m.multilineAlignment) m.multilineAlignment = o.multilineAlignment;
  if (!m.minimumScaleFactor) m.minimumScaleFactor = o.minimumScaleFactor;
  // Flags are joined with or, so an outer modifier can switch one on but cannot switch off what
  // the body set.
  m.monospacedDigit = m.monospacedDigit || o.monospacedDigit;
  if (!m.textSelection) m.textSelection = o.textSelection;
  m.redacted = m.redacted || o.redacted;
  if (!m.controlSize) m.controlSize = o.controlSize;
  m.labelsHidden = m.labelsHidden || o.labelsHidden;
  if (!m.buttonStyle) m.buttonStyle = o.buttonStyle;
  if (!m.toggleStyle) m.toggleStyle = o.toggleStyle;
  if (!m.pickerStyle) m.pickerStyle = o.pickerStyle;
  if (!m.textFieldStyle) m.textFieldStyle = o.textFieldStyle;
  if (!m.menuStyle) m.menuStyle = o.menuStyle;
  m.autocorrectionDisabled = m.autocorrectionDisabled || o.autocorrectionDisabled;
  if (m.identifier.empty()) m.identifier = o.identifier;
  if (!m.accessibilityLabel) m.accessibilityLabel = o.accessibilityLabel;
  if (!m.help) m.help = o.help;
  m.disabled = m.disabled || o.disabled;
  // Opacity and scale combine by multiplication: 0.5 inside and 0.5 outside give 0.25.
  m.opacity *= o.opacity;
  m.scale *= o.scale;
  if (!m.clip) m.clip = o.clip;
  m.resizable = m.resizable || o.resizable;
  if (m.contentMode == ContentMode::none) m.contentMode = o.contentMode;
  // Lists keep the body's entries first and append the outer ones. The order must stay stable
  // between passes, because recordNode matches watched values, and evalModifiers keys
  // presentations, by their index.
  m.layout.insert(m.layout.end(), o.layout.begin(), o.layout.end());
  m.taps.insert(m.taps.end(), o.taps.begin(), o.taps.end());
  m.changes.insert(m.changes.end(), o.changes.begin(), o.changes.end());
  m.tasks.insert(m.tasks.end(), o.tasks.begin(), o.tasks.end());
  m.heightChanges.insert(m.heightChanges.end(), o.heightChanges.begin(), o.heightChanges.end());
  if (!m.platformFrame) m.platformFrame = o.platformFrame;
  m.presentations.insert(m.presentations.end(), o.presentations.begin(), o.presentations.end());
  if (!m.focus) m.focus = o.focus;
  m.rowSeparatorsHidden = m.rowSeparatorsHidden || o.rowSeparatorsHidden;
  if (!m.rowInsets) m.rowInsets = o.rowInsets;
  if (!m.rowBackground) m.rowBackground = o.rowBackground;
  if (!m.tag) m.tag = o.tag;
  m.animated = m.animated || o.animated;
  m.wholeRectangle = m.wholeRectangle || o.wholeRectangle;
  return body;
}

}  // namespace

namespace detail {
// Null outside an evaluation, so ordinary reads of a model register nothing.
ModelObserver*& evaluatingObserver() {
  thread_local ModelObserver* observer = nullptr;
  return observer;
}
std::weak_ptr<ModelObserver>& evaluatingObserverHandle() {
  thread_local std::weak_ptr<ModelObserver> handle;
  return handle;
}
}  // namespace detail

// Works on a copy of the list, since an observer may cause addObserver to change the original
// during the loop. The lock keeps each observer alive for the length of its call.
void Observable::objectWillChange() const {
  auto observers = observers_;
  for (const auto& weak : observers) {
    if (auto o = weak.lock()) o->modelChanged();
  }
  std::erase_if(observers_, [](const auto& w) { return w.expired(); });
}

// Adds an observer at most once, however often a body reads the model. Expired entries lock to
// null and so cannot match the live target; they are swept out before the new one is added.
void Observable::addObserver(const std::weak_ptr<ModelObserver>& observer) const {
  auto target = observer.lock();
  if (!target) return;
  for (const auto& weak : observers_) {
    if (weak.lock() == target) return;
  }
  std::erase_if(observers_, [](const auto& w) { return w.expired(); });
  observers_.push_back(observer);
}

void Observable::observeIfEvaluating() const {
  if (detail::evaluatingObserver()) addObserver(detail::evaluatingObserverHandle());
}

// Cached per thread and keyed by the address of the type_info. References stay valid as the map
// grows, which Context relies on when it keeps a pointer to the name, but they end with the
// thread.
const std::string& typeName(const std::type_info& type) {
  thread_local std::unordered_map<const std::type_info*, std::string> names;
  auto [it, inserted] = names.try_emplace(&type);
  if (inserted) {
    int status = 0;
    // The demangler allocates the result with malloc, hence the free below, which also accepts
    // null. When demangling fails, the raw name is used.
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    it->second = status == 0 && name ? name : type.name();
    std::free(name);
  }
  return it->second;
}

namespace {
// Gives the root context a name that outlives the pass, because recordNode dereferences viewName
// without a check.
const std::string& noName() {
  static const std::string kNone = "the root";
  return kNone;
}
}  // namespace

// Shared between the node's record and the completion handler, so the body's captures and the
// signal outlive the coroutine even when the node or the whole graph goes first.
struct ViewGraph::TaskRecord {
  std::function<asio::awaitable<void>()> body;
  std::shared_ptr<ViewBase> keepalive;  // the view value whose body started it
  asio::cancellation_signal signal;
  std::string view;
  bool started = false;
  bool done = false;
};

// The private constructor rules out make_shared. The graph must be owned by a shared_ptr, because
// evaluate calls shared_from_this.
std::shared_ptr<ViewGraph> ViewGraph::make(Node root) { return std::shared_ptr<ViewGraph>(new ViewGraph(std::move(root))); }

ViewGraph::~ViewGraph() {
  for (auto& [id, record] : nodes_) cancel(record);
}

// Storage is not cleared: the root id is fixed, so a new root with the same view types at the same
// positions keeps its state.
void ViewGraph::setRoot(Node root) {
  root_ = std::move(root);
  modelChanged();
}

void ViewGraph::modelChanged() {
  // Many changes before a pass lead to one request. The flag starts out true, so requests begin
  // only after the first evaluate has cleared it, and it is set before the callback so that a
  // nested call returns here.
  if (dirty_) return;
  dirty_ = true;
  if (request_) request_();
}

Node ViewGraph::evaluate(const EnvironmentValues& environment) {
  evaluating_ = true;
  ++pass_;
  // Cleared before the walk, so a model that changes while bodies run marks the graph again and
  // asks for another pass.
  dirty_ = false;
  presentations_.clear();
  environment_ = std::make_shared<EnvironmentValues>(environment);
  EvaluatingScope scope(shared_from_this());
  Context ctx{environment_, nullptr, &noName()};
  Node out = evalNode(root_, 1, ctx);
  evaluating_ = false;
  return out;
}

Node ViewGraph::evalView(const Node& decl, std::uint64_t id, const Context& ctx) {
  const auto& view = std::get<ViewData>(*decl.data()->payload).view;
  const std::type_info& type = view->type();
  // The type is part of the key, so a different view type at the same position gets a fresh place
  // instead of the old one's storage.
  const std::uint64_t placeId = mix(id ^ 0x7E7E7E7EULL, type.hash_code());
  auto& slot = places_[placeId];
  if (!slot) slot = std::make_unique<Place>(placeId, weak_from_this());
  Place& place = *slot;
  place.seen_ = pass_;
  ++place.evaluations_;
  place.environment_ = *ctx.environment;
  // The declared view may be evaluated again from a retained root, so only a clone is connected to
  // the place. It must be connected before its body runs.
  auto value = view->clone();
  value->connect(place);
  place.value_ = value;
  ++evaluations_[type.name()];
  Node body = value->evaluate(place);
  if (decl.data()->modifiers) body = withOuterModifiers(std::move(body), *decl.data()->modifiers);
  // From here down, tasks hold this clone and callbacks carry this type's name. The body's id is
  // derived from the place, so a view directly inside another gets a place of its own.
  Context inner{ctx.environment, value, &typeName(type)};
  return evalNode(body, mix(placeId, 0x5A5A), inner);
}

Node ViewGraph::evalNode(Node decl, std::uint64_t id, const Context& ctx) {
  if (decl.isEmpty()) return Node();
  if (decl.kind() == Kind::view) return evalView(decl, id, ctx);
  // A node made for this evaluation is changed in place; a shared one is copied first.
  NodeData* data = &decl.mutableData();
  data->id = id;
  for (std::size_t i = 0; i < data->children.size(); ++i) {
    // Moved out rather than copied, so that the parent's slot does not hold a second reference
    // that would make the child count as shared. An empty child stays in its slot and later
    // siblings keep their index.
    Node child = std::move(data->children[i]);
    const std::uint64_t cid = childId(id, i, child);
    data->children[i] = evalNode(std::move(child), cid, ctx);
  }
  std::weak_ptr<ViewGraph> weak = weak_from_this();
  if (const auto* lazyDeclared = std::get_if<LazyData>(data->payload.get())) {
    // The payload may be shared with the declaration. Writing the wrapper into it would make the
    // next pass wrap the wrapper.
    auto payload = std::make_shared<Payload>(*lazyDeclared);
    auto* lazy = std::get_if<LazyData>(payload.get());
    // Runs after evaluate has returned, so it opens its own scope for model reads to register. The
    // graph is held weakly, since it can own nodes that hold this closure. Rows with ids keep
    // their state when reordered; without ids the index is the identity.
    lazy->row = [weak, declared = lazy->row, ids = lazy->id, id, c = ctx](std::size_t i) -> Node {
      auto self = weak.lock();
      if (!self || !declared) return Node();
      EvaluatingScope scope(self);
      return self->evalNode(declared(i), mix(id ^ 0x1A1A1A1AULL, ids ? hashText(ids(i)) : i), c);
    };
    data->payload = std::move(payload);
  } else if (const auto* declaredTable = std::get_if<TableData>(data->payload.get())) {
    auto payload = std::make_shared<Payload>(*declaredTable);
    auto* table = std::get_if<TableData>(payload.get());
    // Builds a whole row from single cells: the row id comes from the row's own id or its index,
    // and column 0 then gets mix(rowPlace, 1).
    table->row = [weak, cell = table->cell, ids = table->rowId, columns = table->columns.size(), id,
                  c = ctx](std::size_t r) -> Node {
      auto self = weak.lock();
      if (!self || !cell) return Node();
      EvaluatingScope scope(self);
      const std::uint64_t rowPlace = mix(id ^ 0x2B2B2B2BULL, ids ? hashText(ids(r)) : r);
      std::vector<Node> cells;
      cells.reserve(columns);
      for (std::size_t column = 0; column < columns; ++column) {
        cells.push_back(self->evalNode(cell(r, column), mix(rowPlace, column + 1), c));
      }
      Node row(Kind::group, {}, std::move(cells));
      // The cells are already evaluated, so the row does not go through evalNode and needs its id
      // set by hand.
      row.mutableData().id = rowPlace;
      return row;
    };
    data->payload = std::move(payload);
  }
  if (data->modifiers) {
    // Must come before recordNode, as it may replace the modifiers that recordNode reads. Both run
    // after the children, so a child's callbacks are queued ahead of its parent's.
    evalModifiers(*data, ctx);
    recordNode(*data, ctx);
  }
  return decl;
}

Node ViewGraph::alertContent(const Presentation& p) {
  std::vector<Node> parts;
  auto message = p.message ? p.message() : std::nullopt;
  // The empty node holds index 0 when there is no message, so the buttons keep their ids if a
  // message appears or goes.
  parts.push_back(message ? Text(*message) : Node());
  auto buttons = p.buttons ? p.buttons() : std::vector<AlertButton>{};
  // With no buttons declared, a plain one is added so that the alert can still be dismissed.
  if (buttons.empty()) buttons.push_back(AlertButton{"OK", ButtonRole::none, {}});
  for (auto& button : buttons) {
    // A button runs its action, then the alert closes.
    parts.push_back(Button(
        button.title,
        [action = button.action, dismiss = p.dismiss] {
          if (action) action();
          if (dismiss) dismiss();
        },
        button.role));
  }
  return Group(std::move(parts));
}

void ViewGraph::evalModifiers(NodeData& data, const Context& ctx) {
  const Modifiers& m = *data.modifiers;
  bool contents = false;
  for (const auto& l : m.layout) contents = contents || l.content;
  if (contents) {
    // Modifiers are shared and constant, so they are copied, but only when some layout entry
    // carries content to evaluate.
    auto copy = std::make_shared<Modifiers>(m);
    for (std::size_t j = 0; j < copy->layout.size(); ++j) {
      if (copy->layout[j].content) {
        copy->layout[j].content =
            std::make_shared<const Node>(evalNode(*copy->layout[j].content, mix(data.id ^ 0xB0B0B0B0ULL, j), ctx));
      }
    }
    data.modifiers = copy;
  }
  // Read again because the assignment above may have freed the object that `m` refers to.
  const Modifiers& now = *data.modifiers;
  for (std::size_t j = 0; j < now.presentations.size(); ++j) {
    const Presentation& p = now.presentations[j];
    // A closed presentation is not evaluated, so finish drops its places and it opens with fresh
    // state next time.
    if (!p.isPresented || !p.isPresented()) continue;
    const std::string identity = p.identity ? p.identity() : std::string();
    // The identity text is part of the key, so presenting another item through the same modifier
    // starts with new storage.
    const std::uint64_t key = mix(mix(data.id ^ 0xA0A0A0A0ULL, j), hashText(identity));
    // Copied so that only the presented content sees this dismiss action.
    auto environment = std::make_shared<EnvironmentValues>(*ctx.environment);
    environment->dismiss = p.dismiss;
    Context inner{environment, ctx.view, ctx.viewName};
    PresentedLayer layer;
    layer.type = p.type;
    layer.dismiss = p.dismiss;
    layer.arrowEdge = p.arrowEdge;
    if (p.type == Presentation::Type::alert) {
      layer.title = p.title ? p.title() : std::string();
      layer.content = evalNode(alertContent(p), key, inner);
    } else {
      layer.content = evalNode(p.content ? p.content() : Node(), key, inner);
    }
    presentations_.emplace(data.id, std::move(layer));
  }
}

void ViewGraph::recordNode(const NodeData& data, const Context& ctx) {
  const Modifiers& m = *data.modifiers;
  if (m.changes.empty() && m.tasks.empty() && m.heightChanges.empty() && !m.platformFrame) return;
  auto [it, inserted] = nodes_.try_emplace(data.id);
  NodeRecord& record = it->second;
  record.seen = pass_;
  record.view = *ctx.viewName;
  if (record.values.size() < m.changes.size()) record.values.resize(m.changes.size());
  for (std::size_t j = 0; j < m.changes.size(); ++j) {
    const auto& watch = m.changes[j];
    auto& previous = record.values[j];
    // The first sight of a value only stores it. For 3, 3, 5 over three evaluations, one callback
    // is queued, with the old value 3.
    if (previous && !previous->equals(*watch.value)) {
      pending_.push_back([weak = weak_from_this(), name = *ctx.viewName, action = watch.action, old = previous] {
        if (auto self = weak.lock()) self->last_view_ = name;
        action(*old);
      });
    }
    previous = watch.value;
  }
  // Tasks are taken only when the node is first recorded. Later passes do not replace or restart
  // them; that takes a new id.
  if (inserted && !m.tasks.empty()) {
    for (const auto& declared : m.tasks) {
      auto task = std::make_shared<TaskRecord>();
      task->body = declared.body;
      task->keepalive = ctx.view;
      task->view = *ctx.viewName;
      record.tasks.push_back(std::move(task));
    }
    newNodes_.push_back(data.id);
  }
  // Replaced on each pass, so reports go to the latest closures and not to those of an earlier
  // body.
  record.heightActions = m.heightChanges;
  record.frameAction = m.platformFrame;
}

// Only asks the coroutines to stop. They end later through their completion handlers, which hold
// their own reference to the record.
void ViewGraph::cancel(NodeRecord& record) {
  for (auto& task : record.tasks) {
    if (task->started && !task->done) task->signal.emit(asio::cancellation_type::terminal);
  }
}

void ViewGraph::startTasks(NodeRecord& record, const EnvironmentValues& environment) {
  if (!environment.executor) return;
  for (auto& task : record.tasks) {
    if (task->started || !task->body) continue;
    task->started = true;
    asio::co_spawn(environment.executor, task->body(),
                   asio::bind_cancellation_slot(task->signal.slot(), [task](std::exception_ptr error) {
                     task->done = true;
                     if (!error) return;
                     try {
                       std::rethrow_exception(error);
                     } catch (const std::system_error& e) {
                       // Cancellation normally ends a task this way, so it is not logged as an
                       // error.
                       if (e.code() == asio::error::operation_aborted) return;
                       log().error("A task of %{public}@ ended with an error: %{public}@", task->view, e.what());
                     } catch (const std::exception& e) {
                       log().error("A task of %{public}@ ended with an error: %{public}@", task->view, e.what());
                     } catch (...) {
                       log().error("A task of %{public}@ ended with an error", task->view);
                     }
                   }));
  }
}

std::vector<std::function<void()>> ViewGraph::takeChanges() {
  std::vector<std::function<void()>> out = std::move(pending_);
  // A moved-from vector has no guaranteed content; clearing it makes sure no callback is handed
  // out twice.
  pending_.clear();
  return out;
}

std::vector<std::function<void()>> ViewGraph::finish(const Layout& layout, LayoutState& state) {
  std::vector<std::function<void()>> out = std::move(pending_);
  pending_.clear();

  // Laid-out heights and platform views' sizes, in tree order.
  for (const auto& element : layout.elements) {
    if (element.type != ElementType::node || element.id == 0) continue;
    auto it = nodes_.find(element.id);
    if (it == nodes_.end() || it->second.seen != pass_) continue;
    if (auto& record = it->second; record.frameAction) {
      const Size size{element.frame.width, element.frame.height};
      // The stored size starts at -1 by -1, so the first layout reports. After that only a change
      // does: 10 by 3 cells are passed on as 80 by 48.
      if (!(record.frame == size)) {
        record.frame = size;
        out.push_back([action = record.frameAction, size] { action(size.width * 8.0, size.height * 16.0); });
      }
    }
    if (it->second.heightActions.empty()) continue;
    const int height = element.frame.height;
    auto [reported, first] = state.reportedHeights.try_emplace(element.id, height);
    // A height is reported the first time and then only when it differs from the last one
    // reported.
    if (!first && reported->second == height) continue;
    reported->second = height;
    for (const auto& action : it->second.heightActions) {
      out.push_back([weak = weak_from_this(), name = it->second.view, action, points = height * 16.0] {
        if (auto self = weak.lock()) self->last_view_ = name;
        action(points);
      });
    }
  }

  // What the pass did not meet disappears.
  std::erase_if(places_, [&](const auto& entry) { return entry.second->seen_ != pass_; });
  // Erased by hand, since each record must have its tasks cancelled first. Forgetting its height
  // makes the node report again if it returns.
  for (auto it = nodes_.begin(); it != nodes_.end();) {
    if (it->second.seen != pass_) {
      cancel(it->second);
      state.reportedHeights.erase(it->first);
      it = nodes_.erase(it);
    } else {
      ++it;
    }
  }
  // What it met for the first time appears.
  for (auto id : newNodes_) {
    // Several evaluations may come before one finish. A node that was new in an earlier one but
    // absent from the last has just been erased, so its tasks never start.
    auto it = nodes_.find(id);
    if (it != nodes_.end() && environment_) startTasks(it->second, *environment_);
  }
  newNodes_.clear();
  return out;
}

// A cancelled task still counts until its handler has run, unless its node has already been
// removed.
std::size_t ViewGraph::runningTasks() const {
  std::size_t n = 0;
  for (const auto& [id, record] : nodes_) {
    for (const auto& task : record.tasks) n += task->started && !task->done ? 1 : 0;
  }
  return n;
}

std::size_t ViewGraph::evaluations(const std::type_info& type) const {
  auto it = evaluations_.find(type.name());
  return it == evaluations_.end() ? 0 : it->second;
}

}  // namespace ui
