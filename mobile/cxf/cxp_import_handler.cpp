/*
 * Keeps at most one exchange pending between making a request and reading its answer. Creating a
 * request stores the importer's state, and processing a response moves it out and consumes it. The
 * mutex covers only the swap of that slot, not the work in cxp.
 */
#include "mobile/cxf/cxp_import_handler.h"

#include <utility>

namespace mobile {

CxpResult<std::string> CxpImportHandler::create_export_request(const CxpExportRequest& request) {
  return base::guard([&]() -> CxpResult<std::string> {
    auto made = cxp::create_export_request(request);
    if (!made) return std::unexpected(std::move(made.error()));
    std::optional<cxp::ImporterState> replaced;  // wiped outside the lock
    {
      const std::lock_guard lock(mutex_);
      // Reached only once the request was made, so a failure leaves the earlier exchange pending.
      replaced = std::exchange(pending_, std::move(made->first));
    }
    return std::move(made->second);
  });
}

CxpResult<cxf::CxfImportResult> CxpImportHandler::process_export_response(
    std::span<const std::uint8_t> encrypted_response) {
  return base::guard([&]() -> CxpResult<cxf::CxfImportResult> {
    std::optional<cxp::ImporterState> state;
    {
      const std::lock_guard lock(mutex_);
      // Taking and clearing are one locked step, so two callers cannot share a state. No later
      // failure puts it back.
      state = std::exchange(pending_, std::nullopt);
    }
    if (!state) {
      return std::unexpected(CxpError{CxpError::InvalidState,
                                      "create_export_request must be called before process_export_response"});
    }
    auto imported = cxp::process_export_response(std::move(*state), encrypted_response);
    if (!imported) return std::unexpected(std::move(imported.error()));
    return std::move(*imported);
  });
}

}  // namespace mobile
