/*
 * Round trips valid frames through the encoder, the stream reader and the payload decoder, then
 * hands the last two input they have to refuse. The malformed payloads mostly start as a valid
 * encoding with one byte changed, so a refusal points at that byte. Length headers are tried
 * apart, since the reader judges them before there is a payload to decode.
 */
#include "platform/xpc/wire.h"

#include <gtest/gtest.h>

namespace xpc {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Drops the 4-byte length header, because decode_payload takes the payload alone.
Bytes payload_of(const Frame& frame) {
  auto bytes = encode_frame(frame);
  return Bytes(bytes.begin() + 4, bytes.end());
}

TEST(Wire, FramesRoundTrip) {
  // The absent and the empty text must stay distinct after decoding. 70000 is 0x11170, so its
  // length fills three of the four length bytes, and 0xffffffff is the largest call id.
  const Frame kFrames[] = {
      Hello{},
      Call{0, "notify:flag:", {std::optional<std::string>(), true}},
      Call{7, "echo:withReply:", {std::optional<std::string>("h\xc3\xa9llo"), false, std::optional<std::string>("")}},
      Reply{7, {std::optional<std::string>(std::string(70000, 'x'))}},
      Reply{0xffffffff, {}},
  };
  for (const auto& frame : kFrames) {
    auto bytes = encode_frame(frame);
    FrameReader reader;
    // Byte by byte: the reader must reassemble a frame from any split.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
      reader.append({&bytes[i], 1});
      ASSERT_FALSE(reader.next()->has_value());
    }
    // The last byte was held back by the loop, so the payload may become complete only here.
    reader.append({&bytes.back(), 1});
    auto payload = reader.next();
    ASSERT_TRUE(payload && payload->has_value());
    auto decoded = decode_payload(**payload);
    ASSERT_TRUE(decoded) << decoded.error().reason;
    EXPECT_EQ(*decoded, frame);
    EXPECT_EQ(reader.buffered(), 0u);
  }
}

TEST(Wire, MalformedPayloadsAreRefused) {
  // The 30 bytes are: type at 0, call id at 1 to 4, selector length at 5 and 6, the 15 selector
  // characters at 7 to 21, argument count at 22, tag at 23, text length at 24 to 27, "hi" at 28
  // and 29. The offsets below rely on this layout.
  Bytes call = payload_of(Call{1, "echo:withReply:", {std::optional<std::string>("hi")}});
  struct Case {
    const char* name;
    Bytes payload;
  };
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes b = call;
    b[at] = value;
    return b;
  };
  // size() - 7 is the tag at 23. size() - 3 is the low length byte at 27, where 0x7f claims 127
  // bytes of text although 2 follow. C0 80 is an overlong U+0000, and ED A0 80 encodes the
  // surrogate U+D800.
  const Case kCases[] = {
      {"empty", {}},
      {"unknown type", {9}},
      {"hello of another version", {1, 2}},
      {"hello with trailing byte", {1, 1, 0}},
      {"truncated call", Bytes(call.begin(), call.end() - 1)},
      {"trailing byte", [&] { Bytes b = call; b.push_back(0); return b; }()},
      {"empty selector", {2, 0, 0, 0, 1, 0, 0, 0}},
      {"selector with a space", with(7, ' ')},
      {"unknown argument tag", with(call.size() - 7, 9)},
      {"text longer than frame", with(call.size() - 3, 0x7f)},
      {"reply to call 0", {3, 0, 0, 0, 0, 0}},
      {"too many arguments", {3, 0, 0, 0, 1, static_cast<std::uint8_t>(kMaxArguments + 1)}},
      {"invalid UTF-8", payload_of(Call{1, "a", {std::optional<std::string>("\xc0\x80")}})},
      {"surrogate", payload_of(Call{1, "a", {std::optional<std::string>("\xed\xa0\x80")}})},
  };
  for (const auto& c : kCases) EXPECT_FALSE(decode_payload(c.payload)) << c.name;
  // A flag byte other than 0 or 1.
  Bytes flag = payload_of(Call{1, "a", {true}});
  // A flag's value follows its tag, so with a single flag argument it is the payload's last byte.
  flag.back() = 2;
  EXPECT_FALSE(decode_payload(flag));
}

TEST(Wire, ReaderRefusesZeroAndOversizedLengths) {
  struct Case {
    const char* name;
    Bytes header;
  };
  // The cap is 0x01000000, so 0x01000001 is the smallest length past it. No payload bytes follow,
  // so the header alone must bring the refusal.
  const Case kCases[] = {
      {"zero", {0, 0, 0, 0}},
      {"one past the cap", {0x01, 0x00, 0x00, 0x01}},
      {"huge", {0xff, 0xff, 0xff, 0xff}},
  };
  for (const auto& c : kCases) {
    FrameReader reader;
    reader.append(c.header);
    EXPECT_FALSE(reader.next()) << c.name;
  }
}

}  // namespace
}  // namespace xpc
