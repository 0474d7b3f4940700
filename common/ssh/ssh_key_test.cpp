#include "common/ssh/ssh_key.h"

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/crypto/openssl_handles.h"
#include "common/encoding/base64.h"
#include "common/encoding/hex.h"
#include "common/ssh/bcrypt_pbkdf.h"
#include "common/ssh/internal/cipher.h"
#include "common/ssh/internal/pem.h"
#include "common/ssh/internal/wire.h"
#include "common/ssh/test_support.h"

namespace ssh {
namespace {

using testing::fixture;
using testing::fixture_public_line;

Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }
std::string_view text_view(const base::SecretBytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

Bytes hex(std::string_view h) { return *encoding::hex_decode(h); }

PrivateKey fixture_key(std::string_view name) {
  auto file = read_private_key(fixture(name));
  if (!file || !file->key) throw std::runtime_error("fixture " + std::string(name) + " is not readable");
  return std::move(*file->key);
}

Bytes blob_of_line(const std::string& line) {
  const auto first = line.find(' ');
  const auto second = line.find(' ', first + 1);
  return *encoding::base64_decode(line.substr(first + 1, second - first - 1));
}

// ---- Files built field by field, to face the reader with each kind of damage.

struct Fields {
  Bytes bytes;
  wire::Writer<Bytes> w{bytes};
  Fields& text(std::string_view s) { return w.text(s), *this; }
  Fields& string(std::span<const std::uint8_t> b) { return w.string(b), *this; }
  Fields& mpint_raw(std::span<const std::uint8_t> b) { return w.string(b), *this; }  // as given, unchecked
  Fields& u32(std::uint32_t v) { return w.u32(v), *this; }
  Fields& raw(std::span<const std::uint8_t> b) { return w.raw(b), *this; }
};

struct Section {
  std::uint32_t check1 = 0x01020304, check2 = 0x01020304;
  Bytes fields{};
  std::string comment = "comment";
  std::optional<Bytes> padding{};  // 1, 2, 3, ... to 8 bytes unless given

  Bytes bytes() const {
    Fields f;
    f.u32(check1).u32(check2).raw(fields).text(comment);
    Bytes out = std::move(f.bytes);
    if (padding) {
      out.insert(out.end(), padding->begin(), padding->end());
    } else {
      for (std::uint8_t i = 1; out.size() % 8 != 0; ++i) out.push_back(i);
    }
    return out;
  }
};

struct Container {
  std::string magic{"openssh-key-v1\0", 15};
  std::string cipher = "none", kdf = "none";
  Bytes options{};
  std::uint32_t count = 1;
  Bytes public_blob{};
  Bytes section{};
  Bytes after{};  // bytes after the section (an AEAD tag, or trailing data)

  std::string text() const {
    Fields f;
    f.raw(bytes_of(magic)).text(cipher).text(kdf).string(options).u32(count).string(public_blob).string(section).raw(after);
    return text_of(pem::encode(f.bytes));
  }
};

// The Ed25519 fixture's parts, the base of most damaged files.
struct Ed25519Parts {
  PrivateKey key = fixture_key("ed25519-none.key");
  const Ed25519Key& k = std::get<Ed25519Key>(key.data);
  Bytes blob() const { return Fields().text("ssh-ed25519").string(k.public_key).bytes; }
  Bytes fields() const { return Fields().text("ssh-ed25519").string(k.public_key).string(k.secret).bytes; }
  Container container() const { return {.public_blob = blob(), .section = Section{.fields = fields()}.bytes()}; }
};

std::string bcrypt_options(std::string_view salt, std::uint32_t rounds) {
  const Bytes o = Fields().text(salt).u32(rounds).bytes;
  return {o.begin(), o.end()};
}

Bytes options(std::string_view salt, std::uint32_t rounds) { return bytes_of(bcrypt_options(salt, rounds)); }

Bytes another_ed25519_blob() { return ed25519_from_seed(Bytes(32, 7), "")->public_blob(); }

// The order of P-256, a scalar just out of range.
const Bytes kP256Order = hex("ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551");

TEST(PrivateKeyReading, RefusesDamagedFiles) {
  const Ed25519Parts ed;
  const auto rsa_line = fixture_public_line("rsa");
  const auto ec_key = fixture_key("ecdsa256-none.key");
  const auto& ec = std::get<EcdsaKey>(ec_key.data);
  const auto ec_blob = [&](std::string_view curve, const Bytes& point) {
    return Fields().text("ecdsa-sha2-nistp256").text(curve).string(point).bytes;
  };

  struct Case {
    const char* what;
    std::function<std::string()> text;
    std::string_view description;  // empty: the file is read
  };
  const Case kCases[] = {
      {"well formed", [&] { return ed.container().text(); }, ""},
      {"bytes after the key",
       [&] {
         auto c = ed.container();
         c.after = {1, 2, 3};
         return c.text();
       },
       "unexpected trailing data at end of message (3 bytes)"},
      {"two keys",
       [&] {
         auto c = ed.container();
         c.count = 2;
         return c.text();
       },
       "length invalid"},
      {"no key",
       [&] {
         auto c = ed.container();
         c.count = 0;
         return c.text();
       },
       "length invalid"},
      {"another magic",
       [&] {
         auto c = ed.container();
         c.magic = std::string("openssh-key-v2\0", 15);
         return c.text();
       },
       "format encoding error"},
      {"a length beyond the end",
       [&] {
         Fields f;
         f.raw(bytes_of(std::string("openssh-key-v1\0", 15))).text("none").text("none").string({}).u32(1);
         f.string(ed.blob()).u32(0xffffffff).raw(Bytes(16, 0));
         return text_of(pem::encode(f.bytes));
       },
       "length invalid"},
      {"cut short",
       [&] {
         Fields f;
         f.raw(bytes_of(std::string("openssh-key-v1\0", 15))).text("none").text("none");
         return text_of(pem::encode(f.bytes));
       },
       "length invalid"},
      {"unequal check integers",
       [&] {
         auto c = ed.container();
         c.section = Section{.check2 = 0x01020305, .fields = ed.fields()}.bytes();
         return c.text();
       },
       "cryptographic error"},
      {"padding 1, 2, 4",
       [&] {
         auto c = ed.container();
         Section s{.fields = ed.fields(), .padding = Bytes{}};
         const std::size_t unpadded = s.bytes().size();
         std::size_t length = (8 - unpadded % 8) % 8;
         if (length < 3) length += 8;
         for (std::uint8_t i = 1; i <= length; ++i) s.padding->push_back(i == 3 ? 4 : i);
         c.section = s.bytes();
         return c.text();
       },
       "format encoding error"},
      {"section not a whole number of blocks",
       [&] {
         auto c = ed.container();
         Section s{.fields = ed.fields(), .padding = Bytes{}};
         while (s.bytes().size() % 8 == 0) s.comment += 'x';
         c.section = s.bytes();
         return c.text();
       },
       "format encoding error"},
      {"the public key of another key",
       [&] {
         auto c = ed.container();
         c.public_blob = another_ed25519_blob();
         return c.text();
       },
       "public key is incorrect"},
      {"KDF without cipher",
       [&] {
         auto c = ed.container();
         c.kdf = "bcrypt";
         c.options = options("salt", 16);
         return c.text();
       },
       "format encoding error"},
      {"unknown key type",
       [&] {
         auto c = ed.container();
         c.public_blob = Fields().text("ssh-foo").string(Bytes(32)).bytes;
         return c.text();
       },
       "unknown algorithm"},
      {"a certificate",
       [&] {
         auto c = ed.container();
         c.public_blob = Fields().text("ssh-ed25519-cert-v01@openssh.com").string(Bytes(32)).bytes;
         return c.text();
       },
       "unsupported algorithm: ssh-ed25519-cert-v01@openssh.com"},
      {"short Ed25519 public key",
       [&] {
         auto c = ed.container();
         c.public_blob = Fields().text("ssh-ed25519").string(Bytes(31)).bytes;
         return c.text();
       },
       "length invalid"},
      {"short Ed25519 secret",
       [&] {
         auto c = ed.container();
         const Bytes secret(ed.k.secret.begin(), ed.k.secret.end() - 1);
         c.section = Section{.fields = Fields().text("ssh-ed25519").string(ed.k.public_key).string(secret).bytes}.bytes();
         return c.text();
       },
       "length invalid"},
      {"mpint with a needless zero byte",
       [&] {
         auto c = ed.container();
         c.public_blob = Fields().text("ssh-rsa").mpint_raw(hex("00010001")).mpint_raw(hex("00c1")).bytes;
         return c.text();
       },
       "`mpint` encoding invalid"},
      {"negative mpint",
       [&] {
         auto c = ed.container();
         c.public_blob = Fields().text("ssh-rsa").mpint_raw(hex("81")).mpint_raw(hex("00c1")).bytes;
         return c.text();
       },
       "`mpint` encoding invalid"},
      {"RSA modulus over 16384 bits",
       [&] {
         auto c = ed.container();
         Bytes n(2049, 0xff);
         n[0] = 0x01;
         c.public_blob = Fields().text("ssh-rsa").mpint_raw(hex("010001")).mpint_raw(n).bytes;
         return c.text();
       },
       "length invalid"},
      {"bytes after the key inside the blob",
       [&] {
         auto c = ed.container();
         c.public_blob = blob_of_line(rsa_line);
         c.public_blob.push_back(0);
         return c.text();
       },
       "unexpected trailing data at end of message (1 bytes)"},
      {"ECDSA point off its curve",
       [&] {
         auto c = ed.container();
         Bytes point = ec.public_point;
         point.back() ^= 1;
         c.public_blob = ec_blob("nistp256", point);
         return c.text();
       },
       "ECDSA encoding error: point is not on the curve"},
      {"compressed ECDSA point",
       [&] {
         auto c = ed.container();
         Bytes point(ec.public_point.begin(), ec.public_point.begin() + 33);
         point[0] = 0x02 | (ec.public_point.back() & 1);
         c.public_blob = ec_blob("nistp256", point);
         return c.text();
       },
       "ECDSA encoding error: point is not an uncompressed point of the curve"},
      {"ECDSA curve of another key type",
       [&] {
         auto c = ed.container();
         c.public_blob = ec_blob("nistp384", ec.public_point);
         return c.text();
       },
       "ECDSA encoding error: curve mismatch"},
      {"ECDSA scalar equal to the order",
       [&] {
         auto c = ed.container();
         c.public_blob = ec_blob("nistp256", ec.public_point);
         Fields f;
         f.text("ecdsa-sha2-nistp256").text("nistp256").string(ec.public_point);
         f.w.mpint(kP256Order);
         c.section = Section{.fields = f.bytes}.bytes();
         return c.text();
       },
       "ECDSA encoding error: scalar out of range"},
      {"GCM file without its tag",
       [&] {
         auto c = ed.container();
         c.cipher = "aes256-gcm@openssh.com";
         c.kdf = "bcrypt";
         c.options = options("0123456789abcdef", 16);
         c.section = Bytes(32);
         return c.text();
       },
       "length invalid"},
      {"encrypted section not a whole number of blocks",
       [&] {
         auto c = ed.container();
         c.cipher = "aes256-ctr";
         c.kdf = "bcrypt";
         c.options = options("0123456789abcdef", 16);
         c.section = Bytes(40);
         return c.text();
       },
       "format encoding error"},
      {"bcrypt options with a byte after them",
       [&] {
         auto c = ed.container();
         c.cipher = "aes256-ctr";
         c.kdf = "bcrypt";
         c.options = options("0123456789abcdef", 16);
         c.options.push_back(0);
         c.section = Bytes(32);
         return c.text();
       },
       "unexpected trailing data at end of message (1 bytes)"},
  };
  for (const auto& c : kCases) {
    const auto file = read_private_key(c.text());
    if (c.description.empty()) {
      EXPECT_TRUE(file.has_value()) << c.what << ": " << file.error().description;
    } else {
      ASSERT_FALSE(file.has_value()) << c.what;
      EXPECT_EQ(file.error().description, c.description) << c.what;
    }
  }
}

TEST(PrivateKeyReading, PemArmour) {
  const std::string key = fixture("ed25519-none.key");
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  const std::string end = "-----END OPENSSH PRIVATE KEY-----\n";
  const std::string body = key.substr(begin.size(), key.size() - begin.size() - end.size());
  std::string one_line, crlf, short_lines;
  for (char ch : body) {
    if (ch != '\n') one_line += ch;
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  }
  for (std::size_t i = 0; i < one_line.size(); i += 4) short_lines += one_line.substr(i, 4) + "\n";

  struct Case {
    const char* what;
    std::string text;
    std::string_view description;
  };
  const Case kCases[] = {
      {"as written", key, ""},
      {"text before the begin line", "Key for the server:\n\n" + key, ""},
      {"CR LF line ends", "-----BEGIN OPENSSH PRIVATE KEY-----\r\n" + crlf + "-----END OPENSSH PRIVATE KEY-----\r\n", ""},
      {"one long line", begin + one_line + "\n" + end, ""},
      {"short lines", begin + short_lines + end, ""},
      {"no final line end", key.substr(0, key.size() - 1), ""},
      {"white space after the end line", key + "\n  \t\n", ""},
      {"NUL before the begin line", std::string("junk\0\n", 6) + key, "PEM preamble contains invalid data (NUL byte)"},
      {"text after the end line", key + "more", "PEM error in post-encapsulation boundary"},
      {"another label", "-----BEGIN RSA PRIVATE KEY-----\n" + body + "-----END RSA PRIVATE KEY-----\n",
       "PEM type label invalid"},
      {"end line of another label", begin + body + "-----END RSA PRIVATE KEY-----\n",
       "PEM error in post-encapsulation boundary"},
      {"no end line", begin + body, "PEM error in post-encapsulation boundary"},
      {"no begin line", body + end, "PEM error in pre-encapsulation boundary"},
      {"begin line with text after it", "-----BEGIN OPENSSH PRIVATE KEY----- x\n" + body + end,
       "PEM error in pre-encapsulation boundary"},
      {"a space inside the body", begin + " " + body + end, "Base64 encoding error: invalid character"},
      {"padding missing", begin + one_line.substr(0, one_line.size() - 1) + "\n" + end,
       "Base64 encoding error: invalid padding"},
      {"empty text", "", "PEM error in pre-encapsulation boundary"},
  };
  for (const auto& c : kCases) {
    const auto file = read_private_key(c.text);
    if (c.description.empty()) {
      EXPECT_TRUE(file.has_value()) << c.what << ": " << file.error().description;
    } else {
      ASSERT_FALSE(file.has_value()) << c.what;
      EXPECT_EQ(file.error().description, c.description) << c.what;
    }
  }
}

// Our unencrypted file is ssh-keygen's, byte for byte, but for the random check integer.
TEST(PrivateKeyWriting, MatchesSshKeygenButTheCheckInteger) {
  for (const char* kind : {"ed25519", "rsa", "ecdsa256", "ecdsa384", "ecdsa521", "dsa", "sk-ecdsa", "sk-ed25519"}) {
    const std::string name = std::string(kind) + (std::string_view(kind).starts_with("sk-") ? ".key" : "-none.key");
    const std::string theirs = fixture(name);
    const auto key = fixture_key(name);
    const auto ours = write_private_key(key);
    ASSERT_TRUE(ours) << kind;
    const auto their_bytes = *pem::decode(theirs);
    const auto our_bytes = *pem::decode(text_view(*ours));
    ASSERT_EQ(our_bytes.size(), their_bytes.size()) << kind;
    // magic, "none", "none", empty options, the count, the public blob, the section length
    const std::size_t checks = 15 + 8 + 8 + 4 + 4 + 4 + key.public_blob().size() + 4;
    for (std::size_t i = 0; i < our_bytes.size(); ++i) {
      if (i >= checks && i < checks + 8) continue;
      ASSERT_EQ(our_bytes[i], their_bytes[i]) << kind << " differs at byte " << i;
    }
    // Begin line, lines of 70 characters but the last, end line; each ended by LF alone.
    const std::string_view text = text_view(*ours);
    ASSERT_TRUE(text.ends_with('\n'));
    std::vector<std::string_view> lines;
    for (std::size_t pos = 0; pos < text.size();) {
      const std::size_t lf = text.find('\n', pos);
      lines.push_back(text.substr(pos, lf - pos));
      pos = lf + 1;
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "-----BEGIN OPENSSH PRIVATE KEY-----");
    EXPECT_EQ(lines.back(), "-----END OPENSSH PRIVATE KEY-----");
    for (std::size_t i = 1; i + 2 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 70u) << kind << " line " << i;
    EXPECT_LE(lines[lines.size() - 2].size(), 70u);
    EXPECT_EQ(text.find('\r'), std::string_view::npos);
  }
}

TEST(PrivateKeyWriting, EncryptedFileReadsBack) {
  const auto key = fixture_key("ecdsa521-none.key");
  const auto text = write_encrypted_private_key(key, bytes_of("secret"), 2);
  ASSERT_TRUE(text);
  const auto file = read_private_key(text_view(*text));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->cipher_name, "aes256-ctr");
  EXPECT_EQ(file->kdf_name, "bcrypt");
  ASSERT_TRUE(file->bcrypt);
  EXPECT_EQ(file->bcrypt->salt.size(), 16u);
  EXPECT_EQ(file->bcrypt->rounds, 2u);
  EXPECT_FALSE(file->key);
  EXPECT_EQ(decrypt(*file, bytes_of("secret")), key);
  EXPECT_EQ(decrypt(*file, bytes_of("Secret")).error().description, "cryptographic error");
  EXPECT_EQ(write_encrypted_private_key(key, {}).error().description, "cryptographic error");
}

// ssh-keygen reads keys we write with an empty comment the same way.
TEST(PrivateKeyWriting, SshKeygenReadsKeysWithoutComment) {
  if (!testing::have_ssh_keygen()) GTEST_SKIP() << "ssh-keygen (openssh-client) is not installed";
  for (const char* name : {"ecdsa384-none.key", "rsa-none.key"}) {
    auto key = fixture_key(name);
    key.comment.clear();
    const auto text = write_private_key(key);
    ASSERT_TRUE(text);
    const auto line = public_key_line(key);
    EXPECT_EQ(line.find(' ', line.find(' ') + 1), std::string::npos) << "no comment, no second space";
    EXPECT_EQ(testing::ssh_keygen_public(text_view(*text)), line) << name;
  }
}

// ---- Decryption past the key derivation, and the derivation's own refusals.

// The file of `fixture_name` with its key and IV derived once.
struct DerivedFixture {
  PrivateKeyFile file;
  base::SecretBytes key_and_iv;

  explicit DerivedFixture(std::string_view fixture_name) : file(*read_private_key(fixture(fixture_name))) {
    const std::string pass = testing::fixture_passphrase();
    key_and_iv.resize(*key_material_size(file.cipher_name));
    if (!bcrypt_pbkdf(bytes_of(pass), file.bcrypt->salt, file.bcrypt->rounds, key_and_iv)) std::abort();
  }
};

TEST(PrivateKeyDecryption, AuthenticatedCiphersCheckTheirTag) {
  for (const char* name : {"ed25519-aes256-gcm.key", "ed25519-aes128-gcm.key", "ed25519-chacha20-poly1305.key"}) {
    DerivedFixture d(name);
    EXPECT_EQ(decrypt_with_key_material(d.file, d.key_and_iv), fixture_key("ed25519-none.key")) << name;
    d.file.tag[5] ^= 0x10;
    EXPECT_EQ(decrypt_with_key_material(d.file, d.key_and_iv).error().description, "cryptographic error") << name;
    d.file.tag[5] ^= 0x10;
    d.file.encrypted_section[9] ^= 0x01;
    EXPECT_EQ(decrypt_with_key_material(d.file, d.key_and_iv).error().description, "cryptographic error") << name;
  }
}

// Sections that decrypt but are not sound, encrypted here under a fixed key.
TEST(PrivateKeyDecryption, ChecksTheDecryptedSection) {
  const Ed25519Parts ed;
  const Bytes key_and_iv(48, 0x5c);
  const auto encrypted_file = [&](Bytes section, const Bytes& public_blob) {
    if (!cipher::encrypt_aes256_ctr(key_and_iv, section)) std::abort();
    Container c{.cipher = "aes256-ctr", .kdf = "bcrypt", .options = options("0123456789abcdef", 1),
                .public_blob = public_blob, .section = std::move(section)};
    return *read_private_key(c.text());
  };
  const auto pad16 = [&](Section s) {
    s.padding = Bytes{};
    const std::size_t n = s.bytes().size();
    for (std::uint8_t i = 1; (n + s.padding->size()) % 16 != 0; ++i) s.padding->push_back(i);
    return s;
  };
  Section bad_padding = pad16(Section{.fields = ed.fields()});
  while (bad_padding.padding->empty()) {
    bad_padding.comment += 'x';
    bad_padding = pad16(bad_padding);
  }
  bad_padding.padding->back() ^= 0x40;

  struct Case {
    const char* what;
    PrivateKeyFile file;
    std::string_view description;
  };
  const Case kCases[] = {
      {"sound", encrypted_file(pad16(Section{.fields = ed.fields()}).bytes(), ed.blob()), ""},
      {"unequal check integers",
       encrypted_file(pad16(Section{.check1 = 1, .check2 = 2, .fields = ed.fields()}).bytes(), ed.blob()),
       "cryptographic error"},
      {"wrong padding", encrypted_file(bad_padding.bytes(), ed.blob()), "format encoding error"},
      {"another public key",
       encrypted_file(pad16(Section{.fields = ed.fields()}).bytes(), another_ed25519_blob()),
       "public key is incorrect"},
  };
  for (const auto& c : kCases) {
    const auto key = decrypt_with_key_material(c.file, key_and_iv);
    if (c.description.empty()) {
      EXPECT_EQ(key, (PrivateKey{ed.key.data, "comment"})) << c.what;
    } else {
      ASSERT_FALSE(key) << c.what;
      EXPECT_EQ(key.error().description, c.description) << c.what;
    }
  }
  const Bytes wrong_key(48, 0x5d);
  EXPECT_EQ(decrypt_with_key_material(kCases[0].file, wrong_key).error().description, "cryptographic error");
  EXPECT_EQ(decrypt_with_key_material(kCases[0].file, Bytes(47, 0x5c)).error().description, "cryptographic error");
}

// Files that read (they derive nothing) but cannot be decrypted. The rounds limit is checked
// before any work: the 2^32 - 1 rounds file would otherwise run for about a year.
TEST(PrivateKeyDecryption, KeyDerivationRefusals) {
  const Ed25519Parts ed;
  const auto file = [&](std::string cipher, std::string kdf, Bytes kdf_options) {
    Container c{.cipher = std::move(cipher), .kdf = std::move(kdf), .options = std::move(kdf_options),
                .public_blob = ed.blob(), .section = Bytes(32)};
    return *read_private_key(c.text());
  };
  struct Case {
    const char* what;
    PrivateKeyFile file;
    std::string_view description;
  };
  const Case kCases[] = {
      {"2^32 - 1 rounds", file("aes256-ctr", "bcrypt", options("0123456789abcdef", 0xffffffff)),
       "bcrypt rounds 4294967295 exceed the limit of 1024"},
      {"1025 rounds", file("aes256-ctr", "bcrypt", options("0123456789abcdef", 1025)),
       "bcrypt rounds 1025 exceed the limit of 1024"},
      {"0 rounds", file("aes256-ctr", "bcrypt", options("0123456789abcdef", 0)), "cryptographic error"},
      {"empty salt", file("aes256-ctr", "bcrypt", options("", 16)), "cryptographic error"},
      {"no KDF", file("aes256-ctr", "none", {}), "cryptographic error"},
      {"another KDF", file("aes256-ctr", "scrypt", {}), "cryptographic error"},
      {"a cipher we do not decrypt", file("3des-cbc", "bcrypt", options("0123456789abcdef", 16)),
       "cryptographic error"},
  };
  for (const auto& c : kCases) {
    const auto key = decrypt(c.file, bytes_of("password"));
    ASSERT_FALSE(key) << c.what;
    EXPECT_EQ(key.error().description, c.description) << c.what;
  }
  EXPECT_FALSE(rounds_over_limit(file("aes256-ctr", "bcrypt", options("0123456789abcdef", 1024))));
  EXPECT_EQ(decrypt(file("aes256-ctr", "bcrypt", options("0123456789abcdef", 1)), {}).error().description,
            "cryptographic error");
  EXPECT_EQ(decrypt(*read_private_key(fixture("ed25519-none.key")), bytes_of("x")).error().description,
            "private key is already decrypted");
}

// ---- Public key lines.

TEST(PublicKeyLine, ReadsTheOneLineForm) {
  const std::string ed = fixture_public_line("ed25519");
  const std::string no_comment = ed.substr(0, ed.find(' ', ed.find(' ') + 1));
  const std::string rsa_blob = encoding::base64_encode(blob_of_line(fixture_public_line("rsa")));
  Bytes with_trailing = blob_of_line(ed);
  with_trailing.push_back(0);

  struct Case {
    const char* what;
    std::string line;
    std::string_view description;
    std::string_view comment = {};
  };
  const Case kCases[] = {
      {"with comment", ed, "", "ed25519 fixture: Grüße aus Köln"},
      {"without comment", no_comment, ""},
      {"with a final LF", ed + "\n", "", "ed25519 fixture: Grüße aus Köln"},
      {"with a final CR LF and spaces", no_comment + "  \r\n", ""},
      {"security key, ECDSA", fixture_public_line("sk-ecdsa"), "", "security key ecdsa"},
      {"security key, Ed25519", fixture_public_line("sk-ed25519"), "", "security key ed25519"},
      {"DSA", fixture_public_line("dsa"), "", "dsa fixture Ω"},
      {"name of another algorithm", "ssh-rsa" + no_comment.substr(no_comment.find(' ')), "unknown algorithm"},
      {"a signature algorithm name", "rsa-sha2-512 " + rsa_blob, "unknown algorithm"},
      {"name without blob", "ssh-ed25519", "length invalid"},
      {"name and a space", "ssh-ed25519 ", "length invalid"},
      {"two spaces before the blob", "ssh-ed25519  " + no_comment.substr(no_comment.find(' ') + 1), "length invalid"},
      {"blob not base64", "ssh-ed25519 AAAA*AAA", "Base64 encoding error: invalid character"},
      {"bytes after the key", "ssh-ed25519 " + encoding::base64_encode(with_trailing),
       "unexpected trailing data at end of message (1 bytes)"},
      {"two lines", no_comment + "\n" + no_comment, "character encoding invalid"},
      {"a private key", fixture("ed25519-none.key"), "character encoding invalid"},
  };
  for (const auto& c : kCases) {
    const auto line = read_public_key_line(c.line);
    if (c.description.empty()) {
      ASSERT_TRUE(line) << c.what << ": " << line.error().description;
      EXPECT_EQ(line->comment, c.comment) << c.what;
      EXPECT_EQ(public_key_line(line->key, line->comment), c.line.substr(0, c.line.find_last_not_of(" \r\n") + 1))
          << c.what;
    } else {
      ASSERT_FALSE(line) << c.what;
      EXPECT_EQ(line.error().description, c.description) << c.what;
    }
  }
}

// ---- Keys from their parts.

using crypto::Pkey;

TEST(KeyParts, Ed25519FromSeedDerivesThePublicKey) {
  // RFC 8032 section 7.1, test 1.
  const Bytes seed = hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const auto key = ed25519_from_seed(seed, "c");
  ASSERT_TRUE(key);
  const auto& k = std::get<Ed25519Key>(key->data);
  EXPECT_EQ(encoding::hex_encode(k.public_key), "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  EXPECT_EQ(Bytes(k.seed().begin(), k.seed().end()), seed);
  EXPECT_EQ(Bytes(k.secret.begin() + 32, k.secret.end()), Bytes(k.public_key.begin(), k.public_key.end()));
  EXPECT_EQ(ed25519_from_seed(Bytes(31), "").error().description, "length invalid");
}

TEST(KeyParts, EcdsaFromScalar) {
  // The scalar 1 gives the base point of P-256.
  const auto one = ecdsa_from_scalar(Curve::P256, hex("0000000001"), "");
  ASSERT_TRUE(one);
  EXPECT_EQ(encoding::hex_encode(std::get<EcdsaKey>(one->data).public_point),
            "046b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296"
            "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5");
  EXPECT_EQ(std::get<EcdsaKey>(one->data).scalar, base::SecretBytes{1});
  for (const Bytes& out_of_range : {Bytes{}, Bytes{0, 0}, kP256Order}) {
    EXPECT_EQ(ecdsa_from_scalar(Curve::P256, out_of_range, "").error().description,
              "ECDSA encoding error: scalar out of range");
  }
  for (const char* name : {"ecdsa256-none.key", "ecdsa384-none.key", "ecdsa521-none.key"}) {
    const auto fixture_ec = fixture_key(name);
    const auto& k = std::get<EcdsaKey>(fixture_ec.data);
    EXPECT_EQ(ecdsa_from_scalar(k.curve, k.scalar, fixture_ec.comment), fixture_ec) << name;
  }
}

TEST(KeyParts, RsaFromParts) {
  const auto rsa = fixture_key("rsa-none.key");
  const auto& k = std::get<RsaKey>(rsa.data);
  // iqmp is computed: it must come out as ssh-keygen wrote it.
  EXPECT_EQ(rsa_from_parts({k.n, k.e, k.d, k.p, k.q}, rsa.comment), rsa);
  Bytes padded_n{0, 0};
  padded_n.insert(padded_n.end(), k.n.begin(), k.n.end());
  EXPECT_EQ(rsa_from_parts({padded_n, k.e, k.d, k.p, k.q}, rsa.comment), rsa);

  base::SecretBytes other_d = k.d;
  other_d.back() ^= 2;
  Bytes other_n = k.n;
  other_n.back() ^= 2;
  EXPECT_EQ(rsa_from_parts({other_n, k.e, k.d, k.p, k.q}, "").error().description, "public key is incorrect");
  EXPECT_EQ(rsa_from_parts({k.n, k.e, other_d, k.p, k.q}, "").error().description, "public key is incorrect");
  EXPECT_EQ(rsa_from_parts({k.n, k.e, k.d, k.p, Bytes{}}, "").error().description, "public key is incorrect");
}

TEST(KeyParts, FromOpenSslKeys) {
  const Pkey ec(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp384r1"));
  const auto key = from_evp_pkey(ec.get(), "ec");
  ASSERT_TRUE(key);
  Bytes point(97);
  std::size_t n = 0;
  ASSERT_EQ(EVP_PKEY_get_octet_string_param(ec.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point.data(), point.size(), &n), 1);
  EXPECT_EQ(std::get<EcdsaKey>(key->data).public_point, point);
  EXPECT_EQ(key->kind(), KeyKind::EcdsaP384);

  const Pkey ed(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  std::uint8_t raw[32];
  n = sizeof raw;
  ASSERT_EQ(EVP_PKEY_get_raw_public_key(ed.get(), raw, &n), 1);
  const auto ed_key = from_evp_pkey(ed.get(), "ed");
  ASSERT_TRUE(ed_key);
  EXPECT_EQ(Bytes(std::get<Ed25519Key>(ed_key->data).public_key.begin(), std::get<Ed25519Key>(ed_key->data).public_key.end()),
            Bytes(raw, raw + 32));

  const Pkey x25519(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
  EXPECT_EQ(from_evp_pkey(x25519.get(), "").error().description, "unsupported algorithm: X25519");
  const Pkey k1(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "secp256k1"));
  EXPECT_EQ(from_evp_pkey(k1.get(), "").error().description, "unsupported algorithm: EC secp256k1");
}

}  // namespace
}  // namespace ssh
