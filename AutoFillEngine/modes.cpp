/*
 * Hashes a created passkey by folding its fields, one after another, into a single running value.
 * Optional fields contribute a presence flag before their content.
 */
#include "AutoFillEngine/modes.h"

#include <string_view>

namespace AutoFillEngine {
namespace {

class Hasher {
 public:
  // The running value is shifted into each step, so order matters: the same bytes moved from
  // userId to credentialId normally change the result.
  void add(std::size_t h) { value_ ^= h + 0x9e3779b97f4a7c15ull + (value_ << 6) + (value_ >> 2); }
  void add(const std::string& s) { add(std::hash<std::string>()(s)); }
  void add(const Bytes& b) {
    add(std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())));
  }
  void add(bool b) { add(static_cast<std::size_t>(b)); }
  template <class T>
  void add(const std::optional<T>& o) {
    // The flag keeps an absent value apart from a present but empty one.
    add(o.has_value());
    if (o) add(*o);
  }
  void add(const passkey::CreatePasskeyPrfOutput& prf) {
    add(prf.supported);
    add(prf.first);
    add(prf.second);
  }
  std::size_t value() const { return value_; }

 private:
  std::size_t value_ = 0;
};

}  // namespace
}  // namespace AutoFillEngine

// Equal responses must hash equally, so add only fields that operator== compares.
std::size_t std::hash<AutoFillEngine::CreatePasskeyResponse>::operator()(
    const AutoFillEngine::CreatePasskeyResponse& r) const noexcept {
  AutoFillEngine::Hasher h;
  h.add(r.passkey);
  h.add(r.keyId);
  h.add(r.domain);
  h.add(r.rpId);
  h.add(r.rpName);
  h.add(r.userName);
  h.add(r.userDisplayName);
  h.add(r.userId);
  h.add(r.credentialId);
  h.add(r.clientDataHash);
  h.add(r.userHandle);
  h.add(r.attestationObject);
  h.add(r.prf);
  return h.value();
}
