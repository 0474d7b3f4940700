/*
 * Offers the MIME type, file group and file name helpers of common/file to the host, each inside
 * base::guard. Text arguments are checked for UTF-8 first, whereas file content is taken as raw
 * bytes. Whole content and head with tail are wrapped in different readers but go to the same
 * mime_type_of.
 */
#include "mobile/file/file_decoder.h"

#include "common/file/detector.h"
#include "common/file/head_tail_reader.h"
#include "common/file/sanitize_filename.h"
#include "common/url/unicode.h"

namespace mobile {
namespace {

template <class T>
using Result = std::expected<T, base::InternalError>;

bool readable(std::string_view text) { return url::is_valid_utf8(text); }

}  // namespace

Result<FileGroup> FileDecoder::get_filegroup_from_mimetype(std::string_view mimetype) const {
  return base::guard([&]() -> Result<FileGroup> {
    if (!readable(mimetype)) return std::unexpected(base::argument_error("mimetype", "not valid UTF-8"));
    return file::group_from_mimetype(mimetype);
  });
}

Result<std::string> FileDecoder::get_mimetype_from_content(std::span<const std::uint8_t> content) const {
  return base::guard([&]() -> Result<std::string> {
    file::MemorySource source(content);
    return file::mime_type_of(source);
  });
}

Result<std::string> FileDecoder::get_mimetype_from_content_head_tail(std::span<const std::uint8_t> head,
                                                                     std::span<const std::uint8_t> tail,
                                                                     std::uint64_t file_size) const {
  return base::guard([&]() -> Result<std::string> {
    // The bytes between head and tail are not supplied, so the reader also needs the size of the
    // file.
    file::HeadTailReader reader(head, tail, file_size);
    return file::mime_type_of(reader);
  });
}

Result<std::string> FileDecoder::sanitize_filename(std::string_view name, bool windows) const {
  return base::guard([&]() -> Result<std::string> {
    // A refusal stays distinct from an empty name, which is a success.
    if (!readable(name)) return std::unexpected(base::argument_error("name", "not valid UTF-8"));
    return file::sanitize_filename(name, windows);
  });
}

// The literal is repeated in the header and in the test; change all three together.
std::string library_version() { return "2.4.2"; }

}  // namespace mobile
