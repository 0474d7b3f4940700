/*
 * Sorts algorithm numbers into private-use or registered labels and defines the strict order that
 * the key operation set uses to sort and to drop duplicates.
 */
#include "common/passkey/cose/cose_key.h"

namespace passkey::cose {

AlgorithmLabel algorithm_from_number(std::int64_t number) {
  if (is_private_use_algorithm(number)) return PrivateUseAlgorithm{number};
  return static_cast<Algorithm>(number);
}

bool KeyOperationOrder::operator()(const KeyOperationLabel& a, const KeyOperationLabel& b) const {
  if (a.index() != b.index()) return a.index() < b.index();
  if (const auto* op = std::get_if<KeyOperation>(&a)) {
    // Equal variant indexes mean b holds a KeyOperation too, so std::get can't throw.
    return static_cast<std::int64_t>(*op) < static_cast<std::int64_t>(std::get<KeyOperation>(b));
  }
  const auto& ta = std::get<std::string>(a);
  const auto& tb = std::get<std::string>(b);
  if (ta.size() != tb.size()) return ta.size() < tb.size();
  return ta < tb;
}

}  // namespace passkey::cose
