#pragma once

// MessagePack writers and readers of the stored records, one per record, label and value
// type. The stored-passkey entry points (stored_passkey.h) are built on them; callers outside
// this module use those instead.
//
// Writers append to an encoder that writes records as maps keyed by field name and byte
// strings as arrays of integers. Readers read one value at the decoder's position and accept
// every form the stored format allows (map or array records, bin byte strings, ...).

#include <expected>

#include "common/msgpack/decoder.h"
#include "common/msgpack/encoder.h"
#include "common/msgpack/errors.h"
#include "common/passkey/murvanepasskey/records.h"

namespace passkey::murvanepasskey {

template <class T>
using DecodeResult = std::expected<T, msgpack::DecodeError>;
using EncodeResult = std::expected<void, msgpack::EncodeError>;

EncodeResult write_passkey_record(msgpack::Encoder& out, const MurvanePassKey& passkey);
DecodeResult<MurvanePassKey> read_passkey_record(msgpack::Decoder& in);

EncodeResult write_key_record(msgpack::Encoder& out, const MurvaneKey& key);
DecodeResult<MurvaneKey> read_key_record(msgpack::Decoder& in);

EncodeResult write_cose_value(msgpack::Encoder& out, const MurvaneValue& value);
DecodeResult<MurvaneValue> read_cose_value(msgpack::Decoder& in);

// Writes the key "ext" and then the extensions record.
EncodeResult write_credential_extensions(msgpack::Encoder& out, const MurvaneKeltoCredentialExtensions& extensions);
// Reads the extensions record (the value of "ext").
DecodeResult<MurvaneKeltoCredentialExtensions> read_credential_extensions(msgpack::Decoder& in);

EncodeResult write_label(msgpack::Encoder& out, const MurvaneLabel& label);
EncodeResult write_label(msgpack::Encoder& out, const MurvaneRegisteredLabelKeyType& label);
EncodeResult write_label(msgpack::Encoder& out, const MurvaneRegisteredLabelKeyOperation& label);
EncodeResult write_label(msgpack::Encoder& out, const MurvaneRegisteredLabelWithPrivateAlgorithm& label);

DecodeResult<MurvaneLabel> read_label(msgpack::Decoder& in);
DecodeResult<MurvaneRegisteredLabelKeyType> read_key_type_label(msgpack::Decoder& in);
DecodeResult<MurvaneRegisteredLabelKeyOperation> read_key_operation_label(msgpack::Decoder& in);
DecodeResult<MurvaneRegisteredLabelWithPrivateAlgorithm> read_algorithm_label(msgpack::Decoder& in);

// The envelope of a stored passkey: the payload bytes and their format version.
struct SerializedPassKey {
  base::SecretBytes payload;       // "c"
  std::uint8_t format_version = 1;  // "v"
  friend bool operator==(const SerializedPassKey&, const SerializedPassKey&) = default;
};

EncodeResult write_envelope(msgpack::Encoder& out, const SerializedPassKey& envelope);
// The envelope around a payload written in place between the two calls: the head opens the
// map and the "c" array, the tail closes the array and writes "v". The bytes are those of
// write_envelope with the same payload.
EncodeResult write_envelope_head(msgpack::Encoder& out);
EncodeResult write_envelope_tail(msgpack::Encoder& out, std::uint8_t format_version);
DecodeResult<SerializedPassKey> read_envelope(msgpack::Decoder& in);

}  // namespace passkey::murvanepasskey
