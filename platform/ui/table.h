#pragma once

// Tables: rows of a type, columns with titles, widths, cells and sort comparators, optional
// sections with headers, one selected row (by its id), and the sort order.
//
//   ui::Table<LoginUiModel>(
//       {{"Suggestions for example.com", matched}, {"Other items", others}},
//       [](const LoginUiModel& l) { return l.id; }, selectedLoginId.binding(), sortOrder.binding(),
//       {{.title = "Item", .comparator = ui::KeyPathComparator<LoginUiModel>("title", &LoginUiModel::title),
//         .minWidth = 200, .idealWidth = 250, .maxWidth = 400,
//         .cell = [](const LoginUiModel& l) { return ui::Text(l.title); }}});
//
// Choosing a column to sort by puts its comparator (forward) first in the sort order and drops its
// older entry; choosing the column that sorts first again reverses it. Selecting the row that is
// already selected writes nothing. Rows are built only while they are in view.

#include <compare>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/nodes/binding.h"
#include "platform/ui/nodes/node.h"

namespace ui {

enum class SortOrder : std::uint8_t { forward, reverse };

// A sort by one key of a row: the key's name, the order and the comparison of its values (by <:
// texts by their plain ordering, dates chronologically).
template <class Row>
class KeyPathComparator {
 public:
  template <class Projection>
  KeyPathComparator(std::string key, Projection projection, SortOrder order = SortOrder::forward)
      : key_(std::move(key)),
        order_(order),
        compare_(std::make_shared<const Compare>([projection](const Row& a, const Row& b) -> std::weak_ordering {
          const auto& va = std::invoke(projection, a);
          const auto& vb = std::invoke(projection, b);
          if (va < vb) return std::weak_ordering::less;
          if (vb < va) return std::weak_ordering::greater;
          return std::weak_ordering::equivalent;
        })) {}

  const std::string& key() const { return key_; }
  SortOrder order() const { return order_; }
  KeyPathComparator withOrder(SortOrder order) const {
    KeyPathComparator c = *this;
    c.order_ = order;
    return c;
  }
  KeyPathComparator reversed() const {
    return withOrder(order_ == SortOrder::forward ? SortOrder::reverse : SortOrder::forward);
  }
  // a before b, after or neither, in this comparator's order.
  std::weak_ordering compare(const Row& a, const Row& b) const {
    auto result = (*compare_)(a, b);
    return order_ == SortOrder::forward ? result : 0 <=> result;
  }
  bool operator()(const Row& a, const Row& b) const { return compare(a, b) < 0; }
  // Comparators are equal when they sort by the same key in the same order.
  friend bool operator==(const KeyPathComparator& a, const KeyPathComparator& b) {
    return a.key_ == b.key_ && a.order_ == b.order_;
  }

 private:
  using Compare = std::function<std::weak_ordering(const Row&, const Row&)>;
  std::string key_;
  SortOrder order_;
  std::shared_ptr<const Compare> compare_;
};

template <class Row>
struct TableColumn {
  TextValue title{};
  std::optional<KeyPathComparator<Row>> comparator{};  // none: the column does not sort
  std::optional<double> minWidth{}, idealWidth{}, maxWidth{};
  std::function<Node(const Row&)> cell{};
};

// A section: its header (none: no header line) and its rows, shared so that a model's list is not
// copied at each evaluation.
template <class Row>
struct TableSection {
  std::optional<TextValue> header{};
  std::shared_ptr<const std::vector<Row>> rows{};

  TableSection() = default;
  TableSection(std::optional<TextValue> h, std::vector<Row> r)
      : header(std::move(h)), rows(std::make_shared<const std::vector<Row>>(std::move(r))) {}
  TableSection(std::optional<TextValue> h, std::shared_ptr<const std::vector<Row>> r)
      : header(std::move(h)), rows(r ? std::move(r) : std::make_shared<const std::vector<Row>>()) {}
};

template <class Row>
using SortOrderBinding = std::optional<Binding<std::vector<KeyPathComparator<Row>>>>;

// The sort rule for choosing `column` (see above).
template <class Row>
std::vector<KeyPathComparator<Row>> sortChoosing(std::vector<KeyPathComparator<Row>> order,
                                                 const KeyPathComparator<Row>& column) {
  if (!order.empty() && order.front().key() == column.key()) {
    order.front() = order.front().reversed();
    return order;
  }
  std::erase_if(order, [&](const auto& c) { return c.key() == column.key(); });
  order.insert(order.begin(), column.withOrder(SortOrder::forward));
  return order;
}

template <class Row, class Id>
Node Table(std::vector<TableSection<Row>> sections, Id id, Binding<std::optional<std::string>> selection,
           SortOrderBinding<Row> sortOrder, std::vector<TableColumn<Row>> columns, bool sectioned = true) {
  struct Parts {
    std::vector<std::shared_ptr<const std::vector<Row>>> lists;
    std::vector<std::size_t> starts;
    const Row& at(std::size_t index) const {
      std::size_t s = lists.size() - 1;
      while (s > 0 && starts[s] > index) --s;
      return (*lists[s])[index - starts[s]];
    }
  };
  auto parts = std::make_shared<Parts>();
  TableData data;
  std::size_t count = 0;
  for (auto& section : sections) {
    if (!section.rows) section.rows = std::make_shared<const std::vector<Row>>();
    TableSectionData s;
    if (section.header) s.header = section.header->text();
    s.first = count;
    s.count = section.rows->size();
    parts->starts.push_back(count);
    parts->lists.push_back(section.rows);
    count += s.count;
    if (sectioned) data.sections.push_back(std::move(s));
  }
  auto cols = std::make_shared<const std::vector<TableColumn<Row>>>(std::move(columns));
  for (const auto& column : *cols) {
    TableColumnData c;
    c.title = column.title.text();
    c.minWidth = column.minWidth;
    c.idealWidth = column.idealWidth;
    c.maxWidth = column.maxWidth;
    if (column.comparator) c.sortKey = column.comparator->key();
    data.columns.push_back(std::move(c));
  }
  data.rowCount = count;
  if (count > 0) {
    data.rowId = [parts, id](std::size_t i) -> std::string { return id(parts->at(i)); };
    data.cell = [parts, cols](std::size_t r, std::size_t c) -> Node { return (*cols)[c].cell(parts->at(r)); };
  }
  data.selection = selection.get();
  data.select = [selection](std::optional<std::string> value) {
    if (selection.get() != value) selection.set(std::move(value));
  };
  if (sortOrder) {
    for (const auto& c : sortOrder->get()) data.sortOrder.push_back({c.key(), c.order() == SortOrder::forward});
    data.sortBy = [order = *sortOrder, cols](std::size_t column) {
      const auto& comparator = (*cols)[column].comparator;
      if (comparator) order.set(sortChoosing(order.get(), *comparator));
    };
  }
  return Node(Kind::table, std::move(data));
}

// A table of one list of rows, without sections.
template <class Row, class Id>
Node Table(std::shared_ptr<const std::vector<Row>> rows, Id id, Binding<std::optional<std::string>> selection,
           SortOrderBinding<Row> sortOrder, std::vector<TableColumn<Row>> columns) {
  std::vector<TableSection<Row>> one;
  one.emplace_back(std::nullopt, std::move(rows));
  return Table<Row>(std::move(one), std::move(id), std::move(selection), std::move(sortOrder), std::move(columns),
                    /*sectioned=*/false);
}
template <class Row, class Id>
Node Table(std::vector<Row> rows, Id id, Binding<std::optional<std::string>> selection, SortOrderBinding<Row> sortOrder,
           std::vector<TableColumn<Row>> columns) {
  return Table<Row>(std::make_shared<const std::vector<Row>>(std::move(rows)), std::move(id), std::move(selection),
                    std::move(sortOrder), std::move(columns));
}

}  // namespace ui
