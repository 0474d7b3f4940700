// Hostile payload texts through the CXF import. Every input gives a result or a
// DeserializationError, nothing else. A payload that reads writes back, and what it writes reads
// back to the same model up to the kept JSON texts of unknown credentials and extensions, which
// are written compactly: writing that again gives the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/cxf/import.h"
#include "common/cxf/reader.h"
#include "common/cxf/writer.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_cxf_import: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto imported = cxf::importing::import_payload(text);
  if (!imported) {
    require(imported.error().kind == cxf::CxfError::DeserializationError, "the import failed with another error");
    require(!imported.error().text.empty(), "the import failed without a text");
  }
  const auto read = cxf::read_payload(text);
  require(read.has_value() == (imported.has_value() || imported.error().text.starts_with("CXF payload places")),
          "the import and the reader disagree");
  if (!read) return 0;
  const auto written = cxf::write_payload(read->header);
  require(written.has_value(), "a payload that reads does not write");
  const auto again = cxf::read_payload(base::view(*written));
  require(again.has_value(), "a written payload does not read");
  const auto rewritten = cxf::write_payload(again->header);
  require(rewritten.has_value() && *rewritten == *written, "a written payload does not write back as itself");
  return 0;
}
