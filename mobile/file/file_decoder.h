#pragma once

// Offered object FileDecoder (stateless; hold it in a std::shared_ptr where a shared handle is
// wanted), and the core library's version. The operations never fail on their own account;
// each fails with the internal error for a text argument that is not UTF-8 (before any work)
// or an unexpected fault.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/file/file_group.h"

namespace mobile {

using file::FileGroup;

class FileDecoder {
 public:
  // The group of a MIME type (common/file/file_group.h).
  std::expected<FileGroup, base::InternalError> get_filegroup_from_mimetype(std::string_view mimetype) const;

  // The MIME type of a whole file's bytes (common/file/detector.h): "application/x-empty"
  // without bytes, "application/octet-stream" when unrecognised.
  std::expected<std::string, base::InternalError> get_mimetype_from_content(std::span<const std::uint8_t> content) const;

  // The same from the first and last bytes of a file of `file_size` bytes; `head` and `tail`
  // may overlap or be the same bytes.
  std::expected<std::string, base::InternalError> get_mimetype_from_content_head_tail(
      std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail, std::uint64_t file_size) const;

  // A name safe to use on disk (common/file/sanitize_filename.h). An empty result is a success:
  // callers must put a name of their own in its place.
  std::expected<std::string, base::InternalError> sanitize_filename(std::string_view name, bool windows) const;
};

// "2.4.2".
std::string library_version();

}  // namespace mobile
