#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// The path of a file of the published test material (../shared/testdata or the folder named by
// KELTO_SHARED_TESTDATA), or nothing when it is absent. Tests skip with a message then:
//   auto path = testsupport::shared_testdata("url/urltestdata.json");
//   if (!path) GTEST_SKIP() << testsupport::missing_testdata_message("url/urltestdata.json");
std::optional<std::filesystem::path> shared_testdata(std::string_view relative);

std::string missing_testdata_message(std::string_view relative);

// Whole file as bytes; throws std::runtime_error naming the path when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace testsupport
