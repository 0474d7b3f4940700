// The reference host's vault file (a file the user gives it) on arbitrary bytes: refused with
// a message or read, never a crash; what it reads answers as the host would.
#include <cstdint>
#include <string_view>

#include "tools/reference_host/vault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto vault = reference_host::parseVault(text, "vault.json");
  if (vault) {
    (void)vault->itemsJson();
    for (const auto& item : vault->items) (void)vault->find(item.login.shareId, item.login.itemId);
  } else if (vault.error().empty()) {
    __builtin_trap();  // every refusal says why
  }
  return 0;
}
