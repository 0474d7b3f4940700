#include "common/cxf/credentials/identity.h"

#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace cxf::exporting {
namespace {

using K = CxfCredentialKind;
using models::CustomSection;
using models::IdentityItem;

constexpr std::string_view kPersonName = "Person Name";
constexpr std::string_view kDriversLicense = "Driver's License";
constexpr std::string_view kPassport = "Passport";
constexpr std::string_view kIdentityDocument = "Identity Document";

const CustomSection* find_section(const IdentityItem& identity, std::string_view name) {
  for (const CustomSection& section : identity.extraSections) {
    if (section.sectionName == name) return &section;
  }
  return nullptr;
}

bool reserved(std::string_view name) {
  return name == kPersonName || name == kDriversLicense || name == kPassport || name == kIdentityDocument;
}

// The text of the first field named `name` in `section`: the value of a text, hidden or
// one-time-code field, the decimal seconds of a timestamp; empty when there is none.
std::string section_text(const CustomSection* section, std::string_view name) {
  if (section == nullptr) return {};
  for (const models::ItemExtraField& field : section->sectionFields) {
    if (field.name != name) continue;
    return std::visit(
        [](const auto& content) -> std::string {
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

void identity_credentials(const IdentityItem& identity, const Allowed& allowed, ItemWarnings& warnings,
                          std::vector<Credential>& out) {
  const CustomSection* person_section = find_section(identity, kPersonName);
  const CustomSection* licence_section = find_section(identity, kDriversLicense);
  const CustomSection* passport_section = find_section(identity, kPassport);
  const CustomSection* document_section = find_section(identity, kIdentityDocument);
  const bool licence = !identity.licenseNumber.empty() || licence_section != nullptr;
  const bool passport = !identity.passportNumber.empty() || passport_section != nullptr;
  const auto keep = [&](K kind, Credential credential) {
    if (allowed(kind)) out.push_back(std::move(credential));
  };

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

  if (!identity.socialSecurityNumber.empty() || !identity.gender.empty() || document_section != nullptr ||
      (!licence && !passport)) {
    const CustomSection* s = document_section;
    const bool personal = !licence && !passport;
    IdentityDocumentCredential c;
    c.issuingCountry = plain_field(FieldType::CountryCode, section_text(s, "issuing_country"));
    c.documentNumber = text(section_text(s, "document_number"));
    c.identificationNumber = text(identity.socialSecurityNumber);
    c.nationality = text(section_text(s, "nationality"));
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

  if (!allowed.identity()) return;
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
  if (!rest.fields.empty()) out.push_back(std::move(rest));
  for (const CustomSection& section : identity.extraSections) {
    if (!reserved(section.sectionName)) out.push_back(boxed_credential(section));
  }
}

}  // namespace cxf::exporting
