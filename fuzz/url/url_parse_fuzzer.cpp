// The URL parser on arbitrary bytes: no crash, no sanitizer report, and the serialization is a
// fixed point (parse -> serialize -> parse gives the same URL), alone and against a base. The
// setters and the host parser get the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/url/internal.h"
#include "common/url/url.h"

namespace {

void check_stable(const url::Url& u) {
  auto again = url::Url::parse(u.href());
  if (!again || again->href() != u.href()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto u = url::Url::parse(input);
  auto slow = url::internal::parse_without_fast_path(input);
  // The one-pass fast path and the state machine agree.
  if (u.has_value() != slow.has_value() || (u && (u->href() != slow->href() || u->host_kind() != slow->host_kind() ||
                                                  u->pathname() != slow->pathname() || u->query() != slow->query() ||
                                                  u->port_number() != slow->port_number()))) {
    std::abort();
  }
  if (u) {
    check_stable(*u);
    (void)u->origin();
  }
  static const url::Url kBases[] = {*url::Url::parse("https://user:pw@example.com:8080/a/b?q#f"),
                                    *url::Url::parse("file:///C:/dir/file"), *url::Url::parse("sc://host/p")};
  for (const url::Url& base : kBases) {
    if (auto u = url::Url::parse(input, &base)) check_stable(*u);
    url::Url copy = base;
    copy.set_host(input);
    check_stable(copy);
    copy = base;
    copy.set_hostname(input);
    check_stable(copy);
    copy = base;
    copy.set_pathname(input);
    check_stable(copy);
    copy = base;
    copy.set_search(input);
    check_stable(copy);
  }
  (void)url::parse_host(input, true);
  (void)url::parse_host(input, false);
  return 0;
}
