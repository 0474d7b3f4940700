// A user-defaults file as found on disk: read through a store, typed reads, then one write.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/user_defaults.h"
#include "platform/log/logger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const auto dir = [] {
    auto d = std::filesystem::temp_directory_path() / ("ui-fuzz-defaults-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  // The store logs each unreadable file: keep those lines out of the fuzzer's output.
  static oslog::CaptureSink* quiet = [] {
    auto sink = std::make_shared<oslog::CaptureSink>();
    oslog::set_sink(sink);
    return sink.get();
  }();
  quiet->clear();
  for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
  const auto file = dir / "domain.json";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  auto store = foundation::UserDefaults::atPath(file);
  for (const char* key : {"sortOption", "copy2FaCode", "passwordNumberOfCharacters", "passphraseWordSeparator", ""}) {
    (void)store->objectForKey(key);
    (void)store->boolForKey(key);
    (void)store->integerForKey(key);
    (void)store->doubleForKey(key);
    (void)store->stringForKey(key);
  }
  store->set("sortOption", 3);
  (void)foundation::UserDefaults::atPath(file)->integerForKey("sortOption");
  return 0;
}
