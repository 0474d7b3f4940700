#pragma once

// The offered passphrase generator. Stateless.

#include <cstdint>
#include <string>
#include <vector>

#include "common/base/error.h"
#include "common/password/passphrase_generator.h"

namespace mobile {

using passphrase_generator::PassphraseConfig;
using password_generator::PasswordGeneratorError;
using string_modifiers::WordSeparator;

class PassphraseGenerator {
 public:
  // `word_count` words of the list; FailToGenerate("Word count exceeds 10000") above the cap.
  base::ApiResult<std::vector<std::string>, PasswordGeneratorError> random_words(std::uint32_t word_count) const;

  // The given words joined as `config` says (`config.count` is ignored). A separator value
  // outside WordSeparator's cases is the internal error naming the argument "config".
  base::ApiResult<std::string, PasswordGeneratorError> generate_passphrase(const std::vector<std::string>& words,
                                                                           const PassphraseConfig& config) const;

  // `config.count` fresh words joined as `config` says.
  base::ApiResult<std::string, PasswordGeneratorError> generate_random_passphrase(
      const PassphraseConfig& config) const;
};

}  // namespace mobile
