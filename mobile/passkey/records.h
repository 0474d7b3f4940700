/*
 * Value types for creating a passkey and for authenticating with one. The iOS records spell out
 * typed fields and carry a client data hash, while the Android ones pass the request or response
 * as a single string. Optional members mark what may be left out, and the defaulted equality
 * compares member by member, so an absent value differs from an empty one. No record checks its
 * own content.
 */
#pragma once

// The records that cross the core library's boundary with the passkey manager's operations.
// Plain values: copied whole, nothing in them refers back to the manager.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/passkey/origin/origin.h"

namespace mobile {

using Bytes = std::vector<std::uint8_t>;

// Inputs for evaluating PRF while the passkey is created. Since first is not optional, a second
// value cannot be given alone.
struct CreatePasskeyPrfValues {
  Bytes first;
  std::optional<Bytes> second;
  friend bool operator==(const CreatePasskeyPrfValues&, const CreatePasskeyPrfValues&) = default;
};

// Absent `eval` asks only whether PRF is supported.
struct CreatePasskeyPrfInput {
  std::optional<CreatePasskeyPrfValues> eval;
  friend bool operator==(const CreatePasskeyPrfInput&, const CreatePasskeyPrfInput&) = default;
};

// A default record claims no support. With supported true and both values absent it can answer a
// request that had no eval; the type does not tie second to first, so test each before use.
struct CreatePasskeyPrfOutput {
  bool supported = false;
  std::optional<Bytes> first;
  std::optional<Bytes> second;
  friend bool operator==(const CreatePasskeyPrfOutput&, const CreatePasskeyPrfOutput&) = default;
};

struct CreatePasskeyIosRequest {
  std::string service_identifier;
  std::string rp_id;
  std::string user_name;
  Bytes user_handle;
  Bytes client_data_hash;
  // COSE algorithm identifiers, signed because registered values such as -7 for ES256 are
  // negative.
  std::vector<std::int64_t> supported_algorithms;
  // Three cases: absent asks nothing about PRF, present without eval asks for support only, and
  // present with eval supplies values as well.
  std::optional<CreatePasskeyPrfInput> prf;
  friend bool operator==(const CreatePasskeyIosRequest&, const CreatePasskeyIosRequest&) = default;
};

struct CreatePasskeyIosResponse {
  std::string key_id;
  Bytes passkey;
  std::string domain;
  // Optional here although the request's rp_id is required, so readers must handle its absence.
  std::optional<std::string> rp_id;
  std::string rp_name;
  std::string user_name;
  std::string user_display_name;
  Bytes user_id;
  Bytes credential_id;
  Bytes client_data_hash;
  std::optional<Bytes> user_handle;
  Bytes attestation_object;
  std::optional<CreatePasskeyPrfOutput> prf;
  friend bool operator==(const CreatePasskeyIosResponse&, const CreatePasskeyIosResponse&) = default;
};

// PRF salts in a request, PRF results in a response.
struct AuthenticatePasskeyPrfIosValues {
  Bytes first;
  std::optional<Bytes> second;
  friend bool operator==(const AuthenticatePasskeyPrfIosValues&, const AuthenticatePasskeyPrfIosValues&) = default;
};

struct AuthenticateWithPasskeyIosRequest {
  std::string service_identifier;
  Bytes passkey;
  Bytes client_data_hash;
  // There is no support-only case as in creation: absent means no PRF values, and a present record
  // has at least first.
  std::optional<AuthenticatePasskeyPrfIosValues> prf;
  friend bool operator==(const AuthenticateWithPasskeyIosRequest&, const AuthenticateWithPasskeyIosRequest&) = default;
};

struct AuthenticateWithPasskeyIosResponse {
  Bytes user_handle;
  std::string relying_party;
  Bytes signature;
  Bytes client_data_hash;
  Bytes authenticator_data;
  Bytes credential_id;
  std::optional<AuthenticatePasskeyPrfIosValues> prf;
  friend bool operator==(const AuthenticateWithPasskeyIosResponse&, const AuthenticateWithPasskeyIosResponse&) = default;
};

// Shares its fields from key_id to user_handle with CreatePasskeyIosResponse, but has the response
// string where that one has client_data_hash, attestation_object and prf; a change to a shared
// field usually concerns both.
struct CreatePasskeyResponse {
  std::string response;
  std::string key_id;
  Bytes passkey;
  std::string domain;
  std::optional<std::string> rp_id;
  std::string rp_name;
  std::string user_name;
  std::string user_display_name;
  Bytes user_id;
  Bytes credential_id;
  std::optional<Bytes> user_handle;
  friend bool operator==(const CreatePasskeyResponse&, const CreatePasskeyResponse&) = default;
};

struct CreatePasskeyData {
  std::optional<std::string> rp_id;
  std::string rp_name;
  std::string user_name;
  std::string user_display_name;
  friend bool operator==(const CreatePasskeyData&, const CreatePasskeyData&) = default;
};

struct AuthenticateWithPasskeyAndroidRequest {
  std::string origin;
  std::string request;
  Bytes passkey;
  // An empty vector still counts as a supplied hash; only nullopt means that none was given.
  std::optional<Bytes> client_data_hash;
  friend bool operator==(const AuthenticateWithPasskeyAndroidRequest&,
                         const AuthenticateWithPasskeyAndroidRequest&) = default;
};

// Checked by passkey::check_asset_links before an Android app operation runs.
using AndroidAppOrigin = passkey::AndroidAppOrigin;

// Identifies the caller by its app where the request above uses an origin string, and has no place
// for a client data hash.
struct AuthenticateWithPasskeyAndroidAppRequest {
  AndroidAppOrigin app;
  std::string request;
  Bytes passkey;
  friend bool operator==(const AuthenticateWithPasskeyAndroidAppRequest&,
                         const AuthenticateWithPasskeyAndroidAppRequest&) = default;
};

}  // namespace mobile
