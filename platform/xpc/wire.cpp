/*
 * Converts frames to bytes and back. On the wire a frame is a four-byte big-endian length followed
 * by a payload, which starts with a type byte. encode_frame writes both parts; on the receiving
 * side FrameReader collects stream bytes and cuts out one payload at a time, and decode_payload
 * parses it through a Cursor. Decoding checks lengths, counts and tags before using them and
 * reports a WireError with a reason.
 */
#include "platform/xpc/wire.h"

#include <cstring>

namespace xpc {
namespace {

// These numbers, like the argument tags below, travel on the wire, so both ends must agree on
// them.
enum : std::uint8_t { kHello = 1, kCall = 2, kReply = 3 };
enum : std::uint8_t { kAbsentText = 0, kText = 1, kFlag = 2 };

// High byte first: 258 becomes 01 02. Only the low 16 bits are written, so the value must not
// exceed 65535.
void put_u16(std::vector<std::uint8_t>& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void put_u32(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Mirrors put_arguments: one byte for the count, 5 plus the length for a present text, 1 for an
// absent one, 2 for a flag. "abc", an absent text and a flag give 1 + 8 + 1 + 2 = 12. The result
// only sizes a reserve, so a new argument kind must be added in both places to keep it exact.
std::size_t arguments_size(const std::vector<Value>& args) {
  std::size_t n = 1;
  for (const auto& v : args) {
    const auto* text = std::get_if<std::optional<std::string>>(&v);
    n += text ? (*text ? 5 + (*text)->size() : 1) : 2;
  }
  return n;
}

void put_arguments(std::vector<std::uint8_t>& out, const std::vector<Value>& args) {
  // The count is a single byte, so a list must not hold more than 255 values; read_arguments stops
  // at kMaxArguments.
  out.push_back(static_cast<std::uint8_t>(args.size()));
  for (const auto& v : args) {
    if (const auto* flag = std::get_if<bool>(&v)) {
      out.push_back(kFlag);
      out.push_back(*flag ? 1 : 0);
    } else if (const auto& text = std::get<std::optional<std::string>>(v)) {
      out.push_back(kText);
      put_u32(out, text->size());
      std::size_t at = out.size();
      out.resize(at + text->size());
      std::memcpy(out.data() + at, text->data(), text->size());
    } else {
      out.push_back(kAbsentText);
    }
  }
}

// Reads big-endian fields from a borrowed span, which must outlive it. at_ never passes the end,
// so left() cannot wrap around. A failed read changes neither the position nor the output.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool u8(std::uint8_t& v) {
    if (left() < 1) return false;
    v = bytes_[at_++];
    return true;
  }
  bool u16(std::uint16_t& v) {
    if (left() < 2) return false;
    v = static_cast<std::uint16_t>((bytes_[at_] << 8) | bytes_[at_ + 1]);
    at_ += 2;
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (left() < 4) return false;
    v = (std::uint32_t{bytes_[at_]} << 24) | (std::uint32_t{bytes_[at_ + 1]} << 16) |
        (std::uint32_t{bytes_[at_ + 2]} << 8) | bytes_[at_ + 3];
    at_ += 4;
    return true;
  }
  bool text(std::size_t n, std::string& out) {
    // Comparing with what is left avoids the overflow that at_ + n could have, and a huge claimed
    // length is refused before memory is allocated for it.
    if (left() < n) return false;
    out.assign(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    return true;
  }
  std::size_t left() const { return bytes_.size() - at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::unexpected<WireError> refuse(const char* reason) { return std::unexpected(WireError{reason}); }

std::expected<std::vector<Value>, WireError> read_arguments(Cursor& in) {
  std::uint8_t count = 0;
  if (!in.u8(count)) return refuse("truncated argument count");
  // Checked before the reserve, so the sender's count cannot ask for more than the limit.
  if (count > kMaxArguments) return refuse("too many arguments");
  std::vector<Value> args;
  args.reserve(count);
  for (int i = 0; i < count; ++i) {
    std::uint8_t tag = 0;
    if (!in.u8(tag)) return refuse("truncated argument");
    switch (tag) {
      case kAbsentText:
        args.emplace_back(std::optional<std::string>());
        break;
      case kText: {
        std::uint32_t length = 0;
        std::string text;
        if (!in.u32(length) || !in.text(length, text)) return refuse("truncated text");
        if (!is_utf8(text)) return refuse("text is not UTF-8");
        args.emplace_back(std::optional<std::string>(std::move(text)));
        break;
      }
      case kFlag: {
        std::uint8_t flag = 0;
        // Only 0 and 1 are accepted, which leaves each flag value a single encoding.
        if (!in.u8(flag) || flag > 1) return refuse("bad flag");
        args.emplace_back(flag == 1);
        break;
      }
      default:
        return refuse("unknown argument tag");
    }
  }
  return args;
}

}  // namespace

bool is_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size(), i = 0;
  while (i < n) {
    // ASCII, the common case of the relayed JSON texts, eight bytes at a time.
    while (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      // A set top bit in one of the eight bytes means non-ASCII. The mask is the same for each
      // byte, so byte order does not matter. The code below then steps to that byte and decodes
      // its sequence.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i == n) break;
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // The lead byte fixes the length. 80 to bf are continuation bytes, c0 and c1 could only begin
    // overlong forms, and f5 upwards would lie beyond U+10FFFF, so these fall through to the
    // refusal.
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((s[i + k] & 0xc0) != 0x80) return false;
      // Each continuation byte adds six bits: e2 82 ac gives 0x2, then 0x82, then 0x20ac.
      cp = (cp << 6) | (s[i + k] & 0x3f);
    }
    // Refuses what the lead byte alone cannot rule out: overlong forms (e0 80 80 decodes to 0),
    // surrogates (ed a0 80 decodes to 0xd800) and values past the last code point.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) {
      return false;
    }
    i += len;
  }
  return true;
}

bool matches_kinds(const std::vector<Value>& values, std::span<const ArgKind> kinds) {
  if (values.size() != kinds.size()) return false;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Null here means the value is a flag. An absent text is still a text, so it satisfies
    // OptionalText but not Text.
    const auto* text = std::get_if<std::optional<std::string>>(&values[i]);
    switch (kinds[i]) {
      case ArgKind::Flag:
        if (text) return false;
        break;
      case ArgKind::Text:
        if (!text || !text->has_value()) return false;
        break;
      case ArgKind::OptionalText:
        if (!text) return false;
        break;
    }
  }
  return true;
}

std::vector<std::uint8_t> encode_frame(const Frame& frame) {
  std::vector<std::uint8_t> out;
  if (const auto* call = std::get_if<Call>(&frame)) {
    // Length prefix, type, call id and selector length, then the variable parts. A hello is only
    // six bytes and goes without a reserve.
    out.reserve(4 + 1 + 4 + 2 + call->selector.size() + arguments_size(call->arguments));
  } else if (const auto* reply = std::get_if<Reply>(&frame)) {
    out.reserve(4 + 1 + 4 + arguments_size(reply->arguments));
  }
  // Room for the length, which is filled in at the end once the payload's size is known. It does
  // not count itself, so a hello starts with 00 00 00 02.
  out.resize(4);
  if (const auto* hello = std::get_if<Hello>(&frame)) {
    out.push_back(kHello);
    out.push_back(hello->version);
  } else if (const auto* call = std::get_if<Call>(&frame)) {
    out.push_back(kCall);
    put_u32(out, call->id);
    put_u16(out, call->selector.size());
    out.insert(out.end(), call->selector.begin(), call->selector.end());
    put_arguments(out, call->arguments);
  } else {
    const auto& reply = std::get<Reply>(frame);
    out.push_back(kReply);
    put_u32(out, reply.id);
    put_arguments(out, reply.arguments);
  }
  std::uint64_t length = out.size() - 4;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  return out;
}

std::expected<Frame, WireError> decode_payload(std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxFrameSize) return refuse("frame too large");
  Cursor in(payload);
  std::uint8_t type = 0;
  if (!in.u8(type)) return refuse("empty frame");
  Frame frame;
  switch (type) {
    case kHello: {
      Hello hello;
      if (!in.u8(hello.version)) return refuse("truncated hello");
      if (hello.version != kWireVersion) return refuse("unsupported version");
      frame = hello;
      break;
    }
    case kCall: {
      Call call;
      std::uint16_t selector_length = 0;
      if (!in.u32(call.id) || !in.u16(selector_length)) return refuse("truncated call");
      if (selector_length == 0 || selector_length > kMaxSelectorSize) return refuse("bad selector length");
      if (!in.text(selector_length, call.selector)) return refuse("truncated selector");
      // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative. Space
      // and DEL are refused too.
      for (unsigned char c : call.selector) {
        if (c <= 0x20 || c >= 0x7f) return refuse("selector is not printable ASCII");
      }
      auto args = read_arguments(in);
      if (!args) return std::unexpected(args.error());
      call.arguments = std::move(*args);
      frame = std::move(call);
      break;
    }
    case kReply: {
      Reply reply;
      if (!in.u32(reply.id)) return refuse("truncated reply");
      // Only replies are held to this; a call with id 0 decodes normally.
      if (reply.id == 0) return refuse("reply to call 0");
      auto args = read_arguments(in);
      if (!args) return std::unexpected(args.error());
      reply.arguments = std::move(*args);
      frame = std::move(reply);
      break;
    }
    default:
      return refuse("unknown frame type");
  }
  // A payload must be used up exactly, so extra bytes after a valid frame are an error and are not
  // ignored.
  if (in.left() != 0) return refuse("trailing bytes in frame");
  return frame;
}

void FrameReader::append(std::span<const std::uint8_t> bytes) {
  // With everything consumed the buffer can restart at zero without moving bytes. Either this or
  // the insert may invalidate a payload span returned earlier by next.
  if (consumed_ > 0 && consumed_ == buffer_.size()) {
    buffer_.clear();
    consumed_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

// Yields the next complete payload, an empty optional when more bytes are needed, or an error. The
// span points into buffer_ and holds only until the following append or next. An error leaves
// consumed_ where it is, so calling again meets the same header.
std::expected<std::optional<std::span<const std::uint8_t>>, WireError> FrameReader::next() {
  // Keep the buffer from growing without bound on a long stream of frames (the payload
  // returned last is no longer in use).
  if (consumed_ > (1u << 20) && consumed_ * 2 > buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
    consumed_ = 0;
  }
  std::size_t avail = buffer_.size() - consumed_;
  if (avail < 4) return std::optional<std::span<const std::uint8_t>>();
  const std::uint8_t* p = buffer_.data() + consumed_;
  std::size_t length = (std::size_t{p[0]} << 24) | (std::size_t{p[1]} << 16) | (std::size_t{p[2]} << 8) | p[3];
  if (length == 0) return refuse("empty frame");
  // Judged from the header alone, so an oversized frame is refused without buffering its body.
  if (length > kMaxFrameSize) return refuse("frame too large");
  // avail is at least 4 here, so the subtraction cannot wrap. With 10 bytes available and a length
  // of 8, only 6 payload bytes have arrived and the header is read again next time.
  if (avail - 4 < length) return std::optional<std::span<const std::uint8_t>>();
  consumed_ += 4 + length;
  return std::optional<std::span<const std::uint8_t>>(std::span<const std::uint8_t>(p + 4, length));
}

}  // namespace xpc
