# Build-time generator: the two-factor domain list (one domain a line) into a C++ table.
#   cmake -DLIST=<twofa_domains.txt or empty> -DMISSING=<message> -DOUTPUT=<file.cpp> -P gen_twofa_table.cmake
set(entries "")
set(count 0)
if(LIST AND EXISTS "${LIST}")
  file(STRINGS "${LIST}" lines)
  set(previous "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" domain)
    if(domain STREQUAL "")
      continue()
    endif()
    if(NOT domain MATCHES "^[a-z0-9.-]+$")
      message(FATAL_ERROR "${LIST}: not a lower-case ASCII domain: ${domain}")
    endif()
    if(NOT previous STREQUAL "" AND NOT previous STRLESS domain)
      message(FATAL_ERROR "${LIST}: not distinct and in ascending byte order at ${domain}")
    endif()
    set(previous "${domain}")
    string(APPEND entries "    \"${domain}\",\n")
    math(EXPR count "${count} + 1")
  endforeach()
  set(source "${LIST}")
else()
  set(source "nothing (${MISSING})")
endif()
if(count EQUAL 0)
  set(entries "    \"\",\n")  # keeps the array non-empty; the count says there is nothing
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${source}; do not edit.
#include \"common/twofa/twofa_domains.h\"

namespace twofa::internal {

constexpr std::string_view kDomains[] = {
${entries}};

const std::size_t kDomainCount = ${count};
const std::string_view* const kDomainTable = kDomains;
const std::string_view kMissingListMessage = \"${MISSING}\";

}  // namespace twofa::internal
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
