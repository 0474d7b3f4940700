/*
 * Turns the stored passkey types into MessagePack and back. The public write functions run the
 * put_ functions inside encoding(), which catches what they throw; the public read functions run
 * the get_ functions inside decoding(), which fetches the error from the Decoder when they return
 * false. Unions become a map of tag "t" and content "c", records a map with short field names. The
 * readers rely on shape constants whose name order gives the index that the callbacks branch on,
 * so a name list and its branches must change together.
 */
#include "common/passkey/murvanepasskey/record_codec.h"

#include <array>
#include <new>
#include <stdexcept>
#include <string>

#include "common/msgpack/rules.h"

namespace passkey::murvanepasskey {
namespace {

using msgpack::Decoder;
using msgpack::Encoder;
using msgpack::Item;
using msgpack::ItemKind;

// ---- Writing ----

// A member outside its table cannot be named in the stored form (only a cast can make one).
struct UnnamedMember : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The put_label callers have already written the tag when this throws, so the encoder is left with
// the start of a label. The exception ends the whole record and encoding() turns it into
// InvalidDataModel.
template <class Member>
void write_member(Encoder& out, const MemberTable<Member>& table, Member member) {
  const std::string_view name = table.name(member);
  if (name.empty()) throw UnnamedMember("no " + std::string(table.enum_name) + " member has the number " +
                                        std::to_string(static_cast<std::int64_t>(member)));
  out.write_str(name);
}

// Stops right after the key "c", so the caller has to write exactly one value next to complete the
// map of two. For "int" and -7 the result is 82, "t", "int", "c", f9.
void write_tag(Encoder& out, std::string_view tag) {
  out.write_map_header(2);
  out.write_str("t");
  out.write_str(tag);
  out.write_str("c");
}

void put_label(Encoder& out, const MurvaneLabel& label) {
  if (const auto* number = std::get_if<std::int64_t>(&label)) {
    write_tag(out, "int");
    out.write_int(*number);
  } else {
    write_tag(out, "txt");
    out.write_str(std::get<std::string>(label));
  }
}

void put_label(Encoder& out, const MurvaneRegisteredLabelKeyType& label) {
  // The table's name is stored, not the number: EC2 goes out as the text "EC2" and not as 2.
  if (const auto* member = std::get_if<MurvaneKeyType>(&label)) {
    write_tag(out, "assign");
    write_member(out, key_type_table(), *member);
  } else {
    write_tag(out, "txt");
    out.write_str(std::get<std::string>(label));
  }
}

void put_label(Encoder& out, const MurvaneRegisteredLabelKeyOperation& label) {
  if (const auto* member = std::get_if<MurvaneKeyOperation>(&label)) {
    write_tag(out, "assign");
    write_member(out, key_operation_table(), *member);
  } else {
    write_tag(out, "txt");
    out.write_str(std::get<std::string>(label));
  }
}

void put_label(Encoder& out, const MurvaneRegisteredLabelWithPrivateAlgorithm& label) {
  // The alternative held decides the tag, not the number's meaning. An integer -7 is written as
  // "priv" with -7 and is not turned into the registered ES256, so the reader gives back the same
  // alternative.
  if (const auto* number = std::get_if<std::int64_t>(&label)) {
    write_tag(out, "priv");
    out.write_int(*number);
  } else if (const auto* member = std::get_if<MurvaneAlgorithm>(&label)) {
    write_tag(out, "assign");
    write_member(out, algorithm_table(), *member);
  } else {
    write_tag(out, "txt");
    out.write_str(std::get<std::string>(label));
  }
}

void put_value(Encoder& out, const MurvaneValue& value);

// Joins several lambdas into one callable, as std::visit needs. Overload resolution prefers the
// exact type, so a bool reaches the bool lambda and not the one for double.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// Writes one value and calls itself for the parts of tags, arrays and maps, so stack use grows
// with the nesting depth of the value.
void put_value(Encoder& out, const MurvaneValue& value) {
  std::visit(Overload{
                 [&](const MurvaneInteger& v) {
                   write_tag(out, "int");
                   // The content is itself a record with the one field "inner", which
                   // kIntegerShape describes on the reading side.
                   out.write_map_header(1);
                   out.write_str("inner");
                   out.write_byte_array(v.inner);
                 },
                 [&](const base::SecretBytes& v) {
                   write_tag(out, "bytes");
                   out.write_byte_array(v);
                 },
                 [&](double v) {
                   write_tag(out, "float");
                   out.write_f64(v);
                 },
                 [&](const std::string& v) {
                   write_tag(out, "txt");
                   out.write_str(v);
                 },
                 [&](bool v) {
                   write_tag(out, "bool");
                   out.write_bool(v);
                 },
                 [&](const MurvaneNull&) {
                   // The one member without content: write_tag would announce a second entry, so
                   // the map of one is written by hand. The result is 81, "t", "null".
                   out.write_map_header(1);
                   out.write_str("t");
                   out.write_str("null");
                 },
                 [&](const MurvaneTag& v) {
                   write_tag(out, "tag");
                   // Number and value share one array because a union has room for a single
                   // content value. The pointer in v.value is dereferenced unchecked, so a tag has
                   // to own a value before it is written.
                   out.write_array_header(2);
                   out.write_uint(v.number);
                   put_value(out, *v.value);
                 },
                 [&](const MurvaneArray& v) {
                   write_tag(out, "array");
                   out.write_array_header(v.size());
                   for (const auto& item : v) put_value(out, item);
                 },
                 [&](const MurvaneMap& v) {
                   write_tag(out, "map");
                   // Stored as an array of pairs and not as a MessagePack map. Entries go out in
                   // the order in which the container is walked, and a key may be any kind of
                   // value. One entry gives an array of 1 that holds an array of 2.
                   out.write_array_header(v.size());
                   for (const auto& [key, item] : v) {
                     out.write_array_header(2);
                     put_value(out, key);
                     put_value(out, item);
                   }
                 },
             },
             static_cast<const MurvaneValue::variant&>(value));
}

// Absent and empty stay apart: no value is written as nil, an empty one as a byte array of length
// zero.
void put_optional_bytes(Encoder& out, const auto& bytes) {
  if (bytes) {
    out.write_byte_array(*bytes);
  } else {
    out.write_nil();
  }
}

void put_optional_text(Encoder& out, const std::optional<std::string>& text) {
  if (text) {
    out.write_str(*text);
  } else {
    out.write_nil();
  }
}

void put_extensions(Encoder& out, const MurvaneKeltoCredentialExtensions& ext) {
  out.write_str("ext");
  out.write_map_header(1);
  out.write_str("hmac_secret");
  if (!ext.hmac_secret) {
    out.write_nil();
    return;
  }
  out.write_map_header(2);
  out.write_str("cred_with_uv");
  out.write_byte_array(ext.hmac_secret->cred_with_uv);
  out.write_str("cred_without_uv");
  put_optional_bytes(out, ext.hmac_secret->cred_without_uv);
}

void put_key(Encoder& out, const MurvaneKey& key) {
  // The count has to equal the number of keys written below. An absent algorithm is written as nil
  // and not left out, so the count stays at 6.
  out.write_map_header(6);
  out.write_str("kty");
  put_label(out, key.key_type);
  out.write_str("kid");
  out.write_byte_array(key.key_id);
  out.write_str("alg");
  if (key.algorithm) {
    put_label(out, *key.algorithm);
  } else {
    out.write_nil();
  }
  out.write_str("kops");
  // The header takes the count first, and the loop then writes one label per counted element.
  out.write_array_header(key.key_operations.size());
  for (const auto& op : key.key_operations) put_label(out, op);
  out.write_str("biv");
  out.write_byte_array(key.base_iv);
  out.write_str("par");
  out.write_array_header(key.params.size());
  for (const auto& [label, value] : key.params) {
    // As with map values, a parameter is an array of label and value, which keeps labels of both
    // kinds, number and text, in the same list.
    out.write_array_header(2);
    put_label(out, label);
    put_value(out, value);
  }
}

void put_passkey(Encoder& out, const MurvanePassKey& p) {
  // Absent optional fields are written as nil, so the count is fixed at 8 whatever the passkey
  // holds.
  out.write_map_header(8);
  out.write_str("key");
  put_key(out, p.key);
  out.write_str("cid");
  out.write_byte_array(p.credential_id);
  out.write_str("rid");
  out.write_str(p.rp_id);
  out.write_str("uhd");
  put_optional_bytes(out, p.user_handle);
  out.write_str("cnt");
  // Tests whether a counter exists, not its value, so a counter of 0 is written as 0 and a missing
  // one as nil.
  if (p.counter) {
    out.write_uint(*p.counter);
  } else {
    out.write_nil();
  }
  put_extensions(out, p.extensions);
  out.write_str("udn");
  put_optional_text(out, p.user_display_name);
  out.write_str("un");
  put_optional_text(out, p.user_name);
}

// Runs a writer, turning a buffer that cannot grow into InvalidValueWrite.
template <class F>
EncodeResult encoding(F&& write) {
  // The put_ functions return nothing and report failure by throwing, which becomes a result here.
  // A throw can come midway, so after an error the encoder may have received part of a record and
  // its output must not be used as a whole one. Exceptions of other types pass through.
  try {
    write();
    return {};
  } catch (const UnnamedMember& e) {
    // Carries the text made in write_member. An algorithm cast from -20 gives "no MurvaneAlgorithm
    // member has the number -20".
    return std::unexpected(msgpack::EncodeError{msgpack::encode_error::InvalidDataModel{e.what()}});
  } catch (const std::bad_alloc&) {
    return std::unexpected(msgpack::EncodeError{msgpack::encode_error::InvalidValueWrite{}});
  } catch (const std::length_error&) {
    // Standard containers throw length_error when asked to grow past their maximum size, so it is
    // reported like a failed allocation.
    return std::unexpected(msgpack::EncodeError{msgpack::encode_error::InvalidValueWrite{}});
  }
}

// ---- Reading ----

constexpr std::array<std::string_view, 2> kIntTxt = {"int", "txt"};
constexpr std::array<std::string_view, 2> kAssignTxt = {"assign", "txt"};
constexpr std::array<std::string_view, 3> kPrivAssignTxt = {"priv", "assign", "txt"};
// The positions are the case numbers in get_value_content: "int" is 0, "null" is 5, "map" is 8.
// The same positions are accepted as tag indexes in stored data, so a new member belongs at the
// end.
constexpr std::array<std::string_view, 9> kValueMembers = {"int",  "bytes", "float", "txt", "bool",
                                                           "null", "tag",   "array", "map"};

// The texts end up in error messages that the tests compare word for word. The bound in "0 <= i <
// 2" is typed by hand and has to match the length of the tag list.
const msgpack::UnionShape kLabelShape{"adjacently tagged enum MurvaneLabel",
                                      {kIntTxt, "variant index 0 <= i < 2", "adjacently tagged enum MurvaneLabel"}};
const msgpack::UnionShape kKeyTypeLabelShape{
    "adjacently tagged enum MurvaneRegisteredLabelKeyType",
    {kAssignTxt, "variant index 0 <= i < 2", "adjacently tagged enum MurvaneRegisteredLabelKeyType"}};
const msgpack::UnionShape kKeyOperationLabelShape{
    "adjacently tagged enum MurvaneRegisteredLabelKeyOperation",
    {kAssignTxt, "variant index 0 <= i < 2", "adjacently tagged enum MurvaneRegisteredLabelKeyOperation"}};
const msgpack::UnionShape kAlgorithmLabelShape{
    "adjacently tagged enum MurvaneRegisteredLabelWithPrivateAlgorithm",
    {kPrivAssignTxt, "variant index 0 <= i < 3", "adjacently tagged enum MurvaneRegisteredLabelWithPrivateAlgorithm"}};
// unit_member is the position of "null" in kValueMembers, the one tag that may come without
// content.
const msgpack::UnionShape kValueShape{
    "adjacently tagged enum MurvaneValue",
    {kValueMembers, "variant index 0 <= i < 9", "adjacently tagged enum MurvaneValue"},
    /*unit_member=*/5};

template <class Member>
msgpack::NameShape name_shape(const MemberTable<Member>& table, std::string_view index_expected,
                              std::string_view expected) {
  return {table.names, index_expected, expected};
}

// The shape must be built from the same table. The index found through the shape's names is used
// on the table, and by_index is dereferenced without a check, which holds because both have the
// same length.
template <class Member>
bool read_member(Decoder& d, const MemberTable<Member>& table, const msgpack::NameShape& shape, Member& out) {
  std::size_t index = 0;
  if (!msgpack::read_member_name(d, shape, index)) return false;
  out = *table.by_index(index);
  return true;
}

bool get_label(Decoder& d, MurvaneLabel& out) {
  // The callback reads from s, the decoder it is given, and not from d, because content that came
  // before its tag is held and read once the tag is known. The member argument is the position in
  // kIntTxt, so 0 is "int" and the rest is "txt".
  return msgpack::read_union(d, kLabelShape, [&](Decoder& s, std::size_t member) {
    if (member == 0) {
      std::int64_t number = 0;
      if (!msgpack::read_i64(s, number)) return false;
      // Assigned after the read has succeeded, so a refused number does not change out.
      out = number;
      return true;
    }
    std::string text;
    if (!msgpack::read_text(s, text)) return false;
    out = std::move(text);
    return true;
  });
}

// Shared by key types and key operations, whose unions both have "assign" at 0 and "txt" at 1.
// Algorithms have "priv" in front, which shifts the positions, and so they get a reader of their
// own.
template <class Label, class Member>
bool get_registered_label(Decoder& d, const msgpack::UnionShape& shape, const MemberTable<Member>& table,
                          const msgpack::NameShape& names, Label& out) {
  return msgpack::read_union(d, shape, [&](Decoder& s, std::size_t member) {
    if (member == 0) {
      // A placeholder until read_member fills it. Zero is not a key operation, but the value is
      // not used when the read fails.
      Member m{};
      if (!read_member(s, table, names, m)) return false;
      out = m;
      return true;
    }
    std::string text;
    if (!msgpack::read_text(s, text)) return false;
    out = std::move(text);
    return true;
  });
}

bool get_key_type_label(Decoder& d, MurvaneRegisteredLabelKeyType& out) {
  // Built once, on the first call. The 8 in the text has to follow the size of the key type table,
  // as do the 10 and the 70 in the two readers below.
  static const auto names = name_shape(key_type_table(), "variant index 0 <= i < 8", "enum MurvaneKeyType");
  return get_registered_label(d, kKeyTypeLabelShape, key_type_table(), names, out);
}

bool get_key_operation_label(Decoder& d, MurvaneRegisteredLabelKeyOperation& out) {
  static const auto names =
      name_shape(key_operation_table(), "variant index 0 <= i < 10", "enum MurvaneKeyOperation");
  return get_registered_label(d, kKeyOperationLabelShape, key_operation_table(), names, out);
}

bool get_algorithm_label(Decoder& d, MurvaneRegisteredLabelWithPrivateAlgorithm& out) {
  static const auto names = name_shape(algorithm_table(), "variant index 0 <= i < 70", "enum MurvaneAlgorithm");
  return msgpack::read_union(d, kAlgorithmLabelShape, [&](Decoder& s, std::size_t member) {
    switch (member) {
      // No lookup in the algorithm table is made, so "priv" with 5 stays the integer 5 although 5
      // is a registered number.
      case 0: {
        std::int64_t number = 0;
        if (!msgpack::read_i64(s, number)) return false;
        out = number;
        return true;
      }
      case 1: {
        MurvaneAlgorithm m{};
        if (!read_member(s, algorithm_table(), names, m)) return false;
        out = m;
        return true;
      }
      // Position 2, "txt". A tag index of 3 is refused by read_union before this callback runs.
      default: {
        std::string text;
        if (!msgpack::read_text(s, text)) return false;
        out = std::move(text);
        return true;
      }
    }
  });
}

constexpr std::array<std::string_view, 1> kIntegerFields = {"inner"};
const msgpack::RecordShape kIntegerShape{"struct MurvaneInteger", "struct MurvaneInteger with 1 element",
                                         kIntegerFields, 0b1, 1};

// Declared ahead because get_value and get_value_content call each other.
bool get_value(Decoder& d, MurvaneValue& out);

// Reads the content for the tag at position member in kValueMembers. Results are built in locals
// and moved into out at the end, so a failed read does not leave a half-filled alternative there.
bool get_value_content(Decoder& s, std::size_t member, MurvaneValue& out) {
  switch (member) {
    case 0: {
      MurvaneInteger integer;
      if (!msgpack::read_record(s, kIntegerShape,
                                [&](Decoder& f, std::size_t) { return msgpack::read_byte_string(f, integer.inner); })) {
        return false;
      }
      out = std::move(integer);
      return true;
    }
    case 1: {
      base::SecretBytes bytes;
      if (!msgpack::read_byte_string(s, bytes)) return false;
      out = std::move(bytes);
      return true;
    }
    case 2: {
      double number = 0;
      if (!msgpack::read_f64(s, number)) return false;
      out = number;
      return true;
    }
    case 3: {
      std::string text;
      if (!msgpack::read_text(s, text)) return false;
      out = std::move(text);
      return true;
    }
    case 4: {
      bool flag = false;
      if (!msgpack::read_bool(s, flag)) return false;
      out = flag;
      return true;
    }
    case 5: {
      // Runs when "null" does come with content. The content then has to be nil; anything else is
      // a type error.
      Item it;
      if (!s.next(it)) return false;
      if (it.kind != ItemKind::Nil) return msgpack::invalid_type(s, it, "unit variant MurvaneValue::Null");
      out = MurvaneNull{};
      return true;
    }
    case 6: {
      static constexpr std::string_view kExpected = "tuple variant MurvaneValue::Tag";
      static constexpr std::string_view kExpectedElements = "tuple variant MurvaneValue::Tag with 2 elements";
      Item it;
      msgpack::SeqReader seq;
      // The content is an array of exactly two elements, number then value. The steps have to stay
      // in this order: seq_next claims an element before it is read, and seq_end comes after both.
      if (!s.next(it) || !msgpack::open_seq(s, it, kExpected, seq)) return false;
      std::uint64_t number = 0;
      if (!msgpack::seq_next(s, seq)) return msgpack::invalid_length(s, seq.length, kExpectedElements);
      if (!msgpack::read_u64(s, number)) return false;
      // An array of one gets this far: its number has been read, and the missing second element is
      // reported as an invalid length.
      if (!msgpack::seq_next(s, seq)) return msgpack::invalid_length(s, seq.length, kExpectedElements);
      MurvaneValue inner;
      if (!get_value(s, inner)) return false;
      if (!msgpack::seq_end(s, seq)) return false;
      out = MurvaneTag{number, std::move(inner)};
      return true;
    }
    case 7: {
      MurvaneArray items;
      // get_value itself reads the elements, which is how arrays nest in arrays.
      if (!msgpack::read_sequence(s, items, 32768, get_value)) return false;
      out = std::move(items);
      return true;
    }
    default: {
      MurvaneMap entries;
      // Mirrors the writer's array of two: the first element becomes the key and the second the
      // value, both of any kind.
      auto entry = [](Decoder& e, std::pair<MurvaneValue, MurvaneValue>& kv) {
        return msgpack::read_pair(
            e, [&](Decoder& k) { return get_value(k, kv.first); }, [&](Decoder& v) { return get_value(v, kv.second); });
      };
      if (!msgpack::read_sequence(s, entries, 16384, entry)) return false;
      out = std::move(entries);
      return true;
    }
  }
}

// The first line decides the result when "null" has no content. For 81, "t", "null" nothing else
// assigns out, so without it the caller would keep whatever out held before.
bool get_value(Decoder& d, MurvaneValue& out) {
  out = MurvaneNull{};  // "null" may come without content
  return msgpack::read_union(d, kValueShape,
                             [&](Decoder& s, std::size_t member) { return get_value_content(s, member, out); });
}

template <class Bytes>
bool get_optional_bytes(Decoder& d, std::optional<Bytes>& out) {
  // Presence is settled first, and a value is created when there is one to read. A failure in the
  // last step leaves a partly read value in out, which is acceptable because decoding() returns
  // the error and drops the whole object.
  bool present = false;
  if (!msgpack::read_option(d, present)) return false;
  out.reset();
  if (!present) return true;
  out.emplace();
  return msgpack::read_byte_string(d, *out);
}

bool get_optional_text(Decoder& d, std::optional<std::string>& out) {
  bool present = false;
  if (!msgpack::read_option(d, present)) return false;
  out.reset();
  if (!present) return true;
  out.emplace();
  return msgpack::read_text(d, *out);
}

constexpr std::array<std::string_view, 2> kSecretFields = {"cred_with_uv", "cred_without_uv"};
// Read from the lowest bit, the mask 0b01 covers "cred_with_uv" and leaves out "cred_without_uv",
// the field that is read as an option.
const msgpack::RecordShape kSecretShape{"struct MurvaneKeltoStoredHmacSecret",
                                        "struct MurvaneKeltoStoredHmacSecret with 2 elements", kSecretFields, 0b01, 2};
constexpr std::array<std::string_view, 1> kExtensionFields = {"hmac_secret"};
const msgpack::RecordShape kExtensionShape{"struct MurvaneKeltoCredentialExtensions",
                                           "struct MurvaneKeltoCredentialExtensions with 1 element", kExtensionFields,
                                           0, 1};

bool get_extensions(Decoder& d, MurvaneKeltoCredentialExtensions& out) {
  // Clears an older secret, since neither a missing field nor nil assigns hmac_secret below.
  out = {};
  return msgpack::read_record(d, kExtensionShape, [&](Decoder& f, std::size_t) {
    bool present = false;
    if (!msgpack::read_option(f, present)) return false;
    if (!present) return true;
    MurvaneKeltoStoredHmacSecret secret;
    if (!msgpack::read_record(f, kSecretShape, [&](Decoder& g, std::size_t field) {
          // The field number is the position in kSecretFields: 0 is "cred_with_uv", which must be
          // a byte string, and 1 is "cred_without_uv", which may be nil.
          if (field == 0) return msgpack::read_byte_string(g, secret.cred_with_uv);
          return get_optional_bytes(g, secret.cred_without_uv);
        })) {
      return false;
    }
    out.hmac_secret = std::move(secret);
    return true;
  });
}

constexpr std::array<std::string_view, 6> kKeyFields = {"kty", "kid", "alg", "kops", "biv", "par"};
// Read from the lowest bit, 0b111011 has a bit set for each name but the third, "alg", the one
// field that get_key reads as an option. A new field needs its name, its bit and its case in
// get_key.
const msgpack::RecordShape kKeyShape{"struct MurvaneKey", "struct MurvaneKey with 6 elements", kKeyFields, 0b111011,
                                     6};

bool get_key(Decoder& d, MurvaneKey& key) {
  key = {};
  // The case numbers are positions in kKeyFields and not the order in the input, so fields may
  // arrive in another order than put_key writes them.
  return msgpack::read_record(d, kKeyShape, [&](Decoder& f, std::size_t field) {
    switch (field) {
      case 0:
        return get_key_type_label(f, key.key_type);
      case 1:
        return msgpack::read_byte_string(f, key.key_id);
      case 2: {
        bool present = false;
        if (!msgpack::read_option(f, present)) return false;
        key.algorithm.reset();
        if (!present) return true;
        // The label has to exist before get_algorithm_label can fill it through a reference.
        key.algorithm.emplace();
        return get_algorithm_label(f, *key.algorithm);
      }
      case 3:
        return msgpack::read_sequence(f, key.key_operations, SIZE_MAX, get_key_operation_label);
      case 4:
        return msgpack::read_byte_string(f, key.base_iv);
      default: {
        // Reads one parameter, an array of label and value. The label is the plain kind, with
        // "int" or "txt", as put_key writes it.
        auto param = [](Decoder& e, std::pair<MurvaneLabel, MurvaneValue>& kv) {
          return msgpack::read_pair(
              e, [&](Decoder& k) { return get_label(k, kv.first); }, [&](Decoder& v) { return get_value(v, kv.second); });
        };
        return msgpack::read_sequence(f, key.params, SIZE_MAX, param);
      }
    }
  });
}

constexpr std::array<std::string_view, 8> kPassKeyFields = {"key", "cid", "rid", "uhd", "cnt", "ext", "udn", "un"};
// The mask 0b111 covers the first three names, "key", "cid" and "rid". The other fields have an
// empty state to fall back on.
const msgpack::RecordShape kPassKeyShape{"struct MurvanePassKey", "struct MurvanePassKey with 8 elements",
                                         kPassKeyFields, 0b111, 5};

bool get_passkey(Decoder& d, MurvanePassKey& p) {
  // Starts from defaults, so that a field whose callback is not run is left empty and does not
  // keep a value from an earlier use of p.
  p = {};
  return msgpack::read_record(d, kPassKeyShape, [&](Decoder& f, std::size_t field) {
    switch (field) {
      case 0:
        return get_key(f, p.key);
      case 1:
        return msgpack::read_byte_string(f, p.credential_id);
      case 2:
        return msgpack::read_text(f, p.rp_id);
      case 3:
        return get_optional_bytes(f, p.user_handle);
      case 4: {
        bool present = false;
        if (!msgpack::read_option(f, present)) return false;
        p.counter.reset();
        if (!present) return true;
        // Read as 32 bits and stored after success, so a number above 4294967295 does not end up
        // as a shortened counter.
        std::uint32_t counter = 0;
        if (!msgpack::read_u32(f, counter)) return false;
        p.counter = counter;
        return true;
      }
      case 5:
        return get_extensions(f, p.extensions);
      case 6:
        return get_optional_text(f, p.user_display_name);
      default:
        return get_optional_text(f, p.user_name);
    }
  });
}

constexpr std::array<std::string_view, 2> kEnvelopeFields = {"c", "v"};
const msgpack::RecordShape kEnvelopeShape{"struct SerializedPassKey", "struct SerializedPassKey with 2 elements",
                                          kEnvelopeFields, 0b11, 2};

// Field 0 is "c", the payload, and field 1 is "v", the version. The payload is kept as bytes and
// the version is not compared with anything here, so both are left to the caller.
bool get_envelope(Decoder& d, SerializedPassKey& e) {
  return msgpack::read_record(d, kEnvelopeShape, [&](Decoder& f, std::size_t field) {
    if (field == 0) return msgpack::read_byte_string(f, e.payload);
    return msgpack::read_u8(f, e.format_version);
  });
}

// Runs a reader; on failure the partly read value is dropped with the error.
template <class T, class F>
DecodeResult<T> decoding(Decoder& in, F&& read) {
  // The readers signal failure with false and leave the details in the decoder. If no error was
  // recorded there, Uncategorized stands in, so a failure cannot pass for a value. Input left
  // after the value is not looked at here.
  T value{};
  if (!read(in, value)) {
    if (in.error()) return std::unexpected(*in.error());
    return std::unexpected(msgpack::DecodeError{msgpack::decode_error::Uncategorized{"reader stopped"}});
  }
  return value;
}

}  // namespace

// On failure the encoder may hold the start of a record, so the result has to be checked before
// the output is used.
EncodeResult write_passkey_record(Encoder& out, const MurvanePassKey& passkey) {
  return encoding([&] { put_passkey(out, passkey); });
}
DecodeResult<MurvanePassKey> read_passkey_record(Decoder& in) { return decoding<MurvanePassKey>(in, get_passkey); }

EncodeResult write_key_record(Encoder& out, const MurvaneKey& key) {
  return encoding([&] { put_key(out, key); });
}
DecodeResult<MurvaneKey> read_key_record(Decoder& in) { return decoding<MurvaneKey>(in, get_key); }

EncodeResult write_cose_value(Encoder& out, const MurvaneValue& value) {
  return encoding([&] { put_value(out, value); });
}
DecodeResult<MurvaneValue> read_cose_value(Decoder& in) { return decoding<MurvaneValue>(in, get_value); }

EncodeResult write_credential_extensions(Encoder& out, const MurvaneKeltoCredentialExtensions& extensions) {
  return encoding([&] { put_extensions(out, extensions); });
}
DecodeResult<MurvaneKeltoCredentialExtensions> read_credential_extensions(Decoder& in) {
  return decoding<MurvaneKeltoCredentialExtensions>(in, get_extensions);
}

// The overloads differ in the label type, which selects the matching put_label and with it the set
// of tags. A plain number has to be wrapped in the intended label type first: 5 is "int" in a
// MurvaneLabel but "priv" in an algorithm label.
EncodeResult write_label(Encoder& out, const MurvaneLabel& label) {
  return encoding([&] { put_label(out, label); });
}
EncodeResult write_label(Encoder& out, const MurvaneRegisteredLabelKeyType& label) {
  return encoding([&] { put_label(out, label); });
}
EncodeResult write_label(Encoder& out, const MurvaneRegisteredLabelKeyOperation& label) {
  return encoding([&] { put_label(out, label); });
}
EncodeResult write_label(Encoder& out, const MurvaneRegisteredLabelWithPrivateAlgorithm& label) {
  return encoding([&] { put_label(out, label); });
}

// The readers have distinct names because the return type alone cannot select an overload.
DecodeResult<MurvaneLabel> read_label(Decoder& in) { return decoding<MurvaneLabel>(in, get_label); }
DecodeResult<MurvaneRegisteredLabelKeyType> read_key_type_label(Decoder& in) {
  return decoding<MurvaneRegisteredLabelKeyType>(in, get_key_type_label);
}
DecodeResult<MurvaneRegisteredLabelKeyOperation> read_key_operation_label(Decoder& in) {
  return decoding<MurvaneRegisteredLabelKeyOperation>(in, get_key_operation_label);
}
DecodeResult<MurvaneRegisteredLabelWithPrivateAlgorithm> read_algorithm_label(Decoder& in) {
  return decoding<MurvaneRegisteredLabelWithPrivateAlgorithm>(in, get_algorithm_label);
}

// Writes an envelope whose payload already exists as bytes. Names and order match what the head
// and tail functions below write together.
EncodeResult write_envelope(Encoder& out, const SerializedPassKey& envelope) {
  return encoding([&] {
    out.write_map_header(2);
    out.write_str("c");
    out.write_byte_array(envelope.payload);
    out.write_str("v");
    out.write_uint(envelope.format_version);
  });
}
// Starts an envelope whose payload is written straight into the same encoder, with no separate
// buffer. The calls go in this order: head, the payload, then write_envelope_tail on the same
// encoder. The header already announces two entries, so without the tail the map is incomplete.
EncodeResult write_envelope_head(Encoder& out) {
  return encoding([&] {
    out.write_map_header(2);
    out.write_str("c");
    out.begin_byte_array_of_output();
  });
}

EncodeResult write_envelope_tail(Encoder& out, std::uint8_t format_version) {
  return encoding([&] {
    // Has to come before "v" is written, as otherwise the key and the version would be counted as
    // part of the payload.
    out.end_byte_array_of_output();
    out.write_str("v");
    out.write_uint(format_version);
  });
}

DecodeResult<SerializedPassKey> read_envelope(Decoder& in) { return decoding<SerializedPassKey>(in, get_envelope); }

}  // namespace passkey::murvanepasskey
