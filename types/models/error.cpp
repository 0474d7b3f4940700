/*
 * Lays out an error and its causes for diagnostics, and wraps decode and encode failures as errors
 * with a single cause.
 */
#include "types/models/error.h"

namespace models {

std::string Error::diagnostic() const {
  if (causes_.empty()) return text_;
  std::string out = text_ + "\n\nCaused by:";
  for (std::size_t i = 0; i < causes_.size(); ++i) {
    out += "\n    ";
    // Numbers appear only from two causes on, as in "0: outer" and "1: inner".
    if (causes_.size() > 1) out += std::to_string(i) + ": ";
    out += causes_[i];
  }
  return out;
}

Error proto_error(const protos::DecodeError& failure, std::string_view context) {
  return Error(std::string(context), {failure.message});
}

Error proto_error(const protos::EncodeError& failure, std::string_view context) {
  return Error(std::string(context), {failure.message()});
}

}  // namespace models
