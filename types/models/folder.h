#pragma once

// The core library's folder record, as the folder message is built from it.

#include <string>

namespace models {

struct FolderData {
  std::string name;
  friend bool operator==(const FolderData&, const FolderData&) = default;
};

}  // namespace models
