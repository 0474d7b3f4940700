#include "mobile/ssh/ssh_key_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ssh/ssh_key.h"
#include "common/ssh/test_support.h"

namespace mobile {
namespace {

using ssh::testing::fixture;
using ssh::testing::fixture_passphrase;
using ssh::testing::fixture_public_line;

template <class T>
std::string message(const SshKeyResult<T>& result) {
  return result ? "success" : base::message_of(result.error());
}

// The file of a private key text as the codec reads it; fails the test when it does not read.
ssh::PrivateKeyFile file_of(const std::string& text) {
  auto file = ssh::read_private_key(text);
  EXPECT_TRUE(file) << file.error().description;
  return file ? std::move(*file) : ssh::PrivateKeyFile{};
}

std::string public_line_of(const std::string& unencrypted_text) {
  const auto file = file_of(unencrypted_text);
  return file.key ? ssh::public_key_line(*file.key) : "";
}

std::string comment_of(const std::string& public_line) {
  const auto line = ssh::read_public_key_line(public_line);
  return line ? line->comment : "<unreadable>";
}

// Every line of the private key form but the last body line has 70 characters; all end in LF.
bool in_private_key_form(const std::string& text) {
  if (!text.starts_with("-----BEGIN OPENSSH PRIVATE KEY-----\n") ||
      !text.ends_with("\n-----END OPENSSH PRIVATE KEY-----\n") || text.find('\r') != std::string::npos) {
    return false;
  }
  std::vector<std::size_t> lengths;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t lf = text.find('\n', pos);
    lengths.push_back(lf - pos);
    pos = lf + 1;
  }
  for (std::size_t i = 1; i + 2 < lengths.size(); ++i) {
    if (lengths[i] != 70) return false;
  }
  return lengths[lengths.size() - 2] <= 70;
}

const SshKeyManager kManager;

TEST(SshKeyManager, GeneratesKeysThatSshKeygenReads) {
  const bool keygen = ssh::testing::have_ssh_keygen();
  struct Case {
    SshKeyType type;
    std::string_view prefix;
    std::size_t modulus_bits;  // 0 for Ed25519
  };
  const Case kCases[] = {
      {SshKeyType::Ed25519, "ssh-ed25519 ", 0},
      {SshKeyType::RSA2048, "ssh-rsa ", 2048},
      {SshKeyType::RSA4096, "ssh-rsa ", 4096},
  };
  for (const auto& c : kCases) {
    for (const std::optional<std::string_view> passphrase : {std::optional<std::string_view>(), {"pass phrase"}}) {
      const std::string what = std::string(c.prefix) + (passphrase ? "with pass phrase" : "without");
      const auto pair = kManager.generate_ssh_key("user@host", c.type, passphrase);
      ASSERT_TRUE(pair) << what << ": " << message(pair);
      EXPECT_TRUE(pair->public_key.starts_with(c.prefix)) << what;
      EXPECT_TRUE(pair->public_key.ends_with(" user@host")) << what;
      EXPECT_TRUE(in_private_key_form(pair->private_key)) << what;

      const auto file = file_of(pair->private_key);
      EXPECT_EQ(file.cipher_name, passphrase ? "aes256-ctr" : "none") << what;
      EXPECT_EQ(file.kdf_name, passphrase ? "bcrypt" : "none") << what;
      if (passphrase) {
        ASSERT_TRUE(file.bcrypt) << what;
        EXPECT_EQ(file.bcrypt->salt.size(), 16u) << what;
        EXPECT_EQ(file.bcrypt->rounds, 16u) << what;
      }
      const auto plain = kManager.decrypt_private_key(pair->private_key, std::string(passphrase.value_or("")));
      ASSERT_TRUE(plain) << what << ": " << message(plain);
      EXPECT_EQ(public_line_of(*plain), pair->public_key) << what;
      if (c.modulus_bits != 0) {
        const auto plain_file = file_of(*plain);
        const auto& rsa = std::get<ssh::RsaKey>(plain_file.key->data);
        EXPECT_EQ(rsa.n.size() * 8, c.modulus_bits) << what;
        EXPECT_GE(rsa.n[0], 0x80) << what;
        EXPECT_EQ(rsa.e, (ssh::Bytes{0x01, 0x00, 0x01})) << what;
      }
      if (keygen) {
        EXPECT_EQ(ssh::testing::ssh_keygen_public(pair->private_key, passphrase.value_or("")), pair->public_key)
            << what;
        EXPECT_TRUE(ssh::testing::ssh_keygen_accepts_public(pair->public_key)) << what;
      }
    }
  }
  if (!keygen) GTEST_SKIP() << "ssh-keygen (openssh-client) is not installed: checked without it";
}

TEST(SshKeyManager, GenerationEdgeCases) {
  struct Case {
    const char* what;
    std::string_view comment;
    std::string_view cleaned;
  };
  const Case kCases[] = {
      {"two leading spaces and a final CR LF", "  laptop key\r\n", "laptop key"},
      {"letter, CR, LF, letter", "a\r\nb", "a  b"},
      {"lone LF and CR inside", "a\nb\rc", "a b c"},
      {"empty", "", ""},
      {"white space only, Unicode's included", " \t\u00a0\u2003\u3000\n", ""},
      {"inner tab and non-ASCII text kept", "tab\there \u00fcml\u00e4ut", "tab\there \u00fcml\u00e4ut"},
      {"no length limit", std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"),
       std::string_view("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx")},
  };
  for (const auto& c : kCases) {
    const auto pair = kManager.generate_ssh_key(c.comment, SshKeyType::Ed25519, std::nullopt);
    ASSERT_TRUE(pair) << c.what;
    EXPECT_EQ(comment_of(pair->public_key), c.cleaned) << c.what;
    if (c.cleaned.empty()) {
      EXPECT_EQ(pair->public_key.find(' ', std::string_view("ssh-ed25519 ").size()), std::string::npos)
          << c.what << ": the line ends right after the base64 text";
    }
    EXPECT_EQ(file_of(pair->private_key).key->comment, c.cleaned) << c.what;
  }

  EXPECT_EQ(message(kManager.generate_ssh_key("c", SshKeyType::Ed25519, "")),
            "GenerationFailed(\"cryptographic error\")");
  EXPECT_EQ(message(kManager.generate_ssh_key("c", SshKeyType::RSA2048, "")),
            "GenerationFailed(\"cryptographic error\")");

  const auto first = kManager.generate_ssh_key("same", SshKeyType::Ed25519, std::nullopt);
  const auto second = kManager.generate_ssh_key("same", SshKeyType::Ed25519, std::nullopt);
  EXPECT_NE(first->public_key, second->public_key);
  EXPECT_NE(first->private_key, second->private_key);
}

TEST(SshKeyManager, ArgumentsItCannotRead) {
  EXPECT_EQ(message(kManager.generate_ssh_key("\xff", SshKeyType::Ed25519, std::nullopt)),
            "argument comment: not valid UTF-8");
  EXPECT_EQ(message(kManager.generate_ssh_key("c", SshKeyType::Ed25519, "\xc3")), "argument passphrase: not valid UTF-8");
  EXPECT_EQ(message(kManager.generate_ssh_key("c", static_cast<SshKeyType>(7), std::nullopt)),
            "argument key_type: Invalid SshKeyType enum value: 7");
  EXPECT_EQ(message(kManager.decrypt_private_key("\xff", "")), "argument encrypted_key: not valid UTF-8");
  EXPECT_EQ(message(kManager.decrypt_private_key("", "\xff")), "argument password: not valid UTF-8");
  EXPECT_EQ(message(kManager.validate_private_key("\xff")), "argument key: not valid UTF-8");
  EXPECT_EQ(message(kManager.validate_public_key("\xff")), "argument key: not valid UTF-8");
}

// The ssh-keygen fixtures of every kind, unencrypted and under every cipher `ssh -Q cipher`
// lists, with one bcrypt round.
TEST(SshKeyManager, DecryptsWhatSshKeygenWrites) {
  const char* const kKinds[] = {"ed25519", "rsa", "ecdsa256", "ecdsa384", "ecdsa521", "dsa"};
  const char* const kCiphers[] = {"aes128-cbc", "aes192-cbc", "aes256-cbc", "aes128-ctr", "aes192-ctr",
                                  "aes256-ctr", "aes128-gcm", "aes256-gcm", "chacha20-poly1305"};
  const std::string pass = fixture_passphrase();
  for (const char* kind : kKinds) {
    const std::string line = fixture_public_line(kind);
    const auto plain = kManager.decrypt_private_key(fixture(std::string(kind) + "-none.key"), "any password");
    ASSERT_TRUE(plain) << kind << ": " << message(plain);
    EXPECT_EQ(public_line_of(*plain), line) << kind;
    for (const char* cipher : kCiphers) {
      const std::string name = std::string(kind) + "-" + cipher + ".key";
      const std::string text = fixture(name);
      const auto decrypted = kManager.decrypt_private_key(text, pass);
      ASSERT_TRUE(decrypted) << name << ": " << message(decrypted);
      EXPECT_EQ(public_line_of(*decrypted), line) << name;
      EXPECT_EQ(file_of(*decrypted).key, file_of(*plain).key) << name << ": the same key as unencrypted";
      EXPECT_EQ(message(kManager.decrypt_private_key(text, pass + "!")), "InvalidPassword(\"cryptographic error\")")
          << name;
      EXPECT_EQ(message(kManager.decrypt_private_key(text, "")), "InvalidPassword(\"cryptographic error\")") << name;
    }
    EXPECT_EQ(message(kManager.decrypt_private_key(fixture(std::string(kind) + "-3des-cbc.key"), pass)),
              "InvalidPassword(\"cryptographic error\")")
        << kind << ": 3des-cbc, right password";
  }
}

// What decrypt_private_key gives back reads as the same key with ssh-keygen: every kind, the
// kinds we only re-encode (DSA, security keys) included.
TEST(SshKeyManager, DecryptedKeysReadBackWithSshKeygen) {
  if (!ssh::testing::have_ssh_keygen()) GTEST_SKIP() << "ssh-keygen (openssh-client) is not installed";
  struct Case {
    std::string fixture, pub;
  };
  const Case kCases[] = {
      {"dsa-none.key", "dsa"},          {"dsa-aes256-ctr.key", "dsa"},           {"ed25519-chacha20-poly1305.key", "ed25519"},
      {"rsa-aes128-gcm.key", "rsa"},    {"ecdsa521-aes192-cbc.key", "ecdsa521"}, {"sk-ecdsa.key", "sk-ecdsa"},
      {"sk-ed25519.key", "sk-ed25519"},
  };
  for (const auto& c : kCases) {
    const auto text = kManager.decrypt_private_key(fixture(c.fixture), fixture_passphrase());
    ASSERT_TRUE(text) << c.fixture << ": " << message(text);
    EXPECT_TRUE(in_private_key_form(*text)) << c.fixture;
    EXPECT_EQ(ssh::testing::ssh_keygen_public(*text), fixture_public_line(c.pub)) << c.fixture;
  }
}

TEST(SshKeyManager, DecryptionEdgeCases) {
  const std::string ed25519 = fixture("ed25519-none.key");
  // An unencrypted key with other line lengths comes back in the private key form.
  std::string relined = "-----BEGIN OPENSSH PRIVATE KEY-----\r\n";
  const std::size_t body_start = relined.size() - 1;
  for (char c : ed25519.substr(body_start, ed25519.find("-----END") - body_start)) {
    if (c != '\n') relined += c;
  }
  relined += "\r\n-----END OPENSSH PRIVATE KEY-----\r\n";

  struct Case {
    const char* what;
    std::string key, password;
    std::string_view message;  // empty: a text in the private key form of the same key
  };
  const Case kCases[] = {
      {"not encrypted, wrong password", ed25519, "wrong", ""},
      {"not encrypted, empty password", ed25519, "", ""},
      {"not encrypted, one long CR LF line", relined, "", ""},
      {"a public key line", fixture_public_line("ed25519"), "", "InvalidPrivateKey(\"PEM error in pre-encapsulation boundary\")"},
      {"a PKCS#8 key",
       "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEINTuctv5E1hK1bbY8fdp+K06/nwoy/HU++CXqI9EdVhC\n-----END PRIVATE KEY-----\n", "",
       "InvalidPrivateKey(\"PEM type label invalid\")"},
      {"free text", "hello", "", "InvalidPrivateKey(\"PEM error in pre-encapsulation boundary\")"},
      {"bcrypt rounds over the limit", fixture("rounds-4294967295.key"), "password",
       "InvalidPrivateKey(\"bcrypt rounds 4294967295 exceed the limit of 1024\")"},
  };
  const auto expected = file_of(ed25519).key;
  for (const auto& c : kCases) {
    const auto text = kManager.decrypt_private_key(c.key, c.password);
    if (c.message.empty()) {
      ASSERT_TRUE(text) << c.what << ": " << message(text);
      EXPECT_TRUE(in_private_key_form(*text)) << c.what;
      EXPECT_EQ(file_of(*text).key, expected) << c.what;
    } else {
      EXPECT_EQ(message(text), c.message) << c.what;
    }
  }
}

TEST(SshKeyManager, Validation) {
  const std::string line = fixture_public_line("ed25519");
  const std::string no_comment = line.substr(0, line.find(' ', line.find(' ') + 1));
  struct Case {
    const char* what;
    std::string key;
    bool private_key;  // which validation
    std::string_view message;
  };
  const Case kCases[] = {
      {"encrypted key, no pass phrase needed", fixture("rsa-aes256-gcm.key"), true, "success"},
      {"encrypted under a cipher we cannot decrypt", fixture("ed25519-3des-cbc.key"), true, "success"},
      {"bcrypt rounds over the decryption limit", fixture("rounds-4294967295.key"), true, "success"},
      {"security key", fixture("sk-ed25519.key"), true, "success"},
      {"public key line as private key", line, true, "InvalidPrivateKey(\"PEM error in pre-encapsulation boundary\")"},
      {"with comment", line, false, "success"},
      {"without comment", no_comment, false, "success"},
      {"with a final LF", line + "\n", false, "success"},
      {"security key, ECDSA", fixture_public_line("sk-ecdsa"), false, "success"},
      {"security key, Ed25519", fixture_public_line("sk-ed25519"), false, "success"},
      {"private key as public key", fixture("ed25519-none.key"), false, "InvalidPublicKey(\"character encoding invalid\")"},
      {"name other than the blob's", "ssh-rsa" + no_comment.substr(no_comment.find(' ')), false,
       "InvalidPublicKey(\"unknown algorithm\")"},
      {"name without blob", "ssh-ed25519", false, "InvalidPublicKey(\"length invalid\")"},
  };
  for (const auto& c : kCases) {
    const auto result = c.private_key ? kManager.validate_private_key(c.key) : kManager.validate_public_key(c.key);
    EXPECT_EQ(message(result), c.message) << c.what;
  }
}

}  // namespace
}  // namespace mobile
