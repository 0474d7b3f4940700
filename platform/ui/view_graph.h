#pragma once

// The evaluation of one hosted view tree: places and their storage, observation, onChange,
// tasks, presentations and the lazily built rows of tables and lazy stacks.
//
// A display pass (platform/ui/display.h) evaluates every graph of its window, lays the window
// out and then calls `finish`: places and nodes that the pass did not meet disappear (their tasks
// are cancelled, their storage goes once nothing else holds it), new nodes start their tasks, and
// the onChange and geometry callbacks of the pass are handed back to run in tree order.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/nodes/layout.h"
#include "platform/ui/nodes/node.h"
#include "platform/ui/observable.h"
#include "platform/ui/place.h"

namespace ui {

class ViewGraph : public ModelObserver, public std::enable_shared_from_this<ViewGraph> {
 public:
  static std::shared_ptr<ViewGraph> make(Node root);
  ~ViewGraph() override;
  ViewGraph(const ViewGraph&) = delete;
  ViewGraph& operator=(const ViewGraph&) = delete;

  const Node& root() const { return root_; }
  // A new root; the tree is evaluated again.
  void setRoot(Node root);
  // Called when the graph needs a pass (set by the display that shows it).
  void setRequestDisplay(std::function<void()> request) { request_ = std::move(request); }
  bool dirty() const { return dirty_; }
  // Marks the graph for evaluation at the next pass.
  void modelChanged() override;

  // Evaluates the tree in `environment`.
  Node evaluate(const EnvironmentValues& environment);
  // The presentations shown by the last evaluation, by the node that presents them.
  const std::unordered_multimap<std::uint64_t, PresentedLayer>& presentations() const { return presentations_; }
  // The onChange callbacks of the evaluations since the last call, in tree order (a pass runs them
  // before it lays out, so a change they make is evaluated before the layout).
  std::vector<std::function<void()>> takeChanges();
  // Ends the pass after `layout` (see above); returns the callbacks to run: the onChange callbacks
  // of rows built during the layout and the geometry reports.
  std::vector<std::function<void()>> finish(const Layout& layout, LayoutState& state);

  // The type name of the view whose callbacks ran last (for the loop guard's message).
  const std::string& lastCallbackView() const { return last_view_; }
  std::size_t placeCount() const { return places_.size(); }
  std::size_t runningTasks() const;
  // How many times views of this type have been evaluated (tests).
  std::size_t evaluations(const std::type_info& type) const;

 private:
  explicit ViewGraph(Node root) : root_(std::move(root)) {}

  struct TaskRecord;
  struct NodeRecord {
    std::uint64_t seen = 0;
    std::vector<std::shared_ptr<const ChangeValue>> values;
    std::vector<std::shared_ptr<TaskRecord>> tasks;
    std::vector<std::function<void(double)>> heightActions;
    std::function<void(double, double)> frameAction;  // a platform view's
    Size frame{-1, -1};                                // the size it was last told, in cells
    std::string view;
  };
  struct Context {
    std::shared_ptr<const EnvironmentValues> environment;
    std::shared_ptr<ViewBase> view;          // the view value whose body is being evaluated
    const std::string* viewName = nullptr;   // its type's name
  };

  Node evalNode(Node decl, std::uint64_t id, const Context& ctx);
  Node evalView(const Node& decl, std::uint64_t id, const Context& ctx);
  void evalModifiers(NodeData& data, const Context& ctx);
  void recordNode(const NodeData& data, const Context& ctx);
  Node alertContent(const Presentation& p);
  void cancel(NodeRecord& record);
  void startTasks(NodeRecord& record, const EnvironmentValues& environment);

  Node root_;
  std::function<void()> request_;
  bool dirty_ = true;
  bool evaluating_ = false;
  std::uint64_t pass_ = 0;
  std::unordered_map<std::uint64_t, std::unique_ptr<Place>> places_;
  std::unordered_map<std::uint64_t, NodeRecord> nodes_;
  std::vector<std::uint64_t> newNodes_;
  std::unordered_multimap<std::uint64_t, PresentedLayer> presentations_;
  std::vector<std::function<void()>> pending_;
  std::unordered_map<std::string, std::size_t> evaluations_;
  std::shared_ptr<const EnvironmentValues> environment_;
  std::string last_view_;
};

// The readable name of a C++ type (for messages), made once per type.
const std::string& typeName(const std::type_info& type);

}  // namespace ui
