#pragma once

// The core library's record of a file attachment's metadata.

#include <string>

namespace models {

struct ItemAttachmentContent {
  std::string name{};      // the file name
  std::string mimeType{};  // the file's MIME type
  friend bool operator==(const ItemAttachmentContent&, const ItemAttachmentContent&) = default;
};

}  // namespace models
