#pragma once

// Turns a module's own result into the offered form (its family or the internal error).

#include <expected>
#include <type_traits>
#include <variant>
#include <utility>

#include "common/base/error.h"

namespace mobile {

template <class T, class Family>
base::ApiResult<T, Family> to_api_result(std::expected<T, Family> result) {
  if (!result) {
    return base::ApiResult<T, Family>(std::unexpect, std::in_place_index<0>, std::move(result.error()));
  }
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace mobile
