#pragma once

// Bundle: a directory that holds an executable and an information file (Info.json, a JSON
// object such as {"CFBundleShortVersionString": "1.2.3", "CFBundleVersion": "45"}).
//
// The main bundle is the directory of the running executable. Its executable path is taken once,
// when the main bundle is first asked for (programs do that first thing in main), and kept as a
// path: a later check of that path sees a file that was replaced or deleted since.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace foundation {

class Bundle {
 public:
  // A bundle with the given information dictionary and no files (tests, in-memory use).
  // `info` must be an object or null (no information dictionary).
  static Bundle withInfoDictionary(nlohmann::json info, std::optional<std::filesystem::path> executable = {});

  // The bundle at `directory`; its dictionary is read from Info.json when the file exists and
  // holds a JSON object of at most 1 MiB, and is absent otherwise.
  static Bundle atPath(const std::filesystem::path& directory, std::optional<std::filesystem::path> executable = {});

  // The running program's bundle (see above).
  static const Bundle& main();

  // The bundle at `directory`, or none when no such directory exists.
  static std::optional<Bundle> open(const std::filesystem::path& directory);

  // The bundle that holds the code at `address` (a function of the caller's library): the main
  // bundle for code linked into the program, else the folder of the shared library.
  static Bundle containing(const void* address);

  // Where the bundle's resources live: its Resources/ folder when there is one, else the bundle
  // directory itself (a flat bundle); none for a bundle without a directory.
  std::optional<std::filesystem::path> resourcePath() const;

  // The text for `key` in the table `table` ("Localizable" when empty) of the current language
  // (platform/foundation/localization.h): `value` when the table has no such key and `value` is
  // not empty, else `key`.
  std::string localizedString(std::string_view key, std::string_view value = {}, std::string_view table = {}) const;

  const std::optional<std::filesystem::path>& executablePath() const { return executable_; }
  const std::optional<std::filesystem::path>& bundlePath() const { return directory_; }
  // The information dictionary (a JSON object), or nothing.
  const std::optional<nlohmann::json>& infoDictionary() const { return info_; }
  // The value under `key` when it is a text.
  std::optional<std::string> stringForInfoKey(const std::string& key) const;

 private:
  std::optional<std::filesystem::path> directory_;
  std::optional<std::filesystem::path> executable_;
  std::optional<nlohmann::json> info_;
};

// The resource bundle "<name>.bundle", tried once in each of these places, in order: the main
// bundle's resources, the resources of `code` (the bundle holding the caller's code), the main
// bundle's own folder; a place without a folder is left out. The first that opens, or none.
std::optional<Bundle> findResourceBundle(std::string_view name, const Bundle& main, const Bundle& code);

}  // namespace foundation
