// Decodes the input as an item, a vault, a folder and an attachment, alone and split into a
// list. Whatever decodes must encode; that encoding must decode and encode again to the same
// bytes (one round settles the one documented difference, the autofill rules a login without
// any gets from its URLs). A list decode must agree, input by input, with the single decoder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "mobile/serialization/serialization.h"

namespace {

using mobile::MurvaneKeltoSerialization;
using Bytes = MurvaneKeltoSerialization::Bytes;

const MurvaneKeltoSerialization kSerialization;

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_item_records: %s\n", what);
    std::abort();
  }
}

template <class Decode, class Encode, class DecodeMany>
void check(std::span<const std::uint8_t> input, const std::vector<Bytes>& pieces, Decode decode, Encode encode,
           DecodeMany decode_many) {
  const auto first = (kSerialization.*decode)(input);
  if (first) {
    const auto bytes = (kSerialization.*encode)(*first);
    require(bytes.has_value(), "a decoded record does not encode");
    const auto second = (kSerialization.*decode)(*bytes);
    require(second.has_value(), "an encoding does not decode");
    require((kSerialization.*encode)(*second) == bytes, "the second encoding differs");
  }

  const auto many = (kSerialization.*decode_many)(pieces);
  require(many.has_value(), "a list decode failed as a whole");
  require(many->successes.size() + many->errors.size() == pieces.size(), "a list decode lost an input");
  std::size_t success = 0, error = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto single = (kSerialization.*decode)(pieces[i]);
    if (single) {
      require(success < many->successes.size() && many->successes[success++] == *single,
              "a list decode differs from the single decode");
    } else {
      require(error < many->errors.size() && many->errors[error++].index == i, "a list error has the wrong index");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  // The list form: the input cut into one to four pieces.
  std::vector<Bytes> pieces;
  const std::size_t count = 1 + size % 4;
  for (std::size_t i = 0; i < count; ++i) {
    pieces.emplace_back(data + size * i / count, data + size * (i + 1) / count);
  }
  using S = MurvaneKeltoSerialization;
  check(input, pieces, &S::item_data_deserialize, &S::item_data_serialize, &S::item_data_deserialize_many);
  check(input, pieces, &S::vault_data_deserialize, &S::vault_data_serialize, &S::vault_data_deserialize_many);
  check(input, pieces, &S::folder_data_deserialize, &S::folder_data_serialize, &S::folder_data_deserialize_many);
  check(input, pieces, &S::item_attachment_content_deserialize, &S::item_attachment_content_serialize,
        &S::item_attachment_content_deserialize_many);
  return 0;
}
