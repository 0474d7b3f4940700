/*
 * Turns a decoder or encoder failure into its diagnostic text by visiting the variant it holds,
 * with one lambda per alternative. Kinds that carry a value pass it through a shared helper that
 * adds the parentheses, and free text is quoted first. Marker bytes are named from their value
 * ranges, or from a table for the block in the middle.
 */
#include "common/msgpack/errors.h"

#include "common/base/error.h"

namespace msgpack {
namespace {

const char* io_error_name(IoError error) {
  switch (error) {
    case IoError::UnexpectedEof:
      return "UnexpectedEof";
    case IoError::OutOfMemory:
      return "OutOfMemory";
  }
  // Reached only by a value outside the enumerators, so that no path leaves the function without a
  // text.
  return "UnexpectedEof";
}

std::string with(const char* name, const std::string& detail) { return std::string(name) + "(" + detail + ")"; }

// Joins the call operators of several lambdas into one object, from which std::visit picks by the
// alternative's type. A kind added to a variant without a matching lambda here does not compile.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

std::string DecodeError::diagnostic() const {
  using namespace decode_error;
  return std::visit(
      Overload{
          [](const InvalidMarkerRead& e) { return with("InvalidMarkerRead", io_error_name(e.error)); },
          [](const InvalidDataRead& e) { return with("InvalidDataRead", io_error_name(e.error)); },
          [](const TypeMismatch& e) { return with("TypeMismatch", marker_name(e.marker)); },
          [](const OutOfRange&) { return std::string("OutOfRange"); },
          [](const LengthMismatch& e) { return with("LengthMismatch", std::to_string(e.length)); },
          [](const Uncategorized& e) { return with("Uncategorized", base::debug_quote(e.text)); },
          [](const Syntax& e) { return with("Syntax", base::debug_quote(e.text)); },
          [](const Utf8Error& e) {
            // Four bytes "abc" and 0xff give Utf8Error(valid_up_to: 3, error_len: 1); a text cut
            // off inside a sequence says "incomplete" instead of a length.
            std::string detail = "valid_up_to: " + std::to_string(e.valid_up_to);
            detail += e.error_len ? ", error_len: " + std::to_string(*e.error_len) : ", incomplete";
            return with("Utf8Error", detail);
          },
          [](const DepthLimitExceeded&) { return std::string("DepthLimitExceeded"); },
      },
      kind);
}

std::string EncodeError::diagnostic() const {
  using namespace encode_error;
  return std::visit(Overload{
                        [](const InvalidValueWrite& e) { return with("InvalidValueWrite", io_error_name(e.error)); },
                        [](const UnknownLength&) { return std::string("UnknownLength"); },
                        [](const InvalidDataModel& e) { return with("InvalidDataModel", base::debug_quote(e.text)); },
                        [](const encode_error::DepthLimitExceeded&) { return std::string("DepthLimitExceeded"); },
                        [](const encode_error::Syntax& e) { return with("Syntax", base::debug_quote(e.text)); },
                    },
                    kind);
}

// The range tests rely on their order, each one assuming that the lower ranges have already
// returned. The low bits hold the value or count: 0x93 & 0x0f is 3, giving FixArray(3).
std::string marker_name(std::uint8_t m) {
  if (m <= 0x7f) return with("FixPos", std::to_string(m));
  if (m <= 0x8f) return with("FixMap", std::to_string(m & 0x0f));
  if (m <= 0x9f) return with("FixArray", std::to_string(m & 0x0f));
  if (m <= 0xbf) return with("FixStr", std::to_string(m & 0x1f));
  if (m >= 0xe0) return with("FixNeg", std::to_string(static_cast<int>(static_cast<std::int8_t>(m))));
  // Indexed by marker minus 0xc0, so the order is fixed: 0xcc is entry 12, "U8". Only 0xc0 to 0xdf
  // get this far, which matches the 32 entries.
  static constexpr const char* kNames[] = {
      "Null",    "Reserved", "False",   "True",   "Bin8",    "Bin16",    "Bin32",  "Ext8",
      "Ext16",   "Ext32",    "F32",     "F64",    "U8",      "U16",      "U32",    "U64",
      "I8",      "I16",      "I32",     "I64",    "FixExt1", "FixExt2",  "FixExt4", "FixExt8",
      "FixExt16", "Str8",    "Str16",   "Str32",  "Array16", "Array32",  "Map16",  "Map32",
  };
  return kNames[m - 0xc0];
}

}  // namespace msgpack
