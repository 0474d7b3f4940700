#pragma once

// nlohmann's JSON value with ordered members on the wiping string type and allocator: what the
// credential exchange writes payloads with, and the value type the positioned reader parses
// with (so nlohmann's token buffer is wiped memory).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <vector>

#include "common/base/secret_bytes.h"
#include "common/base/secret_string.h"

namespace json {

using SecretJson = nlohmann::basic_json<nlohmann::ordered_map, std::vector, base::SecretString, bool, std::int64_t,
                                        std::uint64_t, double, base::CleansingAllocator>;

}  // namespace json
