// A translated format string (outside input) filled with arguments: bytes up to the first NUL are
// the format, the rest are arguments separated by NULs (a leading '#' makes one an integer).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/localization.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t end = input.find('\0');
  std::string_view format = input.substr(0, end);
  std::vector<foundation::FormatArgument> args;
  while (end != std::string_view::npos && args.size() < 16) {
    std::size_t next = input.find('\0', end + 1);
    std::string_view arg = input.substr(end + 1, next == std::string_view::npos ? std::string_view::npos : next - end - 1);
    if (!arg.empty() && arg[0] == '#') {
      args.emplace_back(static_cast<std::int64_t>(arg.size()) - 1);
    } else {
      args.emplace_back(std::string(arg));
    }
    end = next;
  }
  (void)foundation::localizedFormat(format, std::span<const foundation::FormatArgument>(args));
  return 0;
}
