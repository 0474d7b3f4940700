#pragma once

// The passphrase words: all 7776 words of the EFF large word list (CC BY 3.0, see
// THIRD_PARTY_NOTICES.md), in ascending byte order. Generated into the build tree from the
// list that Debian's diceware package installs.

#include <span>
#include <string_view>

namespace passphrase_generator {

std::span<const std::string_view> eff_wordlist();

}  // namespace passphrase_generator
