#include "common/passkey/murvanepasskey/canonical_reader.h"

#include <bit>
#include <limits>
#include <string>
#include <string_view>

#include "common/msgpack/decoder.h"

namespace passkey::murvanepasskey {
namespace {

std::uint32_t load_le32(const std::uint8_t* p) {
  return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

// Reads the writer's form from the front of the envelope's payload array, one payload byte at a
// time, without taking the payload out first: each payload byte is an element of that array,
// a byte below 0x80 standing for itself and 0xcc then a byte for a byte from 0x80 on. Every
// read returns false at the first byte that is not what the writer would have put there, and
// the reader is then abandoned.
class Cursor {
 public:
  Cursor(const std::uint8_t* p, const std::uint8_t* end) : p_(p), end_(end) {}

  // Payload bytes read so far.
  std::size_t taken() const { return taken_; }
  const std::uint8_t* position() const { return p_; }

  // The payload byte `expected`; nothing is taken when the next one is another.
  bool byte(std::uint8_t expected) {
    const std::uint8_t* const at = p_;
    const std::size_t taken = taken_;
    std::uint8_t b = 0;
    if (next(b) && b == expected) return true;
    p_ = at;
    taken_ = taken;
    return false;
  }

  // A fixstr holding exactly `text` (every key and tag the writer uses is one, in ASCII).
  bool key(std::string_view text) {
    const std::size_t n = text.size();
    if (static_cast<std::size_t>(end_ - p_) < n + 2 || p_[0] != 0xcc || p_[1] != (0xa0 | n)) return false;
    for (std::size_t k = 0; k < n; ++k) {  // a few letters: no library call
      if (p_[2 + k] != static_cast<std::uint8_t>(text[k])) return false;
    }
    p_ += n + 2;
    taken_ += n + 1;
    return true;
  }

  // A union map's tag: {"t": <tag>, "c": ...} up to the content, or false. The tag is ASCII.
  bool union_tag(std::string_view& tag) {
    std::size_t n = 0;
    if (!byte(0x82) || !key("t") || !str_header(n) || !ascii_view(n, tag)) return false;
    return key("c");
  }

  bool nil() {
    if (end_ - p_ < 2 || p_[0] != 0xcc || p_[1] != 0xc0) return false;
    p_ += 2;
    ++taken_;
    return true;
  }

  // A text as the general reader takes it: valid UTF-8 only.
  bool text(std::string& out) {
    std::size_t n = 0;
    if (!str_header(n) || n > static_cast<std::size_t>(end_ - p_)) return false;
    out.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
      std::uint8_t b = 0;
      if (!next(b)) return false;
      out[k] = static_cast<char>(b);
    }
    return !msgpack::utf8_error({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
  }

  // A text holding a table member's name.
  bool name(std::string_view& out) {
    std::size_t n = 0;
    return str_header(n) && ascii_view(n, out);
  }

  bool array_header(std::size_t& n) {
    std::uint8_t m = 0;
    if (!next(m)) return false;
    if ((m & 0xf0) == 0x90) {
      n = m & 0x0f;
      return true;
    }
    if (m == 0xdc) return be(2, n);
    if (m == 0xdd) return be(4, n);
    return false;
  }

  // A byte string: an array of positive fixints and uint 8 values in the payload. Inside the
  // envelope a byte below 0x80 is that byte, and any other is 0xcc 0xcc 0xcc and the byte (its
  // uint 8 marker and the byte, each as an element).
  template <class Bytes>
  bool byte_array(Bytes& out) {
    std::size_t n = 0;
    if (!array_header(n) || n > static_cast<std::size_t>(end_ - p_)) return false;
    out.resize(n);
    // Locals: a byte store could alias the members, which the compiler would then reload.
    std::uint8_t* o = out.data();
    const std::uint8_t* p = p_;
    const std::uint8_t* const end = end_;
    std::size_t high = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (p == end) return false;
      const std::uint8_t b = *p;
      if (b < 0x80) {
        o[k] = b;
        ++p;
      } else if (end - p >= 4 && load_le32(p) >= 0x80cccccc && (load_le32(p) & 0x00ffffff) == 0x00cccccc) {
        o[k] = p[3];
        p += 4;
        ++high;
      } else {
        return false;
      }
    }
    p_ = p;
    taken_ += n + high;
    return true;
  }

  // An integer in any form that holds a signed 64-bit value.
  bool int64(std::int64_t& out) {
    std::uint8_t m = 0;
    if (!next(m)) return false;
    std::uint64_t v = 0;
    if (m < 0x80) {
      out = m;
      return true;
    }
    if (m >= 0xe0) {
      out = static_cast<std::int8_t>(m);
      return true;
    }
    if (m >= 0xcc && m <= 0xcf) {
      if (!be(1 << (m - 0xcc), v) || v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
      out = static_cast<std::int64_t>(v);
      return true;
    }
    if (m >= 0xd0 && m <= 0xd3) {
      const int bytes = 1 << (m - 0xd0);
      if (!be(bytes, v)) return false;
      const int shift = 64 - bytes * 8;
      out = shift ? static_cast<std::int64_t>(v << shift) >> shift : static_cast<std::int64_t>(v);
      return true;
    }
    return false;
  }

  // An unsigned integer form that holds a 32-bit value.
  bool uint32(std::uint32_t& out) {
    std::uint8_t m = 0;
    if (!next(m)) return false;
    std::uint64_t v = 0;
    if (m < 0x80) {
      out = m;
      return true;
    }
    if (m < 0xcc || m > 0xce || !be(1 << (m - 0xcc), v)) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
  }

  bool f64(double& out) {
    std::uint64_t bits = 0;
    if (!byte(0xcb) || !be(8, bits)) return false;
    out = std::bit_cast<double>(bits);
    return true;
  }

  bool boolean(bool& out) {
    std::uint8_t b = 0;
    if (!next(b) || (b != 0xc2 && b != 0xc3)) return false;
    out = b == 0xc3;
    return true;
  }

  // Payload bytes (elements) left in the input at most: a bound for declared counts.
  std::size_t room() const { return static_cast<std::size_t>(end_ - p_); }

 private:
  // One payload byte.
  bool next(std::uint8_t& b) {
    if (p_ == end_) return false;
    b = *p_;
    if (b < 0x80) {
      ++p_;
    } else if (b == 0xcc && end_ - p_ >= 2 && p_[1] >= 0x80) {
      b = p_[1];
      p_ += 2;
    } else {
      return false;
    }
    ++taken_;
    return true;
  }

  bool str_header(std::size_t& n) {
    std::uint8_t m = 0;
    if (!next(m)) return false;
    if ((m & 0xe0) == 0xa0) {
      n = m & 0x1f;
      return true;
    }
    return m >= 0xd9 && m <= 0xdb && be(1 << (m - 0xd9), n);
  }

  // The next `n` payload bytes in place, when all are ASCII.
  bool ascii_view(std::size_t n, std::string_view& out) {
    if (static_cast<std::size_t>(end_ - p_) < n) return false;
    for (std::size_t k = 0; k < n; ++k) {
      if (p_[k] >= 0x80) return false;
    }
    out = std::string_view(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    taken_ += n;
    return true;
  }

  template <class T>
  bool be(int bytes, T& out) {
    std::uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) {
      std::uint8_t b = 0;
      if (!next(b)) return false;
      v = (v << 8) | b;
    }
    out = static_cast<T>(v);
    return true;
  }

  const std::uint8_t* p_;
  const std::uint8_t* end_;
  std::size_t taken_ = 0;
};

template <class Member>
bool member(Cursor& in, const MemberTable<Member>& table, Member& out) {
  std::string_view name;
  if (!in.name(name)) return false;
  const auto m = table.by_name(name);
  if (!m) return false;
  out = *m;
  return true;
}

// "assign" (a table member) or "txt".
template <class Label, class Member>
bool registered_label(Cursor& in, const MemberTable<Member>& table, Label& out) {
  std::string_view tag;
  if (!in.union_tag(tag)) return false;
  if (tag == "assign") {
    Member m{};
    if (!member(in, table, m)) return false;
    out = m;
    return true;
  }
  std::string text;
  if (tag != "txt" || !in.text(text)) return false;
  out = std::move(text);
  return true;
}

bool algorithm_label(Cursor& in, MurvaneRegisteredLabelWithPrivateAlgorithm& out) {
  std::string_view tag;
  if (!in.union_tag(tag)) return false;
  if (tag == "assign") {
    MurvaneAlgorithm m{};
    if (!member(in, algorithm_table(), m)) return false;
    out = m;
    return true;
  }
  if (tag == "priv") {
    std::int64_t number = 0;
    if (!in.int64(number)) return false;
    out = number;
    return true;
  }
  std::string text;
  if (tag != "txt" || !in.text(text)) return false;
  out = std::move(text);
  return true;
}

bool label(Cursor& in, MurvaneLabel& out) {
  std::string_view tag;
  if (!in.union_tag(tag)) return false;
  if (tag == "int") {
    std::int64_t number = 0;
    if (!in.int64(number)) return false;
    out = number;
    return true;
  }
  std::string text;
  if (tag != "txt" || !in.text(text)) return false;
  out = std::move(text);
  return true;
}

// The values a COSE key's parameters hold; tags, arrays and maps go to the general reader.
bool value(Cursor& in, MurvaneValue& out) {
  if (in.byte(0x81)) {
    if (!in.key("t") || !in.key("null")) return false;
    out = MurvaneNull{};
    return true;
  }
  std::string_view tag;
  if (!in.union_tag(tag)) return false;
  if (tag == "bytes") {
    base::SecretBytes bytes;
    if (!in.byte_array(bytes)) return false;
    out = std::move(bytes);
    return true;
  }
  if (tag == "int") {
    MurvaneInteger integer;
    if (!in.byte(0x81) || !in.key("inner") || !in.byte_array(integer.inner)) return false;
    out = std::move(integer);
    return true;
  }
  if (tag == "txt") {
    std::string text;
    if (!in.text(text)) return false;
    out = std::move(text);
    return true;
  }
  if (tag == "float") {
    double number = 0;
    if (!in.f64(number)) return false;
    out = number;
    return true;
  }
  if (tag == "bool") {
    bool flag = false;
    if (!in.boolean(flag)) return false;
    out = flag;
    return true;
  }
  return false;
}

bool key_record(Cursor& in, MurvaneKey& key) {
  if (!in.byte(0x86) || !in.key("kty") || !registered_label(in, key_type_table(), key.key_type)) return false;
  if (!in.key("kid") || !in.byte_array(key.key_id) || !in.key("alg")) return false;
  if (!in.nil()) {
    key.algorithm.emplace();
    if (!algorithm_label(in, *key.algorithm)) return false;
  }
  std::size_t n = 0;
  if (!in.key("kops") || !in.array_header(n) || n > in.room()) return false;
  key.key_operations.resize(n);
  for (auto& op : key.key_operations) {
    if (!registered_label(in, key_operation_table(), op)) return false;
  }
  if (!in.key("biv") || !in.byte_array(key.base_iv)) return false;
  if (!in.key("par") || !in.array_header(n) || n > in.room()) return false;
  key.params.resize(n);
  for (auto& [l, v] : key.params) {
    if (!in.byte(0x92) || !label(in, l) || !value(in, v)) return false;
  }
  return true;
}

template <class Bytes>
bool optional_bytes(Cursor& in, std::optional<Bytes>& out) {
  if (in.nil()) return true;
  out.emplace();
  return in.byte_array(*out);
}

bool optional_text(Cursor& in, std::optional<std::string>& out) {
  if (in.nil()) return true;
  out.emplace();
  return in.text(*out);
}

bool passkey_record(Cursor& in, MurvanePassKey& p) {
  if (!in.byte(0x88) || !in.key("key") || !key_record(in, p.key)) return false;
  if (!in.key("cid") || !in.byte_array(p.credential_id)) return false;
  if (!in.key("rid") || !in.text(p.rp_id)) return false;
  if (!in.key("uhd") || !optional_bytes(in, p.user_handle)) return false;
  if (!in.key("cnt")) return false;
  if (!in.nil()) {
    std::uint32_t counter = 0;
    if (!in.uint32(counter)) return false;
    p.counter = counter;
  }
  if (!in.key("ext") || !in.byte(0x81) || !in.key("hmac_secret")) return false;
  if (!in.nil()) {
    auto& secret = p.extensions.hmac_secret.emplace();
    if (!in.byte(0x82) || !in.key("cred_with_uv") || !in.byte_array(secret.cred_with_uv)) return false;
    if (!in.key("cred_without_uv") || !optional_bytes(in, secret.cred_without_uv)) return false;
  }
  if (!in.key("udn") || !optional_text(in, p.user_display_name)) return false;
  return in.key("un") && optional_text(in, p.user_name);
}

}  // namespace

std::optional<MurvanePassKey> read_canonical_stored_passkey(std::span<const std::uint8_t> stored) {
  // 82 a1 63 (a map of two, "c"), the payload array's header, its elements, a1 76 01 ("v": 1).
  const std::uint8_t* p = stored.data();
  const std::uint8_t* const end = p + stored.size();
  if (end - p < 4 || p[0] != 0x82 || p[1] != 0xa1 || p[2] != 0x63) return std::nullopt;
  p += 3;
  std::size_t payload = 0;
  if ((*p & 0xf0) == 0x90) {
    payload = *p++ & 0x0f;
  } else if (*p == 0xdc || *p == 0xdd) {
    const int bytes = *p == 0xdc ? 2 : 4;
    if (end - p < 1 + bytes) return std::nullopt;
    for (int k = 1; k <= bytes; ++k) payload = (payload << 8) | p[k];
    p += 1 + bytes;
  } else {
    return std::nullopt;
  }
  Cursor in(p, end);
  MurvanePassKey passkey;
  // The record must fill the payload exactly; one followed by more payload bytes is left to the
  // general reader, which skips them.
  if (!passkey_record(in, passkey) || in.taken() != payload) return std::nullopt;
  p = in.position();
  if (end - p < 3 || p[0] != 0xa1 || p[1] != 0x76 || p[2] != 0x01) return std::nullopt;
  return passkey;
}

}  // namespace passkey::murvanepasskey
