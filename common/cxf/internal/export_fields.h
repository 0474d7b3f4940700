#pragma once

// Internal to the export: the running item's restriction and warnings, and the field
// conversions that every item kind shares.

#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cxf/export.h"
#include "common/cxf/internal/warnings.h"
#include "common/cxf/model.h"
#include "common/cxf/records.h"
#include "types/models/item.h"

namespace cxf::exporting {

// Which credential kinds the running export may write.
class Allowed {
 public:
  explicit Allowed(const Restriction& restriction);
  bool restricted() const { return restricted_; }
  bool operator()(CxfCredentialKind kind) const { return !restricted_ || kinds_.test(static_cast<std::size_t>(kind)); }
  // All five identity kinds (person-name, address, drivers-license, passport, identity-document).
  bool identity() const;

 private:
  bool restricted_ = false;
  std::bitset<15> kinds_;
};

// A field of `type` holding `text`; nothing for an empty text.
Field plain_field(FieldType type, std::string_view text);

// Appends a "string" field labelled `label` holding `value`, when `value` is not empty.
void labelled_field(std::vector<EditableField>& out, std::string_view label, std::string_view value);

// A "date" field of a text that must read as YYYY-MM-DD; nothing for an empty text, and for one
// that does not read (with the warning "Could not export date field ...").
Field calendar_date(std::string_view text, ItemWarnings& warnings);

// One custom field; nothing for a one-time code and for a timestamp outside the exported range.
std::optional<EditableField> custom_field(const models::ItemExtraField& field);

// The custom fields of a list, in order.
void custom_fields(const std::vector<models::ItemExtraField>& fields, std::vector<EditableField>& out);

}  // namespace cxf::exporting
