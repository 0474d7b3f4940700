/*
 * Creates and loads Ed25519 keys in PEM files, and adds or removes the trailer at the end of an
 * executable. Signing and stripping both use unsigned_length to find where the executable's own
 * bytes end, then cut the file there. Signing first hashes those bytes, puts the hash into the
 * payload and signs the payload, in that order, because each step needs the one before.
 */
#include "platform/security/code_signing.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace security {
namespace {

// unique_ptr skips its deleter for a null pointer, so a failed fopen does not reach fclose.
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Without a trailer the whole file counts as the executable. A malformed trailer is an error,
// since there is no telling where the executable ends and cutting could destroy part of it.
std::expected<std::uint64_t, std::string> unsigned_length(int fd, const std::filesystem::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected("cannot stat " + path.string());
  auto trailer = read_trailer(fd);
  if (trailer) return trailer->executableSize;
  if (trailer.error() == TrailerError::Malformed) return std::unexpected("malformed signature trailer in " + path.string());
  return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

void SigningKeyDeleter::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

std::expected<SigningKey, std::string> generate_signing_key(const std::filesystem::path& path) {
  SigningKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!key) return std::unexpected("key generation failed");
  // O_EXCL protects an existing key from being overwritten, and passing the mode at creation
  // leaves no moment when others could read the file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected("cannot create " + path.string());
  // After a successful fdopen the stream owns the descriptor and fclose closes it; after a failed
  // one it must be closed by hand.
  std::unique_ptr<FILE, FileCloser> file(::fdopen(fd, "w"));
  if (!file) {
    ::close(fd);
    return std::unexpected("cannot open " + path.string());
  }
  // A null cipher writes the key unencrypted, so the file mode is its protection.
  if (PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return std::unexpected("cannot write " + path.string());
  }
  return key;
}

std::expected<SigningKey, std::string> load_signing_key(const std::filesystem::path& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  if (!file) return std::unexpected("cannot open " + path.string());
  SigningKey key(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  // PEM can hold other key types, such as RSA, which the fixed 64-byte signatures and 32-byte
  // public keys do not fit.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return std::unexpected("not an Ed25519 private key: " + path.string());
  return key;
}

std::array<std::uint8_t, 32> raw_public_key(const SigningKey& key) {
  std::array<std::uint8_t, 32> out{};
  std::size_t size = out.size();
  EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size);
  return out;
}

std::expected<std::array<std::uint8_t, 32>, std::string> load_public_key(const std::filesystem::path& path) {
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  if (!file) return std::unexpected("cannot open " + path.string());
  // Here the SigningKey holds just a public key: it serves raw_public_key but cannot sign.
  SigningKey key(PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return std::unexpected("not an Ed25519 public key: " + path.string());
  return raw_public_key(key);
}

std::expected<void, std::string> sign_executable(const std::filesystem::path& path, CodeIdentity identity,
                                                 const SigningKey& key) {
  Fd file{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected("cannot open " + path.string());
  auto length = unsigned_length(file.fd, path);
  if (!length) return std::unexpected(length.error());
  auto hash = hash_file_prefix(file.fd, *length);
  if (!hash) return std::unexpected("cannot read " + path.string());
  // Replaces whatever hash the caller passed in.
  identity.executableSha256 = *hash;
  auto payload = encode_payload(identity);
  // decode_payload refuses anything larger, so the file could not be read back as signed.
  if (payload.size() > kMaxPayloadSize) return std::unexpected("identity too large");

  // The same context and payload order as in verify_signature; change both together.
  std::vector<std::uint8_t> message(kSignatureContext.begin(), kSignatureContext.end());
  message.insert(message.end(), payload.begin(), payload.end());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::array<std::uint8_t, kSignatureSize> signature{};
  std::size_t signature_size = signature.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature.data(), &signature_size, message.data(), message.size()) != 1) {
    return std::unexpected("signing failed");
  }
  std::vector<std::uint8_t> trailer = payload;
  trailer.insert(trailer.end(), signature.begin(), signature.end());
  auto n = static_cast<std::uint32_t>(payload.size());
  // Big-endian, as parse_trailer reads it: 300 is written as 0, 0, 1, 0x2c.
  for (int shift : {24, 16, 8, 0}) trailer.push_back(static_cast<std::uint8_t>(n >> shift));
  trailer.insert(trailer.end(), kTrailerMagic.begin(), kTrailerMagic.end());

  // Earlier failures leave the file untouched, as writing starts here. Truncating first matters
  // when the new trailer is shorter than the old one, whose last bytes would otherwise remain at
  // the end. It also means that signing again replaces the trailer and hashes the same executable
  // bytes.
  if (::ftruncate(file.fd, static_cast<off_t>(*length)) != 0 ||
      ::pwrite(file.fd, trailer.data(), trailer.size(), static_cast<off_t>(*length)) != static_cast<ssize_t>(trailer.size())) {
    return std::unexpected("cannot write " + path.string());
  }
  return {};
}

// On an unsigned file the length found is the full size, so the call succeeds and changes nothing.
std::expected<void, std::string> strip_signature(const std::filesystem::path& path) {
  Fd file{::open(path.c_str(), O_RDWR | O_CLOEXEC)};
  if (file.fd < 0) return std::unexpected("cannot open " + path.string());
  auto length = unsigned_length(file.fd, path);
  if (!length) return std::unexpected(length.error());
  if (::ftruncate(file.fd, static_cast<off_t>(*length)) != 0) return std::unexpected("cannot truncate " + path.string());
  return {};
}

}  // namespace security
