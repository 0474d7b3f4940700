#include "common/csprng/random_source.h"

#include <openssl/crypto.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <span>

#include "common/crypto/digest.h"

namespace csprng {
namespace {

// Bumped in every forked child. A pool filled under another generation is stale: its bytes
// were copied from the parent and the parent may hand them out too.
std::atomic<std::uint64_t> g_fork_generation{0};

void on_fork_in_child() { g_fork_generation.fetch_add(1, std::memory_order_relaxed); }

void register_fork_handler() {
  static std::once_flag once;
  std::call_once(once, [] { pthread_atfork(nullptr, nullptr, on_fork_in_child); });
}

// One page per thread. Where the kernel supports it the page is wiped in a forked child
// (MADV_WIPEONFORK), which also covers children made without the fork handlers running;
// `filled_for` is then 0 and never matches. The generation check covers older kernels.
struct Pool {
  std::uint64_t filled_for;  // fork generation + 1 when filled; 0 means empty
  std::size_t next;          // first unused byte of `bytes`
  std::uint8_t bytes[512];
};

class ThreadSource final : public RandomSource {
 public:
  ThreadSource() {
    register_fork_handler();
    void* page = mmap(nullptr, kPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
      pool_ = &fallback_;
    } else {
      pool_ = static_cast<Pool*>(page);
#ifdef MADV_WIPEONFORK
      madvise(page, kPageSize, MADV_WIPEONFORK);  // best effort; the generation check remains
#endif
    }
    std::memset(pool_, 0, sizeof(Pool));
  }

  ~ThreadSource() override {
    OPENSSL_cleanse(pool_, sizeof(Pool));
    if (pool_ != &fallback_) munmap(pool_, kPageSize);
  }

  ThreadSource(const ThreadSource&) = delete;
  ThreadSource& operator=(const ThreadSource&) = delete;

  std::uint32_t below(std::uint32_t bound) override {
    return uniform_below(bound, [this] { return next_u32(); });
  }

 private:
  static constexpr std::size_t kPageSize = 4096;
  static_assert(sizeof(Pool) <= kPageSize);

  std::uint32_t next_u32() {
    const std::uint64_t generation = g_fork_generation.load(std::memory_order_relaxed) + 1;
    if (pool_->filled_for != generation || pool_->next + 4 > sizeof pool_->bytes) {
      crypto::random_bytes(std::span(pool_->bytes));
      pool_->filled_for = generation;
      pool_->next = 0;
    }
    std::uint8_t* p = pool_->bytes + pool_->next;
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    std::memset(p, 0, sizeof value);  // a used draw is not left behind for later readers
    pool_->next += sizeof value;
    return value;
  }

  Pool* pool_ = nullptr;
  Pool fallback_{};
};

}  // namespace

RandomSource& thread_source() {
  thread_local ThreadSource source;
  return source;
}

}  // namespace csprng
