#include "common/url_matching/compiled_cache.h"

#include <re2/re2.h>

namespace url_matching {
namespace {

// RE2 gives two thirds of max_mem to the compiled (forward) program.
constexpr std::int64_t kUserProgramLimit = 1048576;
constexpr std::int64_t kUserMaxMem = kUserProgramLimit * 3 / 2;

}  // namespace

std::unique_ptr<re2::RE2> compile_expression(std::string_view text, ExpressionKind kind) {
  RE2::Options options;
  options.set_log_errors(false);  // user text stays out of the log
  if (kind == ExpressionKind::user) {
    options.set_case_sensitive(false);
    options.set_max_mem(kUserMaxMem);
  }
  return std::make_unique<re2::RE2>(re2::StringPiece(text.data(), text.size()), options);
}

CompiledCache::CompiledCache(std::size_t max_entries, std::size_t max_bytes)
    : max_entries_(max_entries), max_bytes_(max_bytes) {}

std::size_t CompiledCache::charge(const re2::RE2& re, std::string_view text) {
  const int instructions = re.ok() ? re.ProgramSize() : 0;
  return 1024 + 2 * text.size() + 16 * static_cast<std::size_t>(instructions > 0 ? instructions : 0);
}

std::shared_ptr<const re2::RE2> CompiledCache::get(std::string_view text, ExpressionKind kind) {
  // The key is the kind's byte and the text; built in a buffer of the thread's own, so that a
  // hit allocates nothing.
  thread_local std::string key;
  key.assign(1, static_cast<char>(kind));
  key.append(text);
  {
    std::lock_guard lock(mutex_);
    if (const auto it = index_.find(std::string_view(key)); it != index_.end()) {
      lru_.splice(lru_.begin(), lru_, it->second);
      return it->second->re;
    }
  }
  // Compiled outside the lock: other threads go on matching meanwhile. Two threads that miss
  // the same text both compile it; the first to come back stores its copy.
  std::shared_ptr<const re2::RE2> re = compile_expression(text, kind);
  const std::size_t bytes = charge(*re, text);
  if (bytes > max_bytes_ || max_entries_ == 0) return re;
  std::lock_guard lock(mutex_);
  if (const auto it = index_.find(std::string_view(key)); it != index_.end()) {
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->re;
  }
  lru_.push_front(Entry{key, re, bytes});
  index_.emplace(key, lru_.begin());
  bytes_ += bytes;
  evict_over_limits();
  return re;
}

void CompiledCache::evict_over_limits() {
  while (!lru_.empty() && (lru_.size() > max_entries_ || bytes_ > max_bytes_)) {
    const Entry& last = lru_.back();
    bytes_ -= last.bytes;
    index_.erase(last.key);
    lru_.pop_back();
  }
}

std::size_t CompiledCache::entries() const {
  std::lock_guard lock(mutex_);
  return lru_.size();
}

std::size_t CompiledCache::bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

void CompiledCache::clear() {
  std::lock_guard lock(mutex_);
  index_.clear();
  lru_.clear();
  bytes_ = 0;
}

CompiledCache& compiled_cache() {
  // Never destroyed: a thread still matching while the process exits keeps a usable cache.
  static CompiledCache* const cache = new CompiledCache();
  return *cache;
}

}  // namespace url_matching
