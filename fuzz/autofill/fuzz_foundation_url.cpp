// The RFC 3986 URL value on arbitrary texts: a text it accepts comes back as written, its
// components are pieces of that text, and reading it again gives the same value.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/url.h"

namespace {

void checkPart(std::string_view text, std::optional<std::string_view> part) {
  if (!part) return;
  if (part->data() < text.data() || part->data() + part->size() > text.data() + text.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto url = foundation::URL::fromString(text);
  if (!url) return 0;
  const std::string& written = url->absoluteString();
  if (written != text) std::abort();
  for (auto part : {url->scheme(), url->host(), url->user(), url->port(), std::optional(url->path()), url->query(),
                    url->fragment()}) {
    checkPart(written, part);
  }
  for (unsigned char c : written) {
    if (c <= 0x20 || c >= 0x7F) std::abort();  // only the grammar's ASCII
  }
  auto again = foundation::URL::fromString(written);
  if (!again || !(*again == *url) || again->path() != url->path() || again->host() != url->host()) std::abort();
  return 0;
}
