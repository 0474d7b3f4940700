#pragma once

// Test-only helpers of the SSH key tests: the committed fixtures (testdata/, made by
// testdata/regenerate.sh) and ssh-keygen as an independent reader.

#include <optional>
#include <string>
#include <string_view>

namespace ssh::testing {

// The text of testdata/<name>.
std::string fixture(std::string_view name);

// The public line of testdata/<kind>.pub, without its line end.
std::string fixture_public_line(std::string_view kind);

// The pass phrase of the encrypted fixtures.
std::string fixture_passphrase();

bool have_ssh_keygen();

// What `ssh-keygen -y` prints for the private key text (written to a private scratch file),
// without its line end; nothing when ssh-keygen refuses the key.
std::optional<std::string> ssh_keygen_public(std::string_view key_text, std::string_view passphrase = {});

// Whether `ssh-keygen -l` accepts the public line.
bool ssh_keygen_accepts_public(std::string_view public_line);

}  // namespace ssh::testing
