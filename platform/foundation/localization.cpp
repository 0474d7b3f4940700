/*
 * Turns text keys into texts of the user's language and fills format strings with arguments. A
 * lookup takes the bundle's resource folder, picks the language from the environment, chooses a
 * table file, falling back to the English one, and reads it through a cache shared by the whole
 * process and guarded by a mutex. A missing bundle folder, file or key yields the given value or
 * the key itself. Formatting is independent of the cache and the environment.
 */
#include "platform/foundation/localization.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "platform/foundation/bundle.h"
#include "platform/log/logger.h"

namespace foundation {
namespace {

constexpr std::uintmax_t kMaxTableSize = 1 << 20;

// The logger is never deleted, so it outlives static objects whose destructors may still log.
const oslog::Logger& log() {
  static const auto* logger = new oslog::Logger("foundation", "localization");
  return *logger;
}

// Tables by file path, read once; a missing or bad file is kept as an empty table.
class TableCache {
 public:
  std::shared_ptr<const StringsTable> table(const std::filesystem::path& file) {
    std::lock_guard lock(mutex_);
    // A new path gets a null pointer first, which this same call then fills under the lock, so two
    // threads asking for one file read it once. Later changes to the file on disk are not seen.
    auto [it, inserted] = tables_.try_emplace(file.string());
    if (inserted) it->second = std::make_shared<const StringsTable>(read(file));
    return it->second;
  }

 private:
  static StringsTable read(const std::filesystem::path& file) {
    std::error_code ec;
    auto size = std::filesystem::file_size(file, ec);
    if (ec) return {};  // no table: keys show as themselves
    if (size > kMaxTableSize) {
      log().error("Localization table %{public}@ is larger than 1 MiB; reading it as empty", file.string());
      return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto table = parseStringsTable(text);
    if (!table) {
      log().error("Localization table %{public}@ is not a JSON object of texts; reading it as empty", file.string());
      return {};
    }
    // The move is needed, since returning the optional's content by name would copy the table.
    return std::move(*table);
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const StringsTable>> tables_;
};

TableCache& tableCache() {
  static auto* cache = new TableCache;
  return *cache;
}

// Parses "N$" after a "%"; returns the argument index (0-based) and the characters read.
std::optional<std::pair<std::size_t, std::size_t>> positional(std::string_view rest) {
  // Nine digits at most cannot overflow n. For "2$@" one digit is read, giving index 1 and 2
  // characters.
  std::size_t digits = 0;
  while (digits < rest.size() && digits < 9 && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || digits >= rest.size() || rest[digits] != '$') return std::nullopt;
  std::size_t n = 0;
  std::from_chars(rest.data(), rest.data() + digits, n);
  // Positions count from 1, and n - 1 would wrap around for zero.
  if (n == 0) return std::nullopt;
  return std::pair{n - 1, digits + 1};
}

}  // namespace

std::string preferredLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string_view locale(value);
    locale = locale.substr(0, locale.find_first_of("_.@"));
    // The first variable that is set decides, so LC_ALL=C gives "en" even when LANG names German.
    if (locale.empty() || locale == "C" || locale == "POSIX") return "en";
    return std::string(locale);
  }
  return "en";
}

std::optional<StringsTable> parseStringsTable(std::string_view json) {
  if (json.size() > kMaxTableSize) return std::nullopt;
  auto parsed = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  // Malformed text parses to a discarded value, which is not an object either, so this covers both
  // cases.
  if (!parsed.is_object()) return std::nullopt;
  StringsTable table;
  table.reserve(parsed.size());
  for (auto& [key, value] : parsed.items()) {
    if (!value.is_string()) return std::nullopt;
    table.emplace(key, value.get<std::string>());
  }
  return table;
}

// Works in one pass from left to right; inserted arguments are not scanned again, so a "%" inside
// one stays plain text.
std::string localizedFormat(std::string_view format, std::span<const FormatArgument> args) {
  std::string out;
  out.reserve(format.size());
  std::size_t next = 0;  // the argument a specifier without a position takes
  std::size_t i = 0;
  while (i < format.size()) {
    std::size_t percent = format.find('%', i);
    if (percent == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, percent - i));
    std::string_view rest = format.substr(percent + 1);
    if (!rest.empty() && rest[0] == '%') {
      out.push_back('%');
      i = percent + 2;
      continue;
    }
    std::optional<std::size_t> index;
    std::size_t read = 0;
    if (auto pos = positional(rest)) {
      index = pos->first;
      read = pos->second;
    }
    std::string_view conversion = rest.substr(read);
    enum class Kind { Object, Integer } kind;
    std::size_t length = 0;
    if (conversion.starts_with("@")) {
      kind = Kind::Object, length = 1;
    } else if (conversion.starts_with("lld")) {
      kind = Kind::Integer, length = 3;
    } else if (conversion.starts_with("d")) {
      kind = Kind::Integer, length = 1;
    } else {
      // Not a specifier of ours: the "%" stands as written.
      out.push_back('%');
      // Only the "%" is consumed; what follows, such as "ld", is copied as ordinary text in the
      // next round.
      i = percent + 1;
      continue;
    }
    const std::size_t end = percent + 1 + read + length;
    // A specifier with a position leaves next alone: "%2$@ %@" with a and b gives "b a".
    const std::size_t argument = index ? *index : next++;
    const FormatArgument* value = argument < args.size() ? &args[argument] : nullptr;
    if (value && std::holds_alternative<std::int64_t>(*value)) {
      out.append(std::to_string(std::get<std::int64_t>(*value)));
    } else if (value && kind == Kind::Object) {
      out.append(std::get<std::string>(*value));
    } else {
      out.append(format.substr(percent, end - percent));
    }
    i = end;
  }
  return out;
}

std::optional<Bundle> Bundle::open(const std::filesystem::path& directory) {
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec)) return std::nullopt;
  return atPath(directory);
}

// Prefers a Resources subfolder; a flat bundle keeps its resources directly in its folder.
std::optional<std::filesystem::path> Bundle::resourcePath() const {
  if (!directory_) return std::nullopt;
  auto resources = *directory_ / "Resources";
  std::error_code ec;
  if (std::filesystem::is_directory(resources, ec)) return resources;
  return directory_;
}

std::string Bundle::localizedString(std::string_view key, std::string_view value, std::string_view table) const {
  auto fallback = [&] { return std::string(value.empty() ? key : value); };
  auto resources = resourcePath();
  if (!resources) return fallback();
  const std::string name = std::string(table.empty() ? "Localizable" : table) + ".json";
  const std::string language = preferredLanguage();
  auto file = *resources / (language + ".lproj") / name;
  std::error_code ec;
  // The English file replaces a missing file, not a missing key: a key absent from an existing
  // German table gives the fallback.
  if (language != "en" && !std::filesystem::exists(file, ec)) file = *resources / "en.lproj" / name;
  auto strings = tableCache().table(file);
  auto it = strings->find(std::string(key));
  return it == strings->end() ? fallback() : it->second;
}

}  // namespace foundation
