/*
 * Two mutex-guarded recorders turn both ends of the relay into plain strings that tests can
 * compare. One takes the calls made towards the host and keeps a short text for each beside its
 * request id; the other hands out reply callbacks that append what they receive. Readers get
 * copies made under the lock, because a reply can arrive on another thread.
 */
#pragma once

// Test doubles for the relay: a host callback proxy that records what the service calls, and
// recorders for reply blocks.

#include <mutex>
#include <string>
#include <vector>

#include "Core/protocols.h"

namespace kelto_service::testing {

class FakeHost : public Core::ElectronCallbackProtocol {
 public:
  void onItemsRequested(std::string requestId) override { add("items", requestId); }
  void onCredentialsRequested(std::string requestId, std::string shareId, std::string itemId) override {
    add("credentials " + shareId + " " + itemId, requestId);
  }
  void onItemIconRequested(std::string requestId, std::string shareId, std::string itemId) override {
    add("icon " + shareId + " " + itemId, requestId);
  }
  // A missing url is recorded as "<nil>", so the text always has the same number of parts.
  void onItemAutofilled(std::string requestId, std::string shareId, std::string itemId,
                        std::optional<std::string> url) override {
    add("autofilled " + shareId + " " + itemId + " " + url.value_or("<nil>"), requestId);
  }
  void onPasskeyCreated(std::string requestId, std::string shareId, std::string itemId, Core::Passkey p) override {
    add("passkey " + shareId + " " + itemId + " " + p.rpId, requestId);
  }
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Index i here belongs to index i of calls(). The two getters lock separately, so compare them
  // only once no more calls are coming.
  std::vector<std::string> requestIds() const {
    std::lock_guard lock(mutex_);
    return ids_;
  }

 private:
  // Both vectors grow under one lock, which keeps their indexes paired.
  void add(std::string call, const std::string& id) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
    ids_.push_back(id);
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_, ids_;
};

// Collects reply values as texts: "nil", "\"text\"", "true", "false", "(a,b,c)".
class Replies {
 public:
  // The callback captures this, so the recorder must outlive every reply it hands out.
  Core::TextReply text() {
    return [this](std::optional<std::string> t) { add(t ? "\"" + *t + "\"" : "nil"); };
  }
  Core::FlagReply flag() {
    return [this](bool b) { add(b ? "true" : "false"); };
  }
  Core::HostStateReply state() {
    return [this](bool r, bool u, bool p) { add(std::string("(") + s(r) + "," + s(u) + "," + s(p) + ")"); };
  }
  Core::Reply registration() {
    return [this] { add("registered"); };
  }
  std::vector<std::string> all() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  std::string last() const {
    std::lock_guard lock(mutex_);
    return values_.empty() ? "<none>" : values_.back();
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return values_.size();
  }

 private:
  static const char* s(bool b) { return b ? "true" : "false"; }
  void add(std::string v) {
    std::lock_guard lock(mutex_);
    values_.push_back(std::move(v));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> values_;
};

}  // namespace kelto_service::testing
