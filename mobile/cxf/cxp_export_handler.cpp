/*
 * Passes the exporter's two operations on to the cxp functions, each inside base::guard. No state
 * is kept between calls, so they may come in any order.
 */
#include "mobile/cxf/cxp_export_handler.h"

#include <utility>

namespace mobile {

CxpResult<CxpExportRequestSummary> CxpExportHandler::parse_export_request(std::string_view request) const {
  return base::guard([&]() -> CxpResult<CxpExportRequestSummary> {
    auto summary = cxp::summarize_export_request(request);
    // The error is wrapped again because CxpResult carries an ApiError, in which CxpError is one
    // alternative.
    if (!summary) return std::unexpected(std::move(summary.error()));
    return std::move(*summary);
  });
}

CxpResult<CxpExportResponse> CxpExportHandler::create_export_response(std::string_view request,
                                                                      const cxf::CxfExportInput& input) const {
  return base::guard([&]() -> CxpResult<CxpExportResponse> {
    auto response = cxp::create_export_response(request, input);
    if (!response) return std::unexpected(std::move(response.error()));
    return std::move(*response);
  });
}

}  // namespace mobile
