// The item records against bare baselines in the same run:
// - item_data_deserialize of the stored login item (bench/proto/testdata: two passkeys with
//   about 600-byte stored keys, five URLs, four extra fields) against protos::parse of the same
//   bytes; goal at most 1.5 times;
// - item_data_serialize of that record against CopyFrom of an equal, already built message
//   followed by protos::encode; goal at most 1.3 times (the bare encode is shown for scale);
// - find_duplicates over 10,000 seeded logins (two URLs each, one in ten a duplicate with the
//   same credentials) against a bare pass that builds their login keys into a hash map and takes
//   root_domain_of_url of the URLs of the logins whose key is shared; goal at most 1.5 times
//   (root_domain_of_url of all 20,000 URLs is shown for scale).
// After the Google Benchmark runs, main times each pair in alternating rounds and prints the
// medians and the median of the per-round ratios.
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/alternating_rounds.h"
#include "bench/support/input_file.h"
#include "common/duplicate/duplicate.h"
#include "common/host/domain.h"
#include "mobile/serialization/serialization.h"
#include "types/protos/item/item_v1/item_v1.h"
#include "types/protos/message.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const mobile::MurvaneKeltoSerialization kSerialization;

const Bytes& fixture() {
  static const Bytes bytes = benchsupport::read_input<Bytes>(KELTO_LOGIN_ITEM_FIXTURE);
  return bytes;
}

const models::ItemData& record() {
  static const models::ItemData item = kSerialization.item_data_deserialize(fixture()).value();
  return item;
}

const item_v1::Item& built_message() {
  static const item_v1::Item message = item_v1::item_from_data(record());
  return message;
}

// ---- the three pairs ----

void deserialize() { benchmark::DoNotOptimize(kSerialization.item_data_deserialize(fixture())); }
void bare_parse() { benchmark::DoNotOptimize(protos::parse<item_v1::Item>(fixture())); }

void serialize() { benchmark::DoNotOptimize(kSerialization.item_data_serialize(record())); }
// The bytes leave the function as item_data_serialize's do, after the message is freed.
std::expected<Bytes, protos::EncodeError> copy_and_encode() {
  item_v1::Item copy;
  copy.CopyFrom(built_message());
  return protos::encode(copy);
}
void bare_copy_and_encode() { benchmark::DoNotOptimize(copy_and_encode()); }
void bare_encode() { benchmark::DoNotOptimize(protos::encode(built_message())); }

const std::vector<duplicate::ItemForDuplicateDetection>& logins() {
  static const std::vector<duplicate::ItemForDuplicateDetection> items = [] {
    std::mt19937_64 rng(0x6475706c);
    const char* const kSuffixes[] = {".com", ".org", ".co.uk", ".net", ".example"};
    const char* const kHosts[] = {"www.", "login.", "accounts.", "", "app."};
    std::vector<duplicate::ItemForDuplicateDetection> out;
    out.reserve(10'000);
    models::LoginItem last;
    for (int i = 0; i < 10'000; ++i) {
      models::LoginItem login;
      if (i % 10 == 9) {
        // A duplicate of the one before: the same credentials, its site under other hosts.
        login.username = last.username;
        login.email = last.email;
        login.password = last.password;
        for (const auto& url : last.urls) login.urls.push_back(url + "/other");
      } else {
        const std::string site = "site" + std::to_string(rng() % 5000) + kSuffixes[rng() % 5];
        login.username = "user" + std::to_string(rng() % 100'000);
        login.email = login.username + "@mail" + std::to_string(rng() % 50) + ".example";
        login.password = "pw-" + std::to_string(rng());
        login.urls = {"https://" + std::string(kHosts[rng() % 5]) + site + "/login",
                      "https://" + std::string(kHosts[rng() % 5]) + site};
      }
      last = login;
      models::ItemData item;
      item.title = "Login " + std::to_string(i);
      item.content = std::move(login);
      out.push_back({"item" + std::to_string(i), "share" + std::to_string(i % 7), std::move(item)});
    }
    return out;
  }();
  return items;
}

void find_duplicates() { benchmark::DoNotOptimize(duplicate::find_duplicates(logins())); }

std::string login_key(std::string_view kind, const std::string& account, const std::string& password) {
  std::string key;
  key.reserve(7 + kind.size() + account.size() + password.size());
  key.append("login|").append(kind).append("|").append(account).append("|").append(password);
  return key;
}

void bare_keys_and_shared_domains() {
  const auto& items = logins();
  std::unordered_map<std::string, std::vector<std::uint32_t>> buckets;
  buckets.reserve(items.size());
  for (std::uint32_t i = 0; i < items.size(); ++i) {
    const auto& login = std::get<models::LoginItem>(items[i].item.content);
    if (login.password.empty()) continue;
    if (!login.username.empty()) buckets[login_key("username", login.username, login.password)].push_back(i);
    if (!login.email.empty()) buckets[login_key("email", login.email, login.password)].push_back(i);
  }
  std::size_t roots = 0;
  for (const auto& [key, members] : buckets) {
    if (members.size() < 2) continue;
    for (std::uint32_t i : members) {
      for (const auto& url : std::get<models::LoginItem>(items[i].item.content).urls) {
        roots += host::root_domain_of_url(url).has_value();
      }
    }
  }
  benchmark::DoNotOptimize(roots);
}

void all_root_domains() {
  std::size_t roots = 0;
  for (const auto& entry : logins()) {
    for (const auto& url : std::get<models::LoginItem>(entry.item.content).urls) {
      roots += host::root_domain_of_url(url).has_value();
    }
  }
  benchmark::DoNotOptimize(roots);
}

void BM_ItemDataDeserialize(benchmark::State& state) {
  for (auto _ : state) deserialize();
}
void BM_BareParse(benchmark::State& state) {
  for (auto _ : state) bare_parse();
}
void BM_ItemDataSerialize(benchmark::State& state) {
  for (auto _ : state) serialize();
}
void BM_BareCopyAndEncode(benchmark::State& state) {
  for (auto _ : state) bare_copy_and_encode();
}
void BM_BareEncode(benchmark::State& state) {
  for (auto _ : state) bare_encode();
}
void BM_FindDuplicates(benchmark::State& state) {
  for (auto _ : state) find_duplicates();
}
void BM_BareKeysAndSharedDomains(benchmark::State& state) {
  for (auto _ : state) bare_keys_and_shared_domains();
}
void BM_AllRootDomains(benchmark::State& state) {
  for (auto _ : state) all_root_domains();
}
BENCHMARK(BM_ItemDataDeserialize);
BENCHMARK(BM_BareParse);
BENCHMARK(BM_ItemDataSerialize);
BENCHMARK(BM_BareCopyAndEncode);
BENCHMARK(BM_BareEncode);
BENCHMARK(BM_FindDuplicates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareKeysAndSharedDomains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllRootDomains)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  benchsupport::report({"item_data_deserialize of the stored login item", "item_data_deserialize", deserialize,
                        "protos::parse<item_v1::Item>", bare_parse, 2000, 1.5});
  benchsupport::report({"item_data_serialize of the same record", "item_data_serialize", serialize,
                        "CopyFrom + protos::encode", bare_copy_and_encode, 2000, 1.3, 21, "protos::encode",
                        bare_encode});
  benchsupport::report({"find_duplicates over 10,000 logins", "find_duplicates", find_duplicates,
                        "login keys in a hash map + shared root domains", bare_keys_and_shared_domains, 5, 1.5, 21,
                        "root_domain_of_url of all 20,000 URLs", all_root_domains});
  return 0;
}
