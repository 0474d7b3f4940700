#pragma once

// A benchmark's input file, whole. A benchmark without its input measures nothing, so a file that
// is missing or empty ends the program with a message naming it.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace benchsupport {

// `Bytes`: std::string or a vector of bytes.
template <class Bytes>
Bytes read_input(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (bytes.empty()) {
    std::fprintf(stderr, "missing %s\n", path.c_str());
    std::exit(1);
  }
  return bytes;
}

}  // namespace benchsupport
