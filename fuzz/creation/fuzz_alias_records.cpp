// The alias records' JSON reading on arbitrary texts: the first byte picks the record (options,
// suffix, mailbox). A decoded value holds exactly what the text's arrays and keys hold.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "AutoFillEngine/Screens/alias_records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto options = AutoFillEngine::decodeAliasOptions(text);
      if (options) {
        auto json = nlohmann::json::parse(text);
        if (options->suffixes.size() != json.at("suffixes").size()) std::abort();
        if (options->mailboxes.size() != json.at("mailboxes").size()) std::abort();
        if (options->canCreateAlias != json.at("canCreateAlias").get<bool>()) std::abort();
      }
      break;
    }
    case 1: {
      auto suffix = AutoFillEngine::decodeSuffix(text);
      if (suffix && suffix->suffix != nlohmann::json::parse(text).at("suffix").get<std::string>()) std::abort();
      break;
    }
    default: {
      auto mailbox = AutoFillEngine::decodeAliasLinkedMailbox(text);
      if (mailbox && mailbox->email != nlohmann::json::parse(text).at("email").get<std::string>()) std::abort();
      break;
    }
  }
  return 0;
}
