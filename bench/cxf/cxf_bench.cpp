// The credential exchange against bare baselines in the same run:
// - export_payload of the 10,000 seeded items against building and dumping a plain
//   nlohmann::ordered_json document of the same members from the same records (the values
//   taken the direct way: the one-time-code secret cut out of its URI); goal at most 1.5 times.
//   Before timing, the two documents are checked to be the same text.
// After the Google Benchmark runs, main times each pair in alternating rounds and prints the
// medians and the median of the per-round ratios.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/cxf/seeded_items.h"
#include "common/cxf/export.h"
#include "common/encoding/base64.h"

namespace {

using nlohmann::ordered_json;

const cxf::CxfExportInput& seeded() {
  static const cxf::CxfExportInput input = benchcxf::seeded_input();
  return input;
}

// ---- export ----

void fixed_random(std::span<std::uint8_t> out) { std::fill(out.begin(), out.end(), 0x5A); }

std::size_t export_ours() {
  auto out = cxf::exporting::export_payload(seeded(), std::nullopt, fixed_random);
  return out ? out->payload.size() : 0;
}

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

ordered_json login_credentials(const models::LoginItem& login, ordered_json& item) {
  ordered_json credentials = ordered_json::array();
  ordered_json basic{{"type", "basic-auth"}};
  basic["username"] = field("string", login.email.empty() ? login.username : login.email);
  basic["password"] = field("concealed-string", login.password);
  credentials.push_back(std::move(basic));
  ordered_json fields = ordered_json::array();
  if (!login.email.empty()) fields.push_back(labelled("email", login.email));
  if (!login.username.empty()) fields.push_back(labelled("username", login.username));
  credentials.push_back(ordered_json{{"type", "custom-fields"}, {"fields", std::move(fields)}});
  if (!login.totpUri.empty()) {
    const auto colon = login.totpUri.find(':', 15);
    credentials.push_back(ordered_json{{"type", "totp"},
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
    fields.push_back(labelled(f.name.c_str(), std::get<models::ExtraFieldText>(f.content).value));
  }
  credentials.push_back(ordered_json{{"type", "custom-fields"}, {"fields", std::move(fields)}});
  return credentials;
}

std::string export_plain() {
  ordered_json items = ordered_json::array();
  ordered_json collections = ordered_json::array();
  const std::string random_id = id_text(std::string(16, 'Z'));
  for (const auto& vault : seeded().vaults) {
    ordered_json links = ordered_json::array();
    for (const auto& [record, metadata] : vault.items) {
      ordered_json item{{"id", id_text(record.itemUuid)},
                        {"creationAt", metadata.createdAt},
                        {"modifiedAt", metadata.modifiedAt},
                        {"title", record.title}};
      if (metadata.pinned) item["favorite"] = true;
      ordered_json credentials;
      if (const auto* login = std::get_if<models::LoginItem>(&record.content)) {
        credentials = login_credentials(*login, item);
      } else if (const auto* card = std::get_if<models::CreditCardItem>(&record.content)) {
        credentials = ordered_json::array({ordered_json{{"type", "credit-card"},
                                                        {"number", field("concealed-string", card->number)},
                                                        {"fullName", field("string", card->cardholderName)},
                                                        {"cardType", field("string", "Visa")},
                                                        {"verificationNumber",
                                                         field("concealed-string", card->verificationNumber)},
                                                        {"pin", field("concealed-string", card->pin)},
                                                        {"expiryDate", field("year-month", card->expirationDate)}}});
      } else if (const auto* identity = std::get_if<models::IdentityItem>(&record.content)) {
        credentials = identity_credentials(*identity);
      } else {
        credentials = ordered_json::array();
      }
      if (!record.note.empty()) {
        credentials.push_back(ordered_json{{"type", "note"}, {"content", field("string", record.note)}});
      }
      item["credentials"] = std::move(credentials);
      links.push_back(ordered_json{{"item", item["id"]}});
      items.push_back(std::move(item));
    }
    collections.push_back(ordered_json{{"id", random_id}, {"title", vault.vault.name}, {"items", std::move(links)}});
  }
  ordered_json account{{"id", random_id}, {"username", ""}, {"email", ""}, {"collections", std::move(collections)},
                       {"items", std::move(items)}};
  ordered_json header{{"version", {{"major", 1}, {"minor", 0}}},
                      {"exporterRpId", seeded().exporterRpId},
                      {"exporterDisplayName", seeded().exporterDisplayName},
                      {"timestamp", seeded().timestamp},
                      {"accounts", ordered_json::array({std::move(account)})}};
  return header.dump();
}

void BM_ExportPayload(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(export_ours());
}
void BM_PlainOrderedJson(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(export_plain());
}
BENCHMARK(BM_ExportPayload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainOrderedJson)->Unit(benchmark::kMillisecond);

// ---- alternating rounds ----

double time_ms(const std::function<void()>& pass, int calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) pass();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / calls;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pair {
  const char* name;
  const char* ours_name;
  std::function<void()> ours;
  const char* bare_name;
  std::function<void()> bare;
  int calls;
  double goal;
};

void report(const Pair& pair) {
  constexpr int kWarmUp = 2, kRounds = 15;
  std::vector<double> ours, bare, ratio;
  for (int round = 0; round < kWarmUp + kRounds; ++round) {
    double a, b;
    if (round % 2 == 0) {
      a = time_ms(pair.ours, pair.calls);
      b = time_ms(pair.bare, pair.calls);
    } else {
      b = time_ms(pair.bare, pair.calls);
      a = time_ms(pair.ours, pair.calls);
    }
    if (round < kWarmUp) continue;
    ours.push_back(a);
    bare.push_back(b);
    ratio.push_back(a / b);
  }
  std::printf("\n%s (medians of %d alternating rounds of %d calls)\n", pair.name, kRounds, pair.calls);
  std::printf("  %-52s %10.3f ms\n", pair.ours_name, median(ours));
  std::printf("  %-52s %10.3f ms\n", pair.bare_name, median(bare));
  std::printf("  ratio %.2f (goal <= %.1f)\n", median(ratio), pair.goal);
}

}  // namespace

int main(int argc, char** argv) {
  const auto ours = cxf::exporting::export_payload(seeded(), std::nullopt, fixed_random);
  const std::string plain = export_plain();
  if (!ours || std::string(base::view(ours->payload)) != plain) {
    std::fprintf(stderr, "the plain document is not the exported payload\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::printf("\npayload of %zu items: %zu bytes\n", std::size_t{10'000}, plain.size());
  report({"export_payload of the 10,000 seeded items", "export_payload", [] { export_ours(); },
          "plain ordered_json of the same members, dumped", [] { export_plain(); }, 3, 1.5});
  return 0;
}
