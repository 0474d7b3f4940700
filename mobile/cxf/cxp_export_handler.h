#pragma once

// CxpExportHandler: the exporter side of the Credential Exchange Protocol. It summarises an
// importer's export request for the user and answers it with the items of a CXF export,
// deflated and sealed to the request's key. Stateless; any thread may call it.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/cxf/cxp.h"

namespace mobile {

using cxp::CxpError;
using cxp::CxpExportRequestSummary;
using cxp::CxpExportResponse;

template <class T>
using CxpResult = base::ApiResult<T, CxpError>;

class CxpExportHandler {
 public:
  // Who asks, for which credential types, and which of them this exporter can send. Only the
  // request's form is checked (DeserializationError), not its version, suites or archives.
  CxpResult<CxpExportRequestSummary> parse_export_request(std::string_view request) const;

  // The answer to `request` (taken byte for byte as the HPKE additional authenticated data)
  // with the items of `input`; alias, Wi-Fi and custom items are left out with a warning.
  CxpResult<CxpExportResponse> create_export_response(std::string_view request, const cxf::CxfExportInput& input) const;
};

}  // namespace mobile
