#pragma once

// CxpImportHandler: the importer side of the Credential Exchange Protocol. It writes an export
// request with a fresh X25519 key, keeps that key, and imports the one answer to it.
//
// Trust: the protocol's HPKE base mode authenticates no sender. Anyone who holds the request
// text can answer it, and the answer's "exporter" name is only what that side wrote (it is read
// and not used). A successful import proves that the answer was sealed for this request, not
// who sent it: treat the vaults and items it returns as untrusted input (docs/cxp.md).
//
// One pending exchange at a time, under a mutex: a new request replaces the pending one (its
// key wiped), and processing a response always ends the pending exchange, whatever the
// outcome. Both operations may be called from any thread. Releasing the object wipes a pending
// private key.

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "common/base/error.h"
#include "common/cxf/cxp.h"

namespace mobile {

using cxp::CxpError;
using cxp::CxpExportRequest;

template <class T>
using CxpResult = base::ApiResult<T, CxpError>;

class CxpImportHandler {
 public:
  CxpImportHandler() = default;
  CxpImportHandler(const CxpImportHandler&) = delete;
  CxpImportHandler& operator=(const CxpImportHandler&) = delete;

  // The export request message for a new key pair, which becomes the pending exchange (the
  // previous one is dropped). SerializationError when the name is not UTF-8; the pending
  // exchange is then left as it was.
  CxpResult<std::string> create_export_request(const CxpExportRequest& request);

  // Opens and imports the answer to the pending request. InvalidState without one; every other
  // failure (the checks of the protocol, in its order) also ends the pending exchange.
  CxpResult<cxf::CxfImportResult> process_export_response(std::span<const std::uint8_t> encrypted_response);

 private:
  std::mutex mutex_;
  std::optional<cxp::ImporterState> pending_;
};

}  // namespace mobile
