// Build-time generator: turns the Public Suffix List (public_suffix_list.dat) into a sorted C++
// table of rule names with their kinds. Every rule with non-ASCII labels is entered twice, as
// written and in its A-label form, so hosts match it in either form.
//
// usage: gen_public_suffix_table <public_suffix_list.dat> <output.cpp>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "common/url/url.h"

namespace {

constexpr std::uint8_t kNormal = 1, kWildcard = 2, kException = 4, kParent = 8;

std::string escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80 && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
      out += "\"\"";  // ends the hex escape before the next character
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_public_suffix_table <public_suffix_list.dat> <output.cpp>\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  std::map<std::string, std::uint8_t> rules;  // byte order, as the lookup needs
  std::string line;
  std::size_t count = 0;
  while (std::getline(in, line)) {
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line.compare(start, 2, "//") == 0) continue;
    std::string rule = line.substr(start, line.find_first_of(" \t\r", start) - start);
    std::uint8_t kind = kNormal;
    if (rule.starts_with("!")) {
      kind = kException;
      rule.erase(0, 1);
    } else if (rule.starts_with("*.")) {
      kind = kWildcard;  // stored under the part after "*."
      rule.erase(0, 2);
    }
    if (rule.empty() || rule.find('*') != std::string::npos) {
      std::cerr << "unsupported rule: " << line << "\n";
      return 1;
    }
    ++count;
    rules[rule] |= kind;
    auto ascii = url::domain_to_ascii(rule);
    if (!ascii) {
      std::cerr << "rule has no A-label form: " << line << "\n";
      return 1;
    }
    if (*ascii != rule) rules[*ascii] |= kind;
  }
  // One blob of names and two plain arrays: compiles fast, and needs no start-up code.
  // Every trailing part of a rule is entered too, so a lookup from the last label leftwards can
  // stop at the first name that no rule ends with.
  std::map<std::string, std::uint8_t> parents;
  for (const auto& [name, kind] : rules) {
    for (std::size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
      parents[name.substr(dot + 1)] |= kParent;
    }
  }
  for (const auto& [name, kind] : parents) rules[name] |= kind;
  std::ofstream out(argv[2]);
  out << "// Generated from " << argv[1] << " (" << count << " rules); do not edit.\n"
      << "#include \"common/host/suffix_table.h\"\n\n"
      << "namespace host::internal {\n\n"
      << "const char kSuffixNames[] =\n";
  std::string offsets, flags;
  std::size_t offset = 0;
  for (const auto& [name, kind] : rules) {
    out << "    \"" << escape(name) << "\"\n";
    offsets += "    " + std::to_string(offset) + ",\n";
    flags += "    " + std::to_string(int(kind)) + ",\n";
    offset += name.size();
  }
  offsets += "    " + std::to_string(offset) + ",\n";
  out << "    ;\n\nconst std::uint32_t kSuffixOffsets[] = {\n" << offsets << "};\n\n"
      << "const std::uint8_t kSuffixFlags[] = {\n" << flags << "};\n\n"
      << "const std::size_t kSuffixRuleCount = " << rules.size() << ";\n\n}  // namespace host::internal\n";
  return out ? 0 : 1;
}
