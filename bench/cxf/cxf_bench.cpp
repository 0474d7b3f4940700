// The credential exchange against bare baselines in the same run:
// - export_payload of the 10,000 seeded items against building and dumping a plain
//   nlohmann::ordered_json document of the same members from the same records (the values
//   taken the direct way: the one-time-code secret cut out of its URI); goal at most 1.5 times.
//   Before timing, the two documents are checked to be the same text.
// - import_payload of that payload (about 6 MB) against nlohmann::json::parse of the same text
//   alone; goal at most 1.5 times. Beside it, the peak heap bytes per payload byte of the
//   positioned reader (the common/json tree); goal at most 3. The typed model on top of it and
//   the whole import are shown for scale.
// - import_payload of 1,000 P-256 passkeys (PKCS#8 made by OpenSSL) against OpenSSL's PKCS#8
//   decoding (d2i_PKCS8_PRIV_KEY_INFO, EVP_PKCS82PKEY) plus d·G of the same keys; goal at most
//   1.5 times.
// After the Google Benchmark runs, main times each pair in alternating rounds and prints the
// medians and the median of the per-round ratios. Heap bytes are counted by this program's own
// operator new and delete.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>
#include <openssl/x509.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/cxf/seeded_items.h"
#include "bench/support/alternating_rounds.h"
#include "common/cxf/export.h"
#include "common/cxf/import.h"
#include "common/cxf/reader.h"
#include "common/encoding/base64.h"
#include "common/json/document.h"

// ---- heap accounting ----

namespace {
// Bytes now held and their highest value so far, in sizes as requested, without the header. Both
// are constant-initialised, so allocations made by static constructors before main are already
// counted correctly.
std::atomic<std::size_t> g_heap_now{0}, g_heap_peak{0};

// Puts a 16-byte header holding the size before each ordinary block: a request for 100 bytes takes
// 116 from malloc, counts 100 and returns the address 16 bytes in, which keeps malloc's alignment.
// Plain operator new passes alignment 0 and takes this path. For over-aligned requests the size is
// rounded up to a multiple of the alignment, so 100 bytes at 64 become 128.
void* counted_allocation(std::size_t size, std::size_t alignment) {
  void* p = alignment > alignof(std::max_align_t)
                ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                : std::malloc(size + 16);
  if (p == nullptr) throw std::bad_alloc();
  // Over-aligned blocks have no header and are left out of the counters; counted_free has to make
  // the same choice from the same alignment.
  if (alignment > alignof(std::max_align_t)) return p;
  *static_cast<std::size_t*>(p) = size;
  // fetch_add returns the value before the addition, so the size is added once more to get the new
  // total.
  const std::size_t now = g_heap_now.fetch_add(size) + size;
  std::size_t peak = g_heap_peak.load();
  // A failed exchange loads the current peak into `peak`. The loop therefore ends when this total
  // is stored or another thread has stored one at least as high.
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}

// `alignment` must be the one given at allocation: treating a block without a header as an
// ordinary one would read a size from memory before the block and free the wrong address.
void counted_free(void* p, std::size_t alignment) {
  // Deleting null is allowed and must not reach the header arithmetic.
  if (p == nullptr) return;
  if (alignment > alignof(std::max_align_t)) return std::free(p);
  char* block = static_cast<char*>(p) - 16;
  // The size comes from the header, so deletes that are not told a size keep the count exact too.
  g_heap_now.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}
}  // namespace

// These replace the global operators for the whole program, so containers inside the measured
// libraries are counted as well. Memory taken straight from malloc, as OpenSSL does by default, is
// not.
void* operator new(std::size_t size) { return counted_allocation(size, 0); }
void* operator new[](std::size_t size) { return counted_allocation(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) {
  return counted_allocation(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a) {
  return counted_allocation(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { counted_free(p, 0); }
void operator delete[](void* p) noexcept { counted_free(p, 0); }
// The size the compiler passes is ignored here and in the other sized forms; the header already
// has it.
void operator delete(void* p, std::size_t) noexcept { counted_free(p, 0); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p, 0); }
// The aligned forms must hand on the alignment, since it alone tells counted_free that there is no
// header.
void operator delete(void* p, std::align_val_t a) noexcept { counted_free(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { counted_free(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept {
  counted_free(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept {
  counted_free(p, static_cast<std::size_t>(a));
}

namespace {

using nlohmann::ordered_json;

// Built on the first call and then shared, so both exporters read the same records and main's
// check before the timing already pays for making them.
const cxf::CxfExportInput& seeded() {
  static const cxf::CxfExportInput input = benchcxf::seeded_input();
  return input;
}

// ---- export ----

void fixed_random(std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), 0x5A); }

// With fixed_random each random byte is 0x5A, which makes the ids repeatable and lets export_plain
// write the same ones. A failed export gives 0.
std::size_t export_ours() {
  auto out = cxf::exporting::export_payload(seeded(), std::nullopt, fixed_random);
  return out ? out->payload.size() : 0;
}

// ordered_json keeps insertion order and main compares the dumped text, so the order of members
// here and in the functions below is part of the result.
ordered_json field(const char* type, const std::string& value) {
  return ordered_json{{"fieldType", type}, {"value", value}};
}
ordered_json labelled(const char* label, const std::string& value) {
  return ordered_json{{"fieldType", "string"}, {"value", value}, {"label", label}};
}
std::string id_text(std::string_view text) {
  return encoding::base64url_encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
std::string query_value(const std::string& uri, std::string_view key) {
  const auto at = uri.find(std::string(key) + "=");
  if (at == uri.npos) return {};
  const auto start = at + key.size() + 1;
  return uri.substr(start, uri.find('&', start) - start);
}

// Returns the credentials and also writes "scope" into `item`. The caller adds "credentials"
// afterwards, which puts the two members in the order the exported text has.
ordered_json login_credentials(const models::LoginItem& login, ordered_json& item) {
  ordered_json credentials = ordered_json::array();
  ordered_json basic{{"type", "basic-auth"}};
  // The email stands in as user name when there is one; the custom fields below still record which
  // of the two it was.
  basic["username"] = field("string", login.email.empty() ? login.username : login.email);
  basic["password"] = field("concealed-string", login.password);
  credentials.push_back(std::move(basic));
  ordered_json fields = ordered_json::array();
  if (!login.email.empty()) fields.push_back(labelled("email", login.email));
  if (!login.username.empty()) fields.push_back(labelled("username", login.username));
  credentials.push_back(ordered_json{{"type", "custom-fields"}, {"fields", std::move(fields)}});
  if (!login.totpUri.empty()) {
    const auto colon = login.totpUri.find(':', 15);
    credentials.push_back(
        ordered_json{{"type", "totp"},
                     {"secret", query_value(login.totpUri, "secret")},
                     {"period", 30},
                     {"digits", 6},
                     {"username", login.totpUri.substr(colon + 1, login.totpUri.find('?') - colon - 1)},
                     {"algorithm", "sha1"},
                     {"issuer", query_value(login.totpUri, "issuer")}});
  }
  item["scope"] = ordered_json{{"urls", login.urls}, {"androidApps", ordered_json::array()}};
  return credentials;
}

// Writes only the members that seeded_input fills in; a field added there needs its counterpart
// here, or main's comparison fails.
ordered_json identity_credentials(const models::IdentityItem& identity) {
  ordered_json credentials = ordered_json::array();
  credentials.push_back(ordered_json{{"type", "person-name"},
                                     {"given", field("string", identity.firstName)},
                                     {"surname", field("string", identity.lastName)}});
  credentials.push_back(ordered_json{{"type", "address"},
                                     {"streetAddress", field("string", identity.streetAddress)},
                                     {"postalCode", field("string", identity.zipOrPostalCode)},
                                     {"city", field("string", identity.city)},
                                     {"tel", field("string", identity.phoneNumber)}});
  credentials.push_back(ordered_json{{"type", "identity-document"},
                                     {"fullName", field("string", identity.fullName)},
                                     {"birthDate", field("date", identity.birthdate)}});
  ordered_json fields = ordered_json::array();
  fields.push_back(labelled("email", identity.email));
  for (const auto& f : identity.extraPersonalDetails) {
    // std::get throws for any other kind of content; the seeded details are all text.
    fields.push_back(labelled(f.name.c_str(), std::get<models::ExtraFieldText>(f.content).value));
  }
  credentials.push_back(ordered_json{{"type", "custom-fields"}, {"fields", std::move(fields)}});
  return credentials;
}

// Builds the whole document in memory and dumps it once. It covers just the kinds and values that
// seeded_input produces and is not a general exporter.
std::string export_plain() {
  ordered_json items = ordered_json::array();
  ordered_json collections = ordered_json::array();
  // 'Z' is 0x5A, so this is the id that sixteen bytes from fixed_random give; the account and each
  // collection use it.
  const std::string random_id = id_text(std::string(16, 'Z'));
  for (const auto& vault : seeded().vaults) {
    ordered_json links = ordered_json::array();
    for (const auto& [record, metadata] : vault.items) {
      ordered_json item{{"id", id_text(record.itemUuid)},
                        {"creationAt", metadata.createdAt},
                        {"modifiedAt", metadata.modifiedAt},
                        {"title", record.title}};
      // Written only for pinned items; the member is absent otherwise, not false.
      if (metadata.pinned) item["favorite"] = true;
      ordered_json credentials;
      if (const auto* login = std::get_if<models::LoginItem>(&record.content)) {
        credentials = login_credentials(*login, item);
      } else if (const auto* card = std::get_if<models::CreditCardItem>(&record.content)) {
        // The card type is a constant because each seeded card is a Visa.
        credentials = ordered_json::array(
            {ordered_json{{"type", "credit-card"},
                          {"number", field("concealed-string", card->number)},
                          {"fullName", field("string", card->cardholderName)},
                          {"cardType", field("string", "Visa")},
                          {"verificationNumber", field("concealed-string", card->verificationNumber)},
                          {"pin", field("concealed-string", card->pin)},
                          {"expiryDate", field("year-month", card->expirationDate)}}});
      } else if (const auto* identity = std::get_if<models::IdentityItem>(&record.content)) {
        credentials = identity_credentials(*identity);
      } else {
        // A note item has no credential of its own; its text is added below, as for any item with
        // a note.
        credentials = ordered_json::array();
      }
      if (!record.note.empty()) {
        credentials.push_back(ordered_json{{"type", "note"}, {"content", field("string", record.note)}});
      }
      item["credentials"] = std::move(credentials);
      // Copies the id while `item` still has it; the next line moves the item away.
      links.push_back(ordered_json{{"item", item["id"]}});
      items.push_back(std::move(item));
    }
    // A collection lists its items by id only, while the full items of all vaults go into the
    // account's single list.
    collections.push_back(ordered_json{{"id", random_id}, {"title", vault.vault.name}, {"items", std::move(links)}});
  }
  ordered_json account{{"id", random_id},
                       {"username", ""},
                       {"email", ""},
                       {"collections", std::move(collections)},
                       {"items", std::move(items)}};
  ordered_json header{{"version", {{"major", 1}, {"minor", 0}}},
                      {"exporterRpId", seeded().exporterRpId},
                      {"exporterDisplayName", seeded().exporterDisplayName},
                      {"timestamp", seeded().timestamp},
                      {"accounts", ordered_json::array({std::move(account)})}};
  return header.dump();
}

// ---- import ----

const std::string& seeded_payload() {
  // main has already checked that export_plain gives the exporter's text, so the import side reads
  // what export_payload would have written.
  static const std::string text = export_plain();
  return text;
}

// Gives the number of vaults, or 0 if the import fails. The result is destroyed before the return,
// so its release is part of the measured time.
std::size_t import_ours(const std::string& text) {
  auto out = cxf::importing::import_payload(text);
  return out ? out->vaults.size() : 0;
}

std::size_t parse_plain(const std::string& text) { return nlohmann::json::parse(text).size(); }

// The peak heap bytes of `pass`, above what was held before it.
template <class F>
std::size_t peak_of(F&& pass) {
  // The peak is first lowered to the current level, or an earlier, higher one would hide this
  // pass. With 50 MB held before and a peak of 68 MB during the pass, the result is 18 MB. The
  // counters are program-wide, so nothing else should allocate meanwhile.
  const std::size_t before = g_heap_now.load();
  g_heap_peak.store(before);
  pass();
  return g_heap_peak.load() - before;
}

// The same keys in two forms: inside the payload for import_payload, and bare for the OpenSSL
// baseline.
struct PasskeyPayload {
  std::string text;
  std::vector<std::vector<std::uint8_t>> keys;  // the PKCS#8 documents
};

// Generated once, at the first call. The keys are random, so the payload differs between runs, but
// within one run both sides work on the same keys.
const PasskeyPayload& passkey_payload() {
  static const PasskeyPayload payload = [] {
    PasskeyPayload out;
    std::string items;
    for (int i = 0; i < 1000; ++i) {
      EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
      PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
      // The first call with a null output only returns the length; the second writes the bytes. It
      // advances the pointer it is given, hence the separate `p`.
      std::vector<std::uint8_t> der(static_cast<std::size_t>(i2d_PKCS8_PRIV_KEY_INFO(info, nullptr)));
      unsigned char* p = der.data();
      i2d_PKCS8_PRIV_KEY_INFO(info, &p);
      PKCS8_PRIV_KEY_INFO_free(info);
      EVP_PKEY_free(key);
      // The index as two bytes, high byte first: 300 becomes 0x01 0x2C. That keeps the ids of the
      // 1,000 items distinct, and each serves as item id and credential id alike.
      const std::string id = encoding::base64url_encode(
          std::vector<std::uint8_t>{static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)});
      items += (i ? "," : "") + std::string(R"({"id":")") + id + R"(","title":"Site )" + std::to_string(i) +
               R"(","credentials":[{"type":"passkey","credentialId":")" + id +
               R"(","rpId":"site.example","username":"alice","userDisplayName":"Alice","userHandle":"dXNlcg","key":")" +
               encoding::base64url_encode(der) + R"("}]})";
      // Moved only after the encoding above has read it.
      out.keys.push_back(std::move(der));
    }
    out.text = R"({"version":{"major":1,"minor":0},"exporterRpId":"o","exporterDisplayName":"O","timestamp":1,)"
               R"("accounts":[{"id":"AA","username":"","email":"","collections":[],"items":[)" +
               items + "]}]}";
    return out;
  }();
  return payload;
}

// OpenSSL's decoding of each document and d·G with a group built once.
std::size_t bare_passkey_keys() {
  static EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
  std::size_t done = 0;
  BN_CTX* ctx = BN_CTX_new();
  EC_POINT* q = EC_POINT_new(group);
  for (const auto& der : passkey_payload().keys) {
    const unsigned char* p = der.data();
    // Decoding advances `p`, so each key starts with a fresh pointer to its document.
    PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
    EVP_PKEY* key = EVP_PKCS82PKEY(info);
    // Must be null: EVP_PKEY_get_bn_param then allocates the number, which is freed at the end of
    // each round.
    BIGNUM* d = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_PRIV_KEY, &d);
    unsigned char point[65];
    // Adds 1 only if the multiplication worked and the uncompressed point has its 65 bytes: one
    // format byte and two coordinates of 32.
    done += EC_POINT_mul(group, q, d, nullptr, nullptr, ctx) == 1 &&
            EC_POINT_point2oct(group, q, POINT_CONVERSION_UNCOMPRESSED, point, sizeof point, ctx) == 65;
    BN_clear_free(d);
    EVP_PKEY_free(key);
    PKCS8_PRIV_KEY_INFO_free(info);
  }
  EC_POINT_free(q);
  BN_CTX_free(ctx);
  return done;
}

// DoNotOptimize keeps the compiler from dropping work whose result is otherwise unused, here and
// in the benchmarks below.
void BM_ImportPayload(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(import_ours(seeded_payload()));
}
void BM_JsonParse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parse_plain(seeded_payload()));
}
void BM_ImportPasskeys(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(import_ours(passkey_payload().text));
}
void BM_BarePasskeyKeys(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_passkey_keys());
}
BENCHMARK(BM_ImportPayload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportPasskeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePasskeyKeys)->Unit(benchmark::kMillisecond);

void BM_ExportPayload(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(export_ours());
}
void BM_PlainOrderedJson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(export_plain());
}
BENCHMARK(BM_ExportPayload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOrderedJson)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const auto ours = cxf::exporting::export_payload(seeded(), std::nullopt, fixed_random);
  const std::string plain = export_plain();
  // Compares the full text, so member order, ids and values must all agree. A change to the
  // exporter's output therefore needs the same change in export_plain, or the program stops here
  // without timing anything.
  if (!ours || std::string(base::view(ours->payload)) != plain) {
    std::fprintf(stderr, "the plain document is not the exported payload\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // The count is written out by hand and has to match the default of seeded_input.
  std::printf("\npayload of %zu items: %zu bytes\n", std::size_t{10'000}, plain.size());
  benchsupport::report({"export_payload of the 10,000 seeded items", "export_payload", [] { export_ours(); },
                        "plain ordered_json of the same members, dumped", [] { export_plain(); }, 3, 1.5, 15});
  benchsupport::report({"import_payload of the same payload", "import_payload", [] { import_ours(seeded_payload()); },
                        "nlohmann::json::parse of the text alone", [] { parse_plain(seeded_payload()); }, 3, 1.5, 15});

  // The text exists before the first peak_of call, so its own storage belongs to the starting
  // level and not to any of the peaks.
  const std::string& text = seeded_payload();
  // Only this figure is held against the goal, in report_ratio below; the next three include more
  // work or another parser.
  const std::size_t tree = peak_of([&] {
    benchmark::DoNotOptimize(json::parse(text, {cxf::kMaxPayloadBytes, 128, false}));
  });
  const std::size_t reader = peak_of([&] { benchmark::DoNotOptimize(cxf::read_payload(text)); });
  const std::size_t whole = peak_of([&] { benchmark::DoNotOptimize(import_ours(text)); });
  const std::size_t parsed = peak_of([&] { benchmark::DoNotOptimize(parse_plain(text)); });
  const auto per_byte = [&](std::size_t bytes) {
    // A peak of 12 MB for a payload of 6 MB gives 2.0.
    return static_cast<double>(bytes) / static_cast<double>(text.size());
  };
  std::printf("\npeak heap bytes per payload byte (payload %zu bytes)\n", text.size());
  std::printf("  %-52s %10.2f\n", "the positioned reader (common/json tree)", per_byte(tree));
  std::printf("  %-52s %10.2f (for scale)\n", "the tree and the typed model (read_payload)", per_byte(reader));
  std::printf("  %-52s %10.2f (for scale)\n", "whole import_payload, its result included", per_byte(whole));
  std::printf("  %-52s %10.2f (for scale)\n", "nlohmann::json::parse", per_byte(parsed));
  benchsupport::report_ratio("peak heap bytes per payload byte of the positioned reader", per_byte(tree), 3);

  benchsupport::report({"import_payload of 1,000 P-256 passkeys", "import_payload",
                        [] { import_ours(passkey_payload().text); }, "PKCS#8 decoding and d·G of the same keys",
                        [] { bare_passkey_keys(); }, 3, 1.5, 15});
  // The goals do not affect this value; only differing documents make main return 1.
  return 0;
}
