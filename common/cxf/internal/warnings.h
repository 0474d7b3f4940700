#pragma once

// Internal to the exchange: the warnings of one item, each carrying the item's title.

#include <string>
#include <string_view>
#include <vector>

#include "common/cxf/records.h"

namespace cxf {

class ItemWarnings {
 public:
  ItemWarnings(std::vector<CxfWarning>& list, std::string_view title) : list_(list), title_(title) {}
  void add(std::string message, CxfWarningKind kind) {
    list_.push_back({std::string(title_), std::move(message), kind});
  }

 private:
  std::vector<CxfWarning>& list_;
  std::string_view title_;
};

}  // namespace cxf
