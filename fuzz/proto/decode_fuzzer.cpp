// Decodes the input as an item, a vault and a folder. Whatever decodes must re-encode, decode
// again to an equal message, re-encode to the same bytes and hold no group; and libprotobuf,
// whose rules are looser, must accept it too.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "types/protos/folder/folder_v1/folder_v1.h"
#include "types/protos/item/item_v1/item_v1.h"
#include "types/protos/message.h"
#include "types/protos/vault/vault_v1/vault_v1.h"

namespace {

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "fuzz_proto_decode: %s\n", what);
    std::abort();
  }
}

template <class M>
void round_trip(std::span<const std::uint8_t> input) {
  const auto first = protos::parse<M>(input);
  if (!first) return;
  M bare;
  require(bare.ParseFromArray(input.data(), static_cast<int>(input.size())), "accepted bytes refused by libprotobuf");
  const auto encoded = protos::encode(*first);
  require(encoded.has_value(), "decoded message does not encode");
  const auto checked = protos::wire_schema(M::descriptor()).check(*encoded);
  require(checked.has_value() && !checked->has_groups, "encoding fails the check or holds a group");
  const auto second = protos::parse<M>(*encoded);
  require(second.has_value(), "encoding does not decode");
  require(protos::equal(*first, *second), "decoded encoding differs");
  require(protos::encode(*second) == encoded, "second encoding differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  round_trip<item_v1::Item>(input);
  round_trip<vault_v1::Vault>(input);
  round_trip<folder_v1::Folder>(input);
  return 0;
}
