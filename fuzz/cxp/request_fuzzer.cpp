// Export requests from hostile text: parse_export_request reads or fails with
// DeserializationError, and the exporter's summary agrees with it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/cxf/cxp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = cxp::parse_export_request(text);
  if (!read && read.error().value != cxp::CxpError::DeserializationError) std::abort();
  const auto summary = cxp::summarize_export_request(text);
  if (summary.has_value() != read.has_value()) std::abort();
  if (summary) {
    if (summary->importerName != read->importer) std::abort();
    if (summary->requestsAllCredentialTypes != !read->credential_types.has_value()) std::abort();
    for (const auto type : summary->exportableCredentialTypes) {
      if (!cxp::credential_kind_of(type)) std::abort();
    }
  }
  return 0;
}
