// Reads arbitrary bytes as a stored passkey. Checks: no crash or sanitizer report; the memory
// held at once stays within a small multiple of the input plus 1 MiB; every record read writes
// out and reads back to the same record (compared through its written bytes, which hold floats
// bit for bit, so NaN payloads and -0.0 count); and whatever the quick reader of the writer's
// own form accepts, the general readers read to the same record.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "common/msgpack/decoder.h"
#include "common/passkey/murvanepasskey/canonical_reader.h"
#include "common/passkey/murvanepasskey/record_codec.h"
#include "common/passkey/murvanepasskey/stored_passkey.h"

namespace {

// Live and peak heap bytes, counted by the replaced operator new below.
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* counted_alloc(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!block) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  const std::size_t now = live_bytes.fetch_add(size) + size;
  std::size_t peak = peak_bytes.load();
  while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
  }
  return block + kHeader;
}

void counted_free(void* p) noexcept {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  live_bytes.fetch_sub(*reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "stored passkey fuzzer: %s\n", what);
  std::abort();
}

}  // namespace

void* operator new(std::size_t size) { return counted_alloc(size); }
void* operator new[](std::size_t size) { return counted_alloc(size); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return counted_alloc(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace passkey::murvanepasskey;
  const std::size_t before = live_bytes.load();
  peak_bytes.store(before);
  {
    auto first = deserialize_stored_passkey({data, size});
    if (peak_bytes.load() - before > 64 * size + (1u << 20)) fail("reading held too much memory");
    if (!first) return 0;
    auto written = serialize_stored_passkey(*first);
    if (!written) fail("a record read could not be written");
    auto second = deserialize_stored_passkey(*written);
    if (!second) fail("a written record could not be read");
    auto rewritten = serialize_stored_passkey(*second);
    if (!rewritten || *rewritten != *written) fail("a record changed on its way through the stored form");
  }
  if (const auto quick = read_canonical_stored_passkey({data, size})) {
    msgpack::Decoder outer({data, size});
    const auto envelope = read_envelope(outer);
    if (!envelope || envelope->format_version != 1) fail("the quick reader took an envelope the general one refuses");
    msgpack::Decoder inner(envelope->payload);
    const auto general = read_passkey_record(inner);
    if (!general) fail("the quick reader took a record the general one refuses");
    msgpack::Encoder a, b;
    if (!write_passkey_record(a, *quick) || !write_passkey_record(b, *general) || a.output() != b.output()) {
      fail("the quick and the general reader disagree");
    }
  }
  return 0;
}
