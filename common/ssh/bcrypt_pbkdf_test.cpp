/*
 * Tests bcrypt_pbkdf in three ways: against a fixed known result, against the inputs it must
 * refuse, and against a second implementation run as a Python script. The script takes all cases
 * on standard input, one per line, and answers with one line of hex per case in the same order.
 * Without a working script the last test is skipped.
 */
#include "common/ssh/bcrypt_pbkdf.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/encoding/hex.h"
#include "testing/process.h"

namespace ssh {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(BcryptPbkdf, PublishedVector) {
  Bytes out(32);
  ASSERT_TRUE(bcrypt_pbkdf(bytes("password"), bytes("salt"), 4, out));
  EXPECT_EQ(encoding::hex_encode(out), "5bbf0cc293587f1c3635555c27796598d47e579071bf427e9d8fbe842aba34d9");
}

TEST(BcryptPbkdf, RefusesWhatItDoesNotDefine) {
  struct Case {
    std::string_view password, salt;
    std::uint32_t rounds;
    std::size_t length;
    bool accepted;
  };
  // The lengths 1024 and 1025 sit on either side of kBcryptPbkdfMaxOutput, and the last row has
  // the shortest accepted value in every field.
  const Case kCases[] = {
      {"", "salt", 1, 32, false},   {"pw", "", 1, 32, false},     {"pw", "salt", 0, 32, false},
      {"pw", "salt", 1, 0, false},  {"pw", "salt", 1, 1025, false}, {"pw", "salt", 1, 1024, true},
      {"p", "s", 1, 1, true},
  };
  for (const auto& c : kCases) {
    // The 0xAA fill makes any write to the buffer visible, so a refusal that had already stored
    // something would fail below.
    Bytes out(c.length, 0xAA);
    EXPECT_EQ(bcrypt_pbkdf(bytes(c.password), bytes(c.salt), c.rounds, out), c.accepted)
        << c.password.size() << " " << c.salt.size() << " " << c.rounds << " " << c.length;
    if (!c.accepted) {
      EXPECT_EQ(out, Bytes(c.length, 0xAA)) << "output touched on refusal";
    }
  }
}

// python3-bcrypt's bcrypt.kdf is an independent implementation of the same function.
TEST(BcryptPbkdf, AgreesWithPythonBcrypt) {
  const std::string oracle = testsupport::shell_quoted(KELTO_DEBIAN_PYTHON) + " " +
                             testsupport::shell_quoted(KELTO_SSH_TESTDATA_DIR "/bcrypt_oracle.py");
  if (!testsupport::run_command(oracle + " probe 2>/dev/null").succeeded) {
    GTEST_SKIP() << "python3-bcrypt is not installed for " << KELTO_DEBIAN_PYTHON;
  }
  struct Case {
    Bytes password, salt;
    std::uint32_t rounds;
    std::size_t length;
  };
  // A fixed seed gives the same inputs on every run, so a failure can be repeated.
  std::mt19937 rng(24);
  const auto random_bytes = [&](std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  };
  // Lengths around the 32-byte blocks the output is spread over, and the largest we test.
  const std::size_t kLengths[] = {1, 16, 31, 32, 33, 48, 64, 65, 100, 255, 512};
  std::vector<Case> cases;
  std::ostringstream input;
  for (std::size_t i = 0; i < std::size(kLengths); ++i) {
    // Adding 1 keeps passwords and salts from being empty, which would be refused. Rounds cycle
    // through 1, 2, 3, 4 as i grows.
    Case c{random_bytes(1 + rng() % 80), random_bytes(1 + rng() % 40), static_cast<std::uint32_t>(1 + i % 4),
           kLengths[i]};
    input << encoding::hex_encode(c.password) << ' ' << encoding::hex_encode(c.salt) << ' ' << c.rounds << ' '
          << c.length << '\n';
    cases.push_back(std::move(c));
  }
  const auto result = testsupport::run_command(oracle, input.str());
  ASSERT_TRUE(result.succeeded) << oracle;
  std::istringstream lines(result.output);
  for (const auto& c : cases) {
    std::string expected;
    // Stops at the first missing answer, since later lines could no longer be matched to their
    // cases.
    ASSERT_TRUE(std::getline(lines, expected));
    Bytes out(c.length);
    ASSERT_TRUE(bcrypt_pbkdf(c.password, c.salt, c.rounds, out));
    EXPECT_EQ(encoding::hex_encode(out), expected) << "rounds " << c.rounds << ", length " << c.length;
  }
}

}  // namespace
}  // namespace ssh
