// Writes the benchmark's committed pictures into the folder given: scene_1024x768.png and
// scene_1024x768.jpg (quality 90, 4:2:0), made from common/image/test_pictures.h's scene.
//   build/bench/files/bench_files_make_pictures bench/files/testdata
#include <cstdio>
#include <fstream>
#include <string>

#include "common/image/test_pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const auto picture = image::testing::scene(1024, 768);
  const auto write = [&](const char* name, const image::testing::Bytes& bytes) {
    std::ofstream(std::string(argv[1]) + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  write("scene_1024x768.png", image::testing::png(picture));
  write("scene_1024x768.jpg", image::testing::jpeg(picture, 90));
  return 0;
}
