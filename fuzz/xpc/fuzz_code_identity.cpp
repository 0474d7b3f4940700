// The signature trailer reader on arbitrary file tails.
#include <cstdint>
#include <cstdlib>

#include "platform/security/code_identity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto trailer = security::parse_trailer({data, size}, size);
  if (trailer) {
    // An identity that was read must survive encoding and decoding unchanged.
    auto again = security::decode_payload(security::encode_payload(trailer->identity));
    if (!again || *again != trailer->identity) std::abort();
  }
  // The raw input also goes straight to the decoder, even when parse_trailer refuses it.
  security::decode_payload({data, size});
  return 0;
}
