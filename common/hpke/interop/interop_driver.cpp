// The C++ side of the HPKE interoperability check (run_interop.sh):
//   hpke_interop_driver make          prints derived key pairs and our seals for each AEAD
//   hpke_interop_driver open FILE     opens the seals of check.mjs; exits 1 if any fails
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "common/crypto/digest.h"
#include "common/encoding/hex.h"
#include "common/hpke/hpke.h"
#include "testing/shared_testdata.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Json = nlohmann::ordered_json;

Bytes random(std::size_t n) {
  Bytes b(n);
  crypto::random_bytes(b);
  return b;
}

// Throws on a value that is not a string or not hex. main turns that into exit code 2, so a
// malformed file ends the run instead of counting as a failed opening.
Bytes unhex(const Json& value) {
  auto b = encoding::hex_decode(value.get<std::string>());
  if (!b) throw std::runtime_error("not hex");
  return *b;
}

template <class Container>
std::string hex(const Container& c) {
  return encoding::hex_encode(std::span<const std::uint8_t>(c.data(), c.size()));
}

// Prints one JSON object with the arrays "derived" and "sealed". Nothing is printed to standard
// output unless every step succeeds, so a reader never gets half a document.
int make() {
  Json derived = Json::array();
  for (int i = 0; i < 3; ++i) {
    // 32, 33 and 34 bytes, so that keying material longer than a private key is compared as well.
    const Bytes ikm = random(32 + i);
    const auto pair = hpke::derive_key_pair(ikm);
    if (!pair) return 2;
    derived.push_back({{"ikm", hex(ikm)}, {"pk", hex(pair->public_key)}});
  }
  Json sealed = Json::array();
  for (const hpke::Aead aead : {hpke::Aead::Aes128Gcm, hpke::Aead::Aes256Gcm, hpke::Aead::ChaCha20Poly1305}) {
    // A new recipient for each AEAD. Its private key goes into the output because the other side
    // needs it to open the seal, so these pairs are for this check only.
    const auto recipient = hpke::generate_key_pair();
    if (!recipient) return 2;
    const Bytes info = random(24), aad = random(300), pt = random(5000);
    const auto s = hpke::seal(aead, recipient->public_key, info, aad, pt);
    if (!s) {
      std::cerr << "seal: " << hpke::message(s.error()) << "\n";
      return 2;
    }
    // The AEAD is written as its number, which open() casts back when it reads such a record.
    sealed.push_back({{"aead", static_cast<int>(aead)},
                      {"sk", hex(recipient->private_key)},
                      {"pk", hex(recipient->public_key)},
                      {"info", hex(info)},
                      {"aad", hex(aad)},
                      {"pt", hex(pt)},
                      {"enc", hex(s->enc)},
                      {"ct", hex(s->ciphertext)}});
  }
  std::cout << Json{{"derived", derived}, {"sealed", sealed}}.dump() << "\n";
  return 0;
}

int open(const std::string& path) {
  // A file that is not JSON, or a record without one of the fields, throws and ends the run with
  // 2.
  const Json theirs = Json::parse(testsupport::read_file(path));
  int passed = 0, failed = 0;
  for (const Json& c : theirs.at("sealed")) {
    const auto aead = static_cast<hpke::Aead>(c.at("aead").get<int>());
    const Bytes pt = unhex(c.at("pt"));
    const Bytes pk = unhex(c.at("pk"));
    hpke::KeyPair recipient{base::secret_bytes(unhex(c.at("sk"))), {}};
    // The public key is a fixed-size array and the copy below does not check its bounds, so a
    // longer key would write past it.
    if (pk.size() != recipient.public_key.size()) throw std::runtime_error("public key length");
    std::copy(pk.begin(), pk.end(), recipient.public_key.begin());
    const auto opened = hpke::open(aead, recipient, unhex(c.at("enc")), unhex(c.at("info")), unhex(c.at("aad")),
                                   unhex(c.at("ct")));
    // An opening counts only if the plaintext matches too. A failure is reported and the loop goes
    // on, so one run shows every AEAD that disagrees.
    if (opened && Bytes(opened->begin(), opened->end()) == pt) {
      ++passed;
    } else {
      ++failed;
      std::cout << "FAILED open of their seal, AEAD " << static_cast<int>(aead) << ", " << pt.size()
                << " bytes: " << (opened ? "other plaintext" : std::string(hpke::message(opened.error()))) << "\n";
    }
  }
  std::cout << passed << " passed, " << failed << " failed\n";
  // An empty list gives "0 passed, 0 failed" and still exits 1: a check that opened nothing must
  // not look like a success.
  return failed == 0 && passed > 0 ? 0 : 1;
}

}  // namespace

// Exit codes: 0 for success, 1 when open() finds a failed seal or none at all, 2 for wrong usage,
// an exception or a failure in make().
int main(int argc, char** argv) try {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 2) return make();
  if (mode == "open" && argc == 3) return open(argv[2]);
  std::cerr << "usage: hpke_interop_driver make | open FILE\n";
  return 2;
} catch (const std::exception& e) {
  std::cerr << e.what() << "\n";
  return 2;
}
