// Hostile stored bytes as the original of an update in place, with fixed records. The update
// either refuses the original with its decoding error or gives bytes that decode to exactly the
// record's known fields: whatever unknown fields it carried over never reach them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "mobile/serialization/serialization.h"

namespace {

using mobile::MurvaneKeltoSerialization;

// Feeds the input as the stored original to the item, vault and folder updates, each with a fixed
// record, and compares the outcome with a plain encode and decode of that record. The entry point
// passes member function pointers to check, which calls them on this shared const serializer. A
// broken expectation aborts, which the fuzzer reports as a crash.
const MurvaneKeltoSerialization kSerialization;

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_item_update: %s\n", what);
    std::abort();
  }
}

models::ItemData fixed_item() {
  models::LoginItem login;
  login.email = "e@example.com";
  login.username = "user";
  login.password = "secret";
  login.urls = {"https://example.com", "https://login.example.com"};
  login.totpUri = "otpauth://totp/x?secret=JBSWY3DP";
  models::Passkey passkey;
  passkey.keyId = "k";
  passkey.content = {1, 2, 3};
  passkey.rpId = "example.com";
  passkey.createTime = 7;
  passkey.creationData = models::PasskeyCreationData{"os", "1", "device", "2"};
  login.passkeys = {passkey};
  models::ItemData item;
  item.title = "title";
  item.note = "note";
  item.itemUuid = "uuid";
  item.content = login;
  item.extraFields = {{"t", models::ExtraFieldTimestamp{-5}}, {"h", models::ExtraFieldHidden{"x"}}};
  item.platformSpecific = models::PlatformSpecific{models::AndroidSpecific{{{"com.app", {"h1"}, "App"}}}};
  // Makes the icon present with a default value, a different state from an absent icon.
  item.customIcon.emplace();
  return item;
}

template <class Record, class Update, class Serialize, class Decode>
void check(std::span<const std::uint8_t> original, const Record& record, Update update, Serialize serialize,
           Decode decode) {
  const auto updated = (kSerialization.*update)(original, record);
  if (!updated) {
    // The error's type is tested apart from its text, so an internal error with the same message
    // still aborts.
    require(std::holds_alternative<models::ProtoSerializationError>(updated.error()), "an update failed internally");
    require(base::message_of(updated.error()) == "Error decoding original message from proto",
            "an update failed for another reason than the original");
    return;
  }
  // The expected value makes the same round trip instead of being the record itself, so whatever
  // encoding changes in a record changes on both sides.
  const auto expected = (kSerialization.*decode)((kSerialization.*serialize)(record).value());
  const auto decoded = (kSerialization.*decode)(*updated);
  // Success is required first, because two equal errors would also compare equal below.
  require(decoded.has_value(), "an updated message does not decode");
  require(decoded == expected, "an updated message decodes to other known fields");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Static, so the records are built on the first input and reused unchanged by later ones.
  static const models::ItemData item = fixed_item();
  static const models::VaultData vault{"vault", "about", {models::VaultIcon::icon7, models::VaultColor::color3}};
  static const models::FolderData folder{"folder"};
  const std::span<const std::uint8_t> original(data, size);
  using S = MurvaneKeltoSerialization;
  check(original, item, &S::item_data_perform_update, &S::item_data_serialize, &S::item_data_deserialize);
  check(original, vault, &S::vault_data_perform_update, &S::vault_data_serialize, &S::vault_data_deserialize);
  check(original, folder, &S::folder_data_perform_update, &S::folder_data_serialize, &S::folder_data_deserialize);
  return 0;
}
