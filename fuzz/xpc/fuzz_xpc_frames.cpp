// The transport's frame reader and payload decoder on arbitrary bytes; decoded frames must
// encode back to the same payload.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "platform/xpc/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  xpc::FrameReader reader;
  reader.append({data, size});
  for (;;) {
    auto next = reader.next();
    if (!next || !next->has_value()) break;
    auto frame = xpc::decode_payload(**next);
    if (!frame) continue;
    auto encoded = xpc::encode_frame(*frame);
    if (!std::equal(encoded.begin() + 4, encoded.end(), (*next)->begin(), (*next)->end())) std::abort();
  }
  return 0;
}
