#pragma once

// The stored metadata of one attached file: a two-field message with no schema descriptor,
// field 1 the file name and field 2 the MIME type, both UTF-8 texts. Read under the same wire
// rules as the schema's messages (types/protos/wire_check.h).

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "types/models/attachment.h"
#include "types/protos/message.h"
#include "types/protos/wire_check.h"

namespace file_metadata {

// The name (tag 0A) when not empty, then the MIME type (tag 12) when not empty; refuses an
// encoding above protos::kMaxEncodedSize.
std::expected<std::vector<std::uint8_t>, protos::EncodeError> encode(const models::ItemAttachmentContent& content);

// Field 1 or 2 as length-delimited text sets the name or the MIME type, the last occurrence
// winning; every other field, field 1 or 2 of another wire type included, is skipped. Fails on
// malformed or truncated input, text that is not UTF-8 and unclosed or too deeply nested groups.
std::expected<models::ItemAttachmentContent, protos::DecodeError> decode(std::span<const std::uint8_t> bytes);

}  // namespace file_metadata
