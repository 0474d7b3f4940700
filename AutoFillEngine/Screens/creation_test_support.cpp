/*
 * Searches screen dumps for exact texts and finds the golden files by name in a directory set at
 * build time.
 */
#include "AutoFillEngine/Screens/creation_test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "testing/golden.h"

namespace AutoFillEngine::testing {

bool showsText(ui::testing::ScreenDriver& screen, std::string_view text) {
  const std::string line = "Text \"" + std::string(text) + "\"";
  const std::string dump = screen.dump();
  for (auto at = dump.find(line); at != std::string::npos; at = dump.find(line, at + 1)) {
    const auto end = at + line.size();
    // Something else after the quote means the text goes on, so the search continues with the next
    // hit.
    if (end == dump.size() || dump[end] == '\n' || dump[end] == ' ') return true;
  }
  return false;
}

void expectGolden(std::string_view name, const std::string& dump) {
  testsupport::expectGoldenFile(std::string(KELTO_CREATION_TESTDATA) + "/" + std::string(name) + ".txt", dump);
}

}  // namespace AutoFillEngine::testing
