#pragma once

// A host fetcher for tests: answers, fails, drops or holds each fetch in the way chosen.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "mobile/passkey_fetcher/fetcher.h"

namespace mobile {

class FakeFetcher final : public MobileWebauthnClientFetcher {
 public:
  enum class Mode {
    AnswerNow,          // completes inside fetch, on the calling thread
    AnswerFromThread,   // completes from another thread
    AnswerLate,         // completes from another thread after a pause
    AnswerTwice,        // completes twice from another thread; the second must be ignored
    FailNotFound,       // fails with NotFound from another thread
    FailCannotFetch,    // fails with CannotFetch inside fetch
    Drop,               // drops the completion inside fetch without calling it
    DropFromThread,     // drops it on another thread without calling it
    Throw,              // throws out of fetch
    Hold,               // keeps the completion until release()
  };

  explicit FakeFetcher(Mode mode, MobileWebauthnDomainsResponse answer = {})
      : mode_(mode), answer_(std::move(answer)) {}

  ~FakeFetcher() override {
    for (auto& t : threads_) t.join();
  }

  // Runs at the start of every fetch, on the calling thread (to call back into a manager).
  void set_on_fetch(std::function<void()> hook) { on_fetch_ = std::move(hook); }

  void fetch(std::string url, FetchCompletion completion) override {
    if (on_fetch_) on_fetch_();
    std::unique_lock lock(mutex_);
    urls_.push_back(std::move(url));
    switch (mode_) {
      case Mode::AnswerNow: lock.unlock(); completion(answer_); return;
      case Mode::FailCannotFetch:
        lock.unlock();
        completion(std::unexpected(MobileFetchError{MobileFetchError::Kind::CannotFetch, "offline"}));
        return;
      case Mode::Drop: return;
      case Mode::Throw: throw std::runtime_error("host failure");
      case Mode::Hold:
        held_.push_back(std::move(completion));
        changed_.notify_all();
        return;
      case Mode::AnswerFromThread:
      case Mode::AnswerLate:
      case Mode::AnswerTwice:
      case Mode::FailNotFound:
      case Mode::DropFromThread:
        threads_.emplace_back([this, completion = std::move(completion)]() mutable { answer_later(std::move(completion)); });
        return;
    }
  }

  // Waits until `n` fetches are held.
  void wait_for_held(std::size_t n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_.size() >= n; });
  }

  // Answers every held fetch from the calling thread.
  void release() {
    std::vector<FetchCompletion> held;
    {
      std::lock_guard lock(mutex_);
      held.swap(held_);
    }
    for (auto& c : held) c(answer_);
  }

  std::vector<std::string> urls() const {
    std::lock_guard lock(mutex_);
    return urls_;
  }

 private:
  void answer_later(FetchCompletion completion) {
    switch (mode_) {
      case Mode::AnswerLate: std::this_thread::sleep_for(std::chrono::milliseconds(30)); [[fallthrough]];
      case Mode::AnswerFromThread: completion(answer_); break;
      case Mode::AnswerTwice:
        completion(answer_);
        completion(std::unexpected(MobileFetchError{MobileFetchError::Kind::NotFound, "second"}));
        break;
      case Mode::FailNotFound:
        completion(std::unexpected(MobileFetchError{MobileFetchError::Kind::NotFound, "no such document"}));
        break;
      default: break;  // DropFromThread: the completion goes away here uncalled
    }
  }

  std::function<void()> on_fetch_;
  const Mode mode_;
  const MobileWebauthnDomainsResponse answer_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> urls_;
  std::vector<FetchCompletion> held_;
  std::vector<std::thread> threads_;
};

}  // namespace mobile
