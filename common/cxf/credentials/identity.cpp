/*
 * Converts an identity item into a list of CXF credentials and back. Export spreads the item's
 * members over typed credentials, fills their remaining members from four specially named extra
 * sections, and sends what is left as custom fields or boxed sections. Import visits the
 * credentials in order, writes the item's members and gathers the values without a member into
 * sections of those same names. The two halves therefore share section names, field names and
 * custom-field labels, which must be changed together.
 */
#include "common/cxf/credentials/identity.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "common/cxf/import.h"

namespace cxf::exporting {
namespace {

using K = CxfCredentialKind;
using models::CustomSection;
using models::IdentityItem;

// These four names are spelled out again in IdentityConversion::run. If the two spellings differ,
// an imported section is no longer found on export and goes out as an ordinary custom section.
constexpr std::string_view kPersonName = "Person Name";
constexpr std::string_view kDriversLicense = "Driver's License";
constexpr std::string_view kPassport = "Passport";
constexpr std::string_view kIdentityDocument = "Identity Document";

// Returns the first section of that name, or null. The pointer refers into the item's own vector,
// so it holds only while extraSections is left unchanged.
const CustomSection* find_section(const IdentityItem& identity, std::string_view name) {
  for (const CustomSection& section : identity.extraSections) {
    if (section.sectionName == name) return &section;
  }
  return nullptr;
}

// Tells the sections whose fields feed typed credentials from those that are exported whole.
bool reserved(std::string_view name) {
  return name == kPersonName || name == kDriversLicense || name == kPassport || name == kIdentityDocument;
}

// The text of the first field named `name` in `section`: the value of a text, hidden or
// one-time-code field, the decimal seconds of a timestamp; empty when there is none.
std::string section_text(const CustomSection* section, std::string_view name) {
  // A missing section reads as empty text, so the credential blocks below can ask for its fields
  // without checking for null.
  if (section == nullptr) return {};
  for (const models::ItemExtraField& field : section->sectionFields) {
    if (field.name != name) continue;
    return std::visit(
        [](const auto& content) -> std::string {
          // The branch must be decided at compile time, because a numeric value does not convert
          // to std::string. A new kind of field content needs its own branch here unless its
          // `value` converts to one.
          if constexpr (std::is_same_v<std::decay_t<decltype(content)>, models::ExtraFieldTimestamp>) {
            return std::to_string(content.value);
          } else {
            return content.value;
          }
        },
        field.content);
  }
  return {};
}

Field text(std::string_view value) { return plain_field(FieldType::String, value); }

}  // namespace

// Appends up to five typed credentials, then the loose custom fields, then the remaining sections.
// The full name and birth date go into exactly one of the licence, passport and identity document
// blocks, picked in that order of preference.
void identity_credentials(const IdentityItem& identity, const Allowed& allowed, ItemWarnings& warnings,
                          std::vector<Credential>& out) {
  const CustomSection* person_section = find_section(identity, kPersonName);
  const CustomSection* licence_section = find_section(identity, kDriversLicense);
  const CustomSection* passport_section = find_section(identity, kPassport);
  const CustomSection* document_section = find_section(identity, kIdentityDocument);
  // Both flags are settled before any credential is built, since the later blocks use them to
  // decide who carries the personal members. A section alone is enough: a licence with an issue
  // date but no number still counts.
  const bool licence = !identity.licenseNumber.empty() || licence_section != nullptr;
  const bool passport = !identity.passportNumber.empty() || passport_section != nullptr;
  // The filter is applied after a credential has been built, so a block runs in full even for a
  // kind that is not wanted.
  const auto keep = [&](K kind, Credential credential) {
    if (allowed(kind)) out.push_back(std::move(credential));
  };

  // The full name neither triggers this block nor appears in it: it travels with the licence,
  // passport or identity document instead.
  if (!identity.firstName.empty() || !identity.middleName.empty() || !identity.lastName.empty() ||
      person_section != nullptr) {
    const CustomSection* s = person_section;
    PersonNameCredential c;
    c.title = text(section_text(s, "title"));
    c.given = text(identity.firstName);
    c.givenInformal = text(section_text(s, "given_informal"));
    c.given2 = text(identity.middleName);
    c.surnamePrefix = text(section_text(s, "surname_prefix"));
    c.surname = text(identity.lastName);
    c.surname2 = text(section_text(s, "surname2"));
    c.credentials = text(section_text(s, "credentials"));
    c.generation = text(section_text(s, "generation"));
    keep(K::personName, std::move(c));
  }

  // Any one of the six members is enough for an address; the others are then passed on as they
  // are, empty or not.
  if (!identity.streetAddress.empty() || !identity.zipOrPostalCode.empty() || !identity.city.empty() ||
      !identity.stateOrProvince.empty() || !identity.countryOrRegion.empty() || !identity.phoneNumber.empty()) {
    AddressCredential c;
    c.streetAddress = text(identity.streetAddress);
    c.postalCode = text(identity.zipOrPostalCode);
    c.city = text(identity.city);
    c.territory = plain_field(FieldType::SubdivisionCode, identity.stateOrProvince);
    c.country = plain_field(FieldType::CountryCode, identity.countryOrRegion);
    c.tel = text(identity.phoneNumber);
    keep(K::address, std::move(c));
  }

  if (licence) {
    const CustomSection* s = licence_section;
    DriversLicenseCredential c;
    c.fullName = text(identity.fullName);
    c.birthDate = calendar_date(identity.birthdate, warnings);
    c.issueDate = calendar_date(section_text(s, "issue_date"), warnings);
    c.expiryDate = calendar_date(section_text(s, "expiry_date"), warnings);
    c.issuingAuthority = text(section_text(s, "issuing_authority"));
    c.territory = plain_field(FieldType::SubdivisionCode, section_text(s, "territory"));
    c.country = plain_field(FieldType::CountryCode, section_text(s, "country"));
    c.licenseNumber = text(identity.licenseNumber);
    c.licenseClass = text(section_text(s, "license_class"));
    keep(K::driversLicense, std::move(c));
  }

  // The licence takes the personal members first, then the passport.
  const bool passport_personal = passport && !licence;
  // Example: an item with a licence number, a passport number and a gender gives a licence with
  // the full name and birth date, a passport with neither, and an identity document that carries
  // the gender.
  if (passport) {
    const CustomSection* s = passport_section;
    PassportCredential c;
    c.issuingCountry = plain_field(FieldType::CountryCode, section_text(s, "issuing_country"));
    c.passportType = text(section_text(s, "passport_type"));
    c.passportNumber = text(identity.passportNumber);
    c.nationalIdentificationNumber = text(section_text(s, "national_identification_number"));
    c.nationality = text(section_text(s, "nationality"));
    if (passport_personal) {
      c.fullName = text(identity.fullName);
      c.birthDate = calendar_date(identity.birthdate, warnings);
    }
    c.birthPlace = text(section_text(s, "birth_place"));
    if (passport_personal) c.sex = text(identity.gender);
    c.issueDate = calendar_date(section_text(s, "issue_date"), warnings);
    c.expiryDate = calendar_date(section_text(s, "expiry_date"), warnings);
    c.issuingAuthority = text(section_text(s, "issuing_authority"));
    keep(K::passport, std::move(c));
  }

  // The last condition guarantees a carrier for the full name and birth date: with neither licence
  // nor passport, this credential is built even if its own members are empty.
  if (!identity.socialSecurityNumber.empty() || !identity.gender.empty() || document_section != nullptr ||
      (!licence && !passport)) {
    const CustomSection* s = document_section;
    const bool personal = !licence && !passport;
    IdentityDocumentCredential c;
    c.issuingCountry = plain_field(FieldType::CountryCode, section_text(s, "issuing_country"));
    c.documentNumber = text(section_text(s, "document_number"));
    c.identificationNumber = text(identity.socialSecurityNumber);
    c.nationality = text(section_text(s, "nationality"));
    // `personal` is the exact complement of the two earlier cases, so the birth date is converted
    // only once per item.
    if (personal) {
      c.fullName = text(identity.fullName);
      c.birthDate = calendar_date(identity.birthdate, warnings);
    }
    c.birthPlace = text(section_text(s, "birth_place"));
    // The gender goes here whenever the passport did not take it: a licence has no member for it.
    if (!passport_personal) c.sex = text(identity.gender);
    c.issueDate = calendar_date(section_text(s, "issue_date"), warnings);
    c.expiryDate = calendar_date(section_text(s, "expiry_date"), warnings);
    c.issuingAuthority = text(section_text(s, "issuing_authority"));
    keep(K::identityDocument, std::move(c));
  }

  // From here on the output is custom fields, which have no kind of their own to test with `keep`,
  // so one check covers them all.
  if (!allowed.identity()) return;
  // The labels must match the table in known_field. A label missing there would come back as a
  // loose custom field and not in its member. Pointers are stored so that the texts are not copied
  // into the table.
  const std::pair<std::string_view, const std::string*> labelled[] = {
      {"email", &identity.email},
      {"organization", &identity.organization},
      {"floor", &identity.floor},
      {"county", &identity.county},
      {"website", &identity.website},
      {"x_handle", &identity.xHandle},
      {"second_phone_number", &identity.secondPhoneNumber},
      {"linkedin", &identity.linkedin},
      {"reddit", &identity.reddit},
      {"facebook", &identity.facebook},
      {"yahoo", &identity.yahoo},
      {"instagram", &identity.instagram},
      {"company", &identity.company},
      {"job_title", &identity.jobTitle},
      {"personal_website", &identity.personalWebsite},
      {"work_phone_number", &identity.workPhoneNumber},
      {"work_email", &identity.workEmail},
  };
  CustomFieldsCredential rest;
  for (const auto& [label, value] : labelled) labelled_field(rest.fields, label, *value);
  custom_fields(identity.extraPersonalDetails, rest.fields);
  custom_fields(identity.extraAddressDetails, rest.fields);
  custom_fields(identity.extraContactDetails, rest.fields);
  custom_fields(identity.extraWorkDetails, rest.fields);
  // `rest` is given no label, which is how the importer tells these loose fields from a named
  // section.
  if (!rest.fields.empty()) out.push_back(std::move(rest));
  for (const CustomSection& section : identity.extraSections) {
    // Reserved sections were already read field by field above, and boxing them too would export
    // their values twice. The "Custom Fields" section that import creates is not reserved, so it
    // is boxed like one the user named.
    if (!reserved(section.sectionName)) out.push_back(boxed_credential(section));
  }
}

}  // namespace cxf::exporting

namespace cxf::importing {
namespace {

using models::ItemExtraField;

// The 17 texts that travel as labelled custom fields.
std::string* known_field(models::IdentityItem& identity, std::string_view label) {
  // Pointers to members keep the table independent of any one item; it is applied to `identity`
  // only once a label matches.
  const std::pair<std::string_view, std::string models::IdentityItem::*> kKnown[] = {
      {"email", &models::IdentityItem::email},
      {"organization", &models::IdentityItem::organization},
      {"floor", &models::IdentityItem::floor},
      {"county", &models::IdentityItem::county},
      {"website", &models::IdentityItem::website},
      {"x_handle", &models::IdentityItem::xHandle},
      {"second_phone_number", &models::IdentityItem::secondPhoneNumber},
      {"linkedin", &models::IdentityItem::linkedin},
      {"reddit", &models::IdentityItem::reddit},
      {"facebook", &models::IdentityItem::facebook},
      {"yahoo", &models::IdentityItem::yahoo},
      {"instagram", &models::IdentityItem::instagram},
      {"company", &models::IdentityItem::company},
      {"job_title", &models::IdentityItem::jobTitle},
      {"personal_website", &models::IdentityItem::personalWebsite},
      {"work_phone_number", &models::IdentityItem::workPhoneNumber},
      {"work_email", &models::IdentityItem::workEmail},
  };
  // The match is exact and case-sensitive. The result points into the caller's item, so the caller
  // writes the member through it; null means that the label is not a known one.
  for (const auto& [name, member] : kKnown) {
    if (name == label) return &(identity.*member);
  }
  return nullptr;
}

// Converts one item and is then spent, because run() moves the result out. The take() overloads
// write members straight into out_ and park everything without a member in one list per future
// section.
class IdentityConversion {
 public:
  explicit IdentityConversion(ItemWarnings& warnings) : warnings_(warnings) {}

  // The order of the credentials matters. Members set through fill() or fill_date() keep the first
  // non-empty value, while those assigned directly take the value of the last credential that sets
  // them.
  models::IdentityItem run(const std::vector<Credential>& credentials) {
    for (const Credential& credential : credentials) {
      // Overload resolution picks the take() for the credential's type and prefers an exact one
      // over the template.
      std::visit([this](const auto& c) { take(c); }, credential);
    }
    const std::pair<const char*, std::vector<ItemExtraField>*> lists[] = {{"Person Name", &person_},
                                                                          {"Driver's License", &licence_},
                                                                          {"Passport", &passport_},
                                                                          {"Identity Document", &document_},
                                                                          {"Custom Fields", &custom_}};
    for (const auto& [name, list] : lists) {
      // Empty lists must not become sections: the exporter takes the mere presence of a "Passport"
      // section as a passport. Sections made from labelled custom fields were added during the
      // loop above, so they come before these.
      if (!list->empty()) out_.extraSections.push_back({name, std::move(*list)});
    }
    // out_ is a member, not a local, so without the explicit move it would be copied.
    return std::move(out_);
  }

 private:
  // Adds nothing when section_text_field yields no field. The names passed in are the ones
  // section_text looks up on export.
  static void add(std::vector<ItemExtraField>& list, std::string_view name, std::string value) {
    if (auto field = section_text_field(name, std::move(value))) list.push_back(std::move(*field));
  }
  // An empty value leaves the target empty, so a later credential can still supply it.
  static void fill(std::string& target, std::string value) {
    if (target.empty()) target = std::move(value);
  }
  // The date text is made only where it is taken: its warning names a value that goes in.
  void fill_date(std::string& target, const Field& field, std::string_view member) {
    if (target.empty()) target = date_text(field, member, warnings_);
  }
  std::string date(const Field& field, std::string_view member) { return date_text(field, member, warnings_); }

  // The members are assigned, not filled, so a second address replaces the first as a whole and
  // the two are never mixed.
  void take(const AddressCredential& c) {
    out_.streetAddress = editable_field_text(c.streetAddress);
    out_.zipOrPostalCode = editable_field_text(c.postalCode);
    out_.city = editable_field_text(c.city);
    out_.stateOrProvince = editable_field_text(c.territory);
    out_.countryOrRegion = editable_field_text(c.country);
    out_.phoneNumber = editable_field_text(c.tel);
  }

  void take(const PersonNameCredential& c) {
    out_.firstName = editable_field_text(c.given);
    out_.middleName = editable_field_text(c.given2);
    out_.lastName = editable_field_text(c.surname);
    // Runs after the three assignments above because it reads their results. Empty parts are
    // skipped without leaving a double space: "Ann", no middle name and "Lee" give "Ann Lee". A
    // full name taken from an earlier credential is kept.
    if (out_.fullName.empty()) {
      std::string joined;
      for (const std::string* part : {&out_.firstName, &out_.middleName, &out_.lastName}) {
        if (part->empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += *part;
      }
      out_.fullName = std::move(joined);
    }
    add(person_, "title", editable_field_text(c.title));
    add(person_, "given_informal", editable_field_text(c.givenInformal));
    add(person_, "surname_prefix", editable_field_text(c.surnamePrefix));
    add(person_, "surname2", editable_field_text(c.surname2));
    add(person_, "credentials", editable_field_text(c.credentials));
    add(person_, "generation", editable_field_text(c.generation));
  }

  // Name and birth date may come from several credentials and are only filled in; the licence
  // number has no other source and is assigned.
  void take(const DriversLicenseCredential& c) {
    fill(out_.fullName, editable_field_text(c.fullName));
    fill_date(out_.birthdate, c.birthDate, "birthDate");
    out_.licenseNumber = editable_field_text(c.licenseNumber);
    add(licence_, "issue_date", date(c.issueDate, "issueDate"));
    add(licence_, "expiry_date", date(c.expiryDate, "expiryDate"));
    add(licence_, "issuing_authority", editable_field_text(c.issuingAuthority));
    add(licence_, "territory", editable_field_text(c.territory));
    add(licence_, "country", editable_field_text(c.country));
    add(licence_, "license_class", editable_field_text(c.licenseClass));
  }

  void take(const IdentityDocumentCredential& c) {
    fill(out_.fullName, editable_field_text(c.fullName));
    fill_date(out_.birthdate, c.birthDate, "birthDate");
    fill(out_.gender, editable_field_text(c.sex));
    const std::string document_number = editable_field_text(c.documentNumber);
    // The exporter writes the social security number as the identification number, so it is read
    // back from there, provided that the document has no number of its own.
    if (document_number.empty()) out_.socialSecurityNumber = editable_field_text(c.identificationNumber);
    add(document_, "issuing_country", editable_field_text(c.issuingCountry));
    add(document_, "document_number", document_number);
    add(document_, "nationality", editable_field_text(c.nationality));
    add(document_, "birth_place", editable_field_text(c.birthPlace));
    add(document_, "issue_date", date(c.issueDate, "issueDate"));
    add(document_, "expiry_date", date(c.expiryDate, "expiryDate"));
    add(document_, "issuing_authority", editable_field_text(c.issuingAuthority));
  }

  void take(const PassportCredential& c) {
    fill(out_.fullName, editable_field_text(c.fullName));
    fill_date(out_.birthdate, c.birthDate, "birthDate");
    // Filled, not assigned, because an identity document can bring the gender as well.
    fill(out_.gender, editable_field_text(c.sex));
    out_.passportNumber = editable_field_text(c.passportNumber);
    add(passport_, "issuing_country", editable_field_text(c.issuingCountry));
    add(passport_, "passport_type", editable_field_text(c.passportType));
    add(passport_, "national_identification_number", editable_field_text(c.nationalIdentificationNumber));
    add(passport_, "nationality", editable_field_text(c.nationality));
    add(passport_, "birth_place", editable_field_text(c.birthPlace));
    add(passport_, "issue_date", date(c.issueDate, "issueDate"));
    add(passport_, "expiry_date", date(c.expiryDate, "expiryDate"));
    add(passport_, "issuing_authority", editable_field_text(c.issuingAuthority));
  }

  void take(const CustomFieldsCredential& c) {
    // A label marks a whole named section, which is kept together; its fields are not matched
    // against the known labels.
    if (c.label) {
      out_.extraSections.push_back(convert_custom_fields_section(c, warnings_));
      return;
    }
    for (const EditableField& field : c.fields) {
      // The known members hold plain text, so a field of another type stays a custom field and
      // keeps its type even if its label is a known one.
      if (field.fieldType != FieldType::String) {
        custom_.push_back(convert_custom_field(field, warnings_));
        continue;
      }
      // A missing label becomes an empty one, which matches no known name, so the field is kept as
      // an unnamed custom field.
      const std::string label = field.label.value_or(std::string());
      if (std::string* known = known_field(out_, label)) {
        *known = editable_field_text(field);
      } else {
        custom_.push_back({label, models::ExtraFieldText{editable_field_text(field)}});
      }
    }
  }

  // Lets std::visit compile for the credential types not handled above, which are ignored. A newly
  // added type also lands here silently until it gets its own overload.
  template <class Other>
  void take(const Other&) {}

  // Refers to the caller's object, which must outlive the conversion.
  ItemWarnings& warnings_;
  models::IdentityItem out_;
  std::vector<ItemExtraField> person_, licence_, passport_, document_, custom_;
};

}  // namespace

// Each call uses a fresh converter, so no lists or members carry over from one item to the next.
models::IdentityItem convert_identity(const std::vector<Credential>& credentials, ItemWarnings& warnings) {
  return IdentityConversion(warnings).run(credentials);
}

}  // namespace cxf::importing
