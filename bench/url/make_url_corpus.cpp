// Writes the benchmark's fixed corpus: 10,000 URLs from a seeded generator, on domains of the
// two-factor and public-suffix lists. Per URL: 50% with a subdomain, 10% with a port, 30% with
// a query, 3% internationalised, 1% on an IP address.
//
// usage: make_url_corpus <output.txt>

#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/host/suffix_table.h"
#include "common/twofa/twofa_domains.h"

// The order of the rng draws decides the output: adding, dropping or moving one changes the URLs
// after it. Exit status is 2 for wrong usage, 1 when the output stream has failed.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_url_corpus <output.txt>\n";
    return 2;
  }
  std::mt19937_64 rng(0x75726c73);  // fixed: every build writes the same corpus
  auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
  // The list must not be empty, since the modulo would then divide by zero. The result refers into
  // the list itself.
  auto pick = [&rng](const auto& list) -> const auto& { return list[rng() % list.size()]; };

  std::vector<std::string> ascii_suffixes, unicode_suffixes;
  for (std::size_t i = 0; i < host::internal::kSuffixRuleCount; ++i) {
    if (!(host::internal::kSuffixFlags[i] & host::internal::kRuleNormal)) continue;
    const std::string name(host::internal::suffix_name(i));
    bool ascii = true;
    // Read as unsigned char, because a signed char holds bytes from 0x80 up as negative numbers,
    // which would pass for ASCII.
    for (unsigned char c : name) ascii = ascii && c < 0x80;
    (ascii ? ascii_suffixes : unicode_suffixes).push_back(name);
  }
  std::vector<std::string> twofa(twofa::twofa_domains().begin(), twofa::twofa_domains().end());
  if (twofa.empty()) twofa = {"example.com", "example.org"};
  const std::vector<std::string> labels = {"shop", "news", "cloud", "portal", "bank", "media", "store", "my-site", "data42", "travel"};
  // Some literals are split after a hex escape, which would otherwise swallow a following hex
  // digit such as the "c" of "cher".
  const std::vector<std::string> unicode_labels = {"b\xC3\xBC" "cher", "m\xC3\xBCnchen", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80",
                                                   "\xE4\xBE\x8B\xE3\x81\x88", "caf\xC3\xA9", "stra\xC3\x9F" "e"};
  const std::vector<std::string> subdomains = {"www", "login", "mail", "app", "accounts", "m", "eu.api", "static.cdn"};
  const std::vector<std::string> segments = {"login", "account", "settings", "a", "index.html", "en-US", "2024", "Users", "p%20q"};

  std::ofstream out(argv[1]);
  for (int i = 0; i < 10000; ++i) {
    std::string host;
    // Fixed by index, not drawn: 100 of the 10,000 rows, half IPv4 and half IPv6. The IPv6 number
    // has at most four decimal digits, so it also reads as one hex group.
    if (i % 100 == 0) {
      host = (i % 200 == 0) ? std::to_string(rng() % 223 + 1) + "." + std::to_string(rng() % 256) + "." +
                                  std::to_string(rng() % 256) + "." + std::to_string(rng() % 254 + 1)
                            : "[2001:db8::" + std::to_string(rng() % 9000 + 1) + "]";
    } else {
      // Remainders 1, 2 and 3 give exactly 300 internationalised hosts.
      if (i % 100 < 4 && i % 100 >= 1) {
        host = pick(unicode_labels) + "." + (chance(50) && !unicode_suffixes.empty() ? pick(unicode_suffixes) : pick(ascii_suffixes));
      } else {
        // The + binds tighter than ?:, so a two-factor domain is taken whole and only the other
        // branch joins a label to a suffix.
        host = chance(50) ? pick(twofa) : pick(labels) + "." + pick(ascii_suffixes);
      }
      if (chance(50)) host = pick(subdomains) + "." + host;
    }
    std::string url = (chance(80) ? "https://" : "http://") + host;
    // Ports run from 1024 to 61023, so neither scheme's default port is written out.
    if (chance(10)) url += ":" + std::to_string(1024 + rng() % 60000);
    const int depth = static_cast<int>(rng() % 4);
    url += "/";
    // Slashes go only between segments: depth 0 leaves the bare "/", depth 2 gives "/a/login" with
    // no trailing slash.
    for (int d = 0; d < depth; ++d) url += pick(segments) + (d + 1 < depth ? "/" : "");
    if (chance(30)) url += "?q=" + pick(labels) + "&page=" + std::to_string(rng() % 50) + "&lang=en";
    out << url << "\n";
  }
  return out ? 0 : 1;
}
