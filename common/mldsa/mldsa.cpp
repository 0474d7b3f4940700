/*
 * Lets callers pick a parameter set at run time while the scheme itself is compiled once per set
 * with fixed buffer sizes. A switch maps the enum value to a parameter type, and the generic
 * lambda given to it does the work for that type. Private keys sit behind an abstract
 * implementation object that remembers its type, so signing needs no further switch; public keys
 * are plain bytes plus the set, and verification goes through the switch again. Lengths are
 * compared before bytes are viewed as fixed-size spans, because that conversion does no checking
 * of its own to rely on.
 */
#include "common/mldsa/mldsa.h"

#include <array>

#include "common/crypto/digest.h"
#include "common/mldsa/internal/scheme.h"

namespace mldsa {

// One parameter set's key pair behind the interface.
class PrivateKey::Impl {
 public:
  // The owning unique_ptr deletes a KeyImpl through this base, so the destructor must be virtual
  // for the key material to be destroyed.
  virtual ~Impl() = default;
  virtual ParameterSet parameter_set() const = 0;
  virtual std::span<const std::uint8_t> public_key() const = 0;
  virtual std::span<const std::uint8_t> expanded() const = 0;
  virtual std::vector<std::uint8_t> sign(std::span<const std::uint8_t> message,
                                         std::span<const std::uint8_t, 32> rnd) const = 0;

  // Filled in by PrivateKey::from_seed alone. It stays empty for a key read in expanded form,
  // since the seed cannot be computed back from that.
  std::optional<base::SecretBytes> seed;
};

namespace {

using internal::MlDsa44;
using internal::MlDsa65;
using internal::MlDsa87;

template <class P>
class KeyImpl final : public PrivateKey::Impl {
 public:
  explicit KeyImpl(ParameterSet set) : set_(set) {}

  // Writable access for the factory functions, which create the object first and then fill the key
  // pair in place. Until they have done so the object must not be handed out.
  internal::KeyPair<P>& key() { return key_; }

  ParameterSet parameter_set() const override { return set_; }
  // This span and the one from expanded() point into key_, so they last only as long as this
  // object; PrivateKey copies them before returning anything to its callers.
  std::span<const std::uint8_t> public_key() const override { return key_.public_key; }
  std::span<const std::uint8_t> expanded() const override { return key_.private_key; }

  std::vector<std::uint8_t> sign(std::span<const std::uint8_t> message,
                                 std::span<const std::uint8_t, 32> rnd) const override {
    std::vector<std::uint8_t> signature(P::signature_size);
    // The span has a fixed extent, so the vector must already hold exactly P::signature_size
    // bytes.
    internal::sign<P>(key_, message, rnd, std::span<std::uint8_t, P::signature_size>(signature));
    return signature;
  }

 private:
  ParameterSet set_;
  internal::KeyPair<P> key_;
};

// Calls f with the parameter type of `set`.
template <class F>
decltype(auto) with_params(ParameterSet set, F&& f) {
  // The last set leaves the switch and shares the final return, so every path returns a value. The
  // lambda's result type must be the same for all three parameter types, because one return type
  // is deduced for the whole function.
  switch (set) {
    case ParameterSet::MlDsa44:
      return f(MlDsa44{});
    case ParameterSet::MlDsa65:
      return f(MlDsa65{});
    case ParameterSet::MlDsa87:
      break;
  }
  return f(MlDsa87{});
}

}  // namespace

std::size_t public_key_size(ParameterSet set) {
  return with_params(set, []<class P>(P) { return P::public_key_size; });
}

std::size_t expanded_private_key_size(ParameterSet set) {
  return with_params(set, []<class P>(P) { return P::private_key_size; });
}

std::size_t signature_size(ParameterSet set) {
  return with_params(set, []<class P>(P) { return P::signature_size; });
}

std::string_view error_message(KeyError error) {
  switch (error) {
    case KeyError::WrongLength:
      return "ML-DSA key has the wrong length";
    case KeyError::Malformed:
      break;
  }
  return "ML-DSA private key is malformed";
}

std::expected<PublicKey, KeyError> PublicKey::from_bytes(ParameterSet set,
                                                         std::span<const std::uint8_t> bytes) {
  if (bytes.size() != public_key_size(set)) return std::unexpected(KeyError::WrongLength);
  return PublicKey(set, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

bool PublicKey::verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature) const {
  return with_params(set_, [&]<class P>(P) {
    // Must come before the fixed-extent span below is made from the signature. The key's own
    // length needs no test here: from_bytes has checked it, or PrivateKey::public_key copied it
    // from a key pair of this set.
    if (signature.size() != P::signature_size) return false;
    return internal::verify<P>(std::span<const std::uint8_t, P::public_key_size>(bytes_), message,
                               std::span<const std::uint8_t, P::signature_size>(signature));
  });
}

// The constructor and the defaulted members are defined here, where Impl is a complete type, as
// unique_ptr needs in order to delete it.
PrivateKey::PrivateKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PrivateKey::PrivateKey(PrivateKey&&) noexcept = default;
PrivateKey& PrivateKey::operator=(PrivateKey&&) noexcept = default;
PrivateKey::~PrivateKey() = default;

PrivateKey PrivateKey::from_seed(ParameterSet set, std::span<const std::uint8_t, kSeedSize> seed) {
  return with_params(set, [&]<class P>(P) {
    auto impl = std::make_unique<KeyImpl<P>>(set);
    internal::key_pair_from_seed<P>(impl->key(), seed);
    impl->seed = base::secret_bytes(seed);
    return PrivateKey(std::move(impl));
  });
}

PrivateKey PrivateKey::generate(ParameterSet set) {
  base::SecretBytes seed(kSeedSize);
  crypto::random_bytes(seed);
  return from_seed(set, std::span<const std::uint8_t, kSeedSize>(seed.data(), kSeedSize));
}

std::expected<PrivateKey, KeyError> PrivateKey::from_bytes(ParameterSet set,
                                                           std::span<const std::uint8_t> bytes) {
  // The length alone tells the two stored forms apart, which works because no set has an expanded
  // key of 32 bytes.
  if (bytes.size() == kSeedSize) {
    return from_seed(set, std::span<const std::uint8_t, kSeedSize>(bytes.data(), kSeedSize));
  }
  // The return type is spelled out because the branches return different types, an unexpected
  // error and a PrivateKey, from which no common type could be deduced.
  return with_params(set, [&]<class P>(P) -> std::expected<PrivateKey, KeyError> {
    if (bytes.size() != P::private_key_size) return std::unexpected(KeyError::WrongLength);
    auto impl = std::make_unique<KeyImpl<P>>(set);
    if (!internal::key_pair_from_expanded<P>(impl->key(),
                                             std::span<const std::uint8_t, P::private_key_size>(bytes))) {
      return std::unexpected(KeyError::Malformed);
    }
    return PrivateKey(std::move(impl));
  });
}

ParameterSet PrivateKey::parameter_set() const { return impl_->parameter_set(); }

PublicKey PrivateKey::public_key() const {
  const auto bytes = impl_->public_key();
  return PublicKey(impl_->parameter_set(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::optional<base::SecretBytes> PrivateKey::seed() const { return impl_->seed; }

base::SecretBytes PrivateKey::expanded() const { return base::secret_bytes(impl_->expanded()); }

std::vector<std::uint8_t> PrivateKey::sign(std::span<const std::uint8_t> message) const {
  std::array<std::uint8_t, 32> rnd;
  crypto::random_bytes(rnd);
  auto signature = impl_->sign(message, rnd);
  // An ordinary fill of an array about to go out of scope may be optimised away; OPENSSL_cleanse
  // is not.
  OPENSSL_cleanse(rnd.data(), rnd.size());
  return signature;
}

std::vector<std::uint8_t> PrivateKey::sign_deterministic(std::span<const std::uint8_t> message) const {
  static constexpr std::array<std::uint8_t, 32> kZero{};
  return impl_->sign(message, kZero);
}

}  // namespace mldsa
