#pragma once

// Offered object CxfSerialization: vaults and items to a payload of the FIDO Credential Exchange
// Format, for the host application to hand to another credential manager, and such payloads
// back into vaults and items. Stateless; any number of calls may run at once.
//
// Neither direction stops on a bad item: what cannot be carried becomes a CxfWarning with the
// item's title (common/cxf/export.h and import.h have the rules). The export fails with
// SerializationError when the payload cannot be written (a text that is not UTF-8); the import
// with DeserializationError when the payload cannot be read. Both fail with the internal error
// for an unexpected fault, the export also for an enumeration value outside its cases.

#include <string_view>

#include "common/base/error.h"
#include "common/cxf/records.h"

namespace mobile {

class CxfSerialization {
 public:
  template <class T>
  using Result = base::ApiResult<T, cxf::CxfError>;

  // The payload of every vault and item of `input`, with no restriction, and the warnings.
  Result<cxf::CxfExportResult> export_cxf(const cxf::CxfExportInput& input) const;

  // The vaults and items of a CXF payload, and the warnings.
  Result<cxf::CxfImportResult> import_cxf(std::string_view payload) const;
};

}  // namespace mobile
