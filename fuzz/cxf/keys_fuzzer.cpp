// Hostile bytes through the PKCS#8 readers of the exchange. A key that reads is written again
// by the export's writers, and that document reads back to the same key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "common/cxf/keys.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_cxf_keys: %s\n", what);
    std::abort();
  }
}

}  // namespace

// The same bytes go to all three readers in turn, independently of each other. A refusal is a fine
// outcome and checks nothing; only a key that reads is followed further.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const std::uint8_t> der(data, size);
  if (const auto p256 = cxf::keys::read_p256_pkcs8(der)) {
    // Only d is handed to the writer, so x and y must come back the same from d alone.
    const auto written = cxf::keys::p256_pkcs8(p256->d);
    require(written.has_value(), "a P-256 key read does not write");
    const auto back = cxf::keys::read_p256_pkcs8(*written);
    require(back && back->d == p256->d && back->x == p256->x && back->y == p256->y, "a P-256 key changes");
  }
  if (const auto ed = cxf::keys::read_ed25519_pkcs8(der)) {
    // Likewise only the seed is written, and the public key read at first must match the one read
    // back.
    const auto written = cxf::keys::ed25519_pkcs8(ed->seed);
    require(written.has_value(), "an Ed25519 key read does not write");
    const auto back = cxf::keys::read_ed25519_pkcs8(*written);
    require(back && back->seed == ed->seed && back->public_key == ed->public_key, "an Ed25519 key changes");
  }
  if (const auto key = cxf::keys::ssh_key_from_pkcs8(der, "c")) {
    // The key must also be writable by the SSH writer; its output is dropped and only success
    // counts.
    require(ssh::write_private_key(*key).has_value(), "an SSH key read does not write");
    const auto written = cxf::keys::ssh_key_pkcs8(*key);
    require(written.has_value(), "an SSH key read does not write as PKCS#8");
    const auto back = cxf::keys::ssh_key_from_pkcs8(*written, "c");
    require(back && back->data == key->data, "an SSH key changes");
  }
  return 0;
}
