#pragma once

// Offered object CxfSerialization: vaults and items to a payload of the FIDO Credential Exchange
// Format, for the host application to hand to another credential manager. Stateless; any number
// of calls may run at once.
//
// The export never stops on a bad item: what cannot be carried becomes a CxfWarning with the
// item's title (common/cxf/export.h has the rules). It fails with SerializationError when the
// payload cannot be written (a text that is not UTF-8), and with the internal error for an
// enumeration value outside its cases or an unexpected fault.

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
};

}  // namespace mobile
