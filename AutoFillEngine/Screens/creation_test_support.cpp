#include "AutoFillEngine/Screens/creation_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace AutoFillEngine::testing {

bool showsText(ui::testing::ScreenDriver& screen, std::string_view text) {
  const std::string line = "Text \"" + std::string(text) + "\"";
  const std::string dump = screen.dump();
  for (auto at = dump.find(line); at != std::string::npos; at = dump.find(line, at + 1)) {
    const auto end = at + line.size();
    if (end == dump.size() || dump[end] == '\n' || dump[end] == ' ') return true;
  }
  return false;
}

void expectGolden(std::string_view name, const std::string& dump) {
  const std::string path = std::string(KELTO_CREATION_TESTDATA) + "/" + std::string(name) + ".txt";
  const char* update = std::getenv("KELTO_UPDATE_GOLDEN");
  if (update != nullptr && std::string_view(update) == "1") {
    std::ofstream(path, std::ios::binary) << dump;
    return;
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "no golden dump " << path << " (KELTO_UPDATE_GOLDEN=1 writes it); the dump:\n" << dump;
  std::stringstream expected;
  expected << file.rdbuf();
  EXPECT_EQ(dump, expected.str()) << "golden dump " << path;
}

}  // namespace AutoFillEngine::testing
