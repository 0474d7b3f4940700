#pragma once

// Golden text files of the screens' tests: a dump compared with the file at `path`; with
// KELTO_UPDATE_GOLDEN=1 in the environment the file is written instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace testsupport {

inline void expectGoldenFile(const std::string& path, const std::string& dump) {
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

}  // namespace testsupport
