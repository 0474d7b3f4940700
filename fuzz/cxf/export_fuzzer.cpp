// Item records made from fuzz bytes, texts that are not UTF-8 included, through the CXF export
// with and without a restriction. The export either fails with the writer's SerializationError
// or gives a payload that the CXF reader reads and that writes back as the same text, and that
// the import takes; it never fails otherwise and never crashes. Its readers of item texts
// (one-time-code URIs, card expiry dates, identity dates, SSH keys, stored passkeys) take the
// fuzz texts as they come.
//
// Input: a restriction byte, then items: a kind byte, a flags byte, and as many texts as the kind
// needs, each a length byte and that many bytes (missing bytes read as empty texts).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/cxf/export.h"
#include "common/cxf/import.h"
#include "common/cxf/reader.h"
#include "common/cxf/writer.h"

namespace {

// Prints which property broke before aborting, so that a crash report names the failed check and
// not just the abort.
void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_cxf_export: %s\n", what);
    std::abort();
  }
}

// A cursor over the fuzz bytes, which it views but does not own. Reads never fail: past the end a
// byte is 0, a text is empty and a number is 0, so the builders below need no end checks and their
// counts fall to zero when the input runs out.
class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}
  bool empty() const { return data_.empty(); }
  std::uint8_t byte() {
    if (data_.empty()) return 0;
    const std::uint8_t b = data_[0];
    data_ = data_.subspan(1);
    return b;
  }
  // The length byte is consumed first, then clamped to what is left: a length of 10 with 3 bytes
  // remaining gives those 3. A text is therefore at most 255 bytes, and may hold NULs or broken
  // UTF-8.
  std::string text() {
    const std::size_t length = byte();
    const std::size_t n = std::min(length, data_.size());
    std::string out(reinterpret_cast<const char*>(data_.data()), n);
    data_ = data_.subspan(n);
    return out;
  }
  // Eight bytes, most significant first, so 0,0,0,0,0,0,1,2 gives 258 and eight 0xFF give -1. The
  // value is gathered unsigned, so the shifts cannot overflow a signed type.
  std::int64_t number() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | byte();
    return static_cast<std::int64_t>(v);
  }

 private:
  std::span<const std::uint8_t> data_;
};

// Zero to three fields, each read as name, kind byte, value. Changing the order of reads changes
// what every saved corpus input means.
std::vector<models::ItemExtraField> fields(Input& in) {
  std::vector<models::ItemExtraField> out;
  for (int n = in.byte() % 4; n > 0; --n) {
    std::string name = in.text();
    switch (in.byte() % 4) {
      case 0: out.push_back({name, models::ExtraFieldText{in.text()}}); break;
      case 1: out.push_back({name, models::ExtraFieldTotp{in.text()}}); break;
      case 2: out.push_back({name, models::ExtraFieldHidden{in.text()}}); break;
      default: out.push_back({name, models::ExtraFieldTimestamp{in.number()}}); break;
    }
  }
  return out;
}

std::vector<models::CustomSection> sections(Input& in) {
  std::vector<models::CustomSection> out;
  for (int n = in.byte() % 3; n > 0; --n) {
    std::string name = in.text();
    out.push_back({std::move(name), fields(in)});
  }
  return out;
}

// Kinds wrap modulo 8, so 8 is a note again and 15 a custom item. Each case takes only the bytes
// it needs; notes and aliases take none.
models::ItemContent content(Input& in, std::uint8_t kind) {
  switch (kind % 8) {
    case 0: return models::NoteItem{};
    case 1: {
      // Braced initializers are evaluated left to right, so these reads take their bytes in a
      // fixed order. The two empty lists at the end are filled below.
      models::LoginItem login{in.text(), in.text(), in.text(), {in.text()}, in.text(), {}, {}};
      if (in.byte() % 2) login.autofillUrls.push_back({in.text(), models::AutofillUrlMode::exact});
      for (int n = in.byte() % 3; n > 0; --n) {
        models::Passkey passkey;
        // The passkey content is raw fuzz bytes, so it need not be a well-formed stored passkey.
        const std::string content = in.text();
        passkey.content.assign(content.begin(), content.end());
        passkey.rpId = in.text();
        passkey.userName = in.text();
        login.passkeys.push_back(std::move(passkey));
      }
      return login;
    }
    case 2: return models::AliasItem{};
    case 3:
      return models::CreditCardItem{
          in.text(), static_cast<models::CardType>(in.byte() % 5), in.text(), in.text(), in.text(), in.text()};
    case 4: {
      models::IdentityItem identity;
      identity.fullName = in.text();
      identity.firstName = in.text();
      identity.birthdate = in.text();
      identity.gender = in.text();
      identity.licenseNumber = in.text();
      identity.passportNumber = in.text();
      identity.socialSecurityNumber = in.text();
      identity.email = in.text();
      identity.city = in.text();
      identity.extraPersonalDetails = fields(in);
      identity.extraSections = sections(in);
      // Fuzz texts would hardly ever spell these titles exactly, so an odd byte adds a section
      // carrying one of them.
      static const char* const kReserved[] = {"Person Name", "Driver's License", "Passport", "Identity Document"};
      if (in.byte() % 2) identity.extraSections.push_back({kReserved[in.byte() % 4], fields(in)});
      return identity;
    }
    case 5: return models::SshKeyItem{in.text(), in.text(), sections(in)};
    case 6:
      return models::WifiItem{in.text(), in.text(), static_cast<models::WifiSecurity>(in.byte() % 5), sections(in)};
    default: return models::CustomItem{sections(in)};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in({data, size});
  const std::uint8_t restriction_byte = in.byte();
  cxf::CxfExportInput input;
  input.exporterRpId = "kelto.example";
  input.exporterDisplayName = "Kelto";
  // There is a vault from the start, so back() in the loop is valid even for empty input.
  input.vaults.push_back({models::VaultData{"V", {}, {}}, {}});
  // Each round consumes at least the kind byte, so the loop ends. The limit of 16 holds for the
  // current vault only; once the last vault is full, the remaining bytes are ignored.
  while (!in.empty() && input.vaults.back().items.size() < 16) {
    const std::uint8_t kind = in.byte();
    const std::uint8_t flags = in.byte();
    models::ItemData item;
    item.title = in.text();
    item.note = in.text();
    if (flags & 1) item.itemUuid = in.text();
    item.content = content(in, kind);
    item.extraFields = fields(in);
    input.vaults.back().items.push_back({std::move(item), {1, 2, (flags & 2) != 0}});
    // The new vault opens after the item is stored, so it takes the items that follow. If this was
    // the last item, the export also sees an empty vault.
    if (flags & 4) input.vaults.push_back({models::VaultData{"W", "d", {}}, {}});
  }

  cxf::exporting::Restriction restriction;
  // Without the top bit the restriction stays absent, which differs from an empty list.
  if (restriction_byte & 0x80) {
    restriction.emplace();
    for (std::uint8_t code = 0; code < 15; ++code) {
      // Since 7 leaves remainder 1 modulo 3, this picks every third code, always five of the
      // fifteen. For 0x80 (128, remainder 2) those are 1, 4, 7, 10 and 13.
      if ((restriction_byte + code * 7) % 3 == 0) restriction->push_back(static_cast<cxf::CxfCredentialKind>(code));
    }
  }
  std::uint8_t counter = 0;
  // The callback fills the requested bytes by counting up, wrapping after 255, so the same input
  // gives the same bytes on each run and a failure can be reproduced.
  auto out = cxf::exporting::export_payload(input, restriction, [&](std::span<std::uint8_t> bytes) {
    for (auto& b : bytes) b = counter++;
  });
  if (!out) {
    require(out.error().kind == cxf::CxfError::SerializationError, "the export failed with another error");
    require(!out.error().text.empty(), "the export failed without a text");
    return 0;
  }
  // A separate JSON parser judges the payload first, so a mistake shared by the project's own
  // writer and reader would still show.
  require(nlohmann::json::accept(out->payload.begin(), out->payload.end()), "the payload is not JSON");
  const auto read = cxf::read_payload(base::view(out->payload));
  require(read.has_value(), "the payload does not read");
  const auto written = cxf::write_payload(read->header);
  require(written && *written == out->payload, "the payload read does not write back as itself");
  require(cxf::importing::import_payload(base::view(out->payload)).has_value(), "the payload does not import");
  for (const cxf::CxfWarning& w : out->warnings) require(w.itemTitle.has_value(), "an export warning without title");
  return 0;
}
