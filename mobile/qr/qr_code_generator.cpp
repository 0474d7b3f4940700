/*
 * Checks the arguments, then lets the core QR functions build the SVG text, all inside
 * base::guard; a bad argument ends as an internal error that names it, a core failure as the
 * family's own error.
 */
#include "mobile/qr/qr_code_generator.h"

#include "common/url/unicode.h"

namespace mobile {

base::ApiResult<std::string, QrCodeError> QrCodeGenerator::generate_svg_qr_code(std::string_view value) const {
  using R = base::ApiResult<std::string, QrCodeError>;
  return base::guard([&]() -> R {
    // Tested before encoding, so that bad bytes are reported as an argument error and not as a QR
    // failure.
    if (!url::is_valid_utf8(value)) return std::unexpected(base::argument_error("value", "not valid UTF-8"));
    auto svg = qr::svg_qr_code(value);
    if (!svg) return std::unexpected(svg.error());
    return std::move(*svg);
  });
}

base::ApiResult<std::string, WifiQrCodeGeneratorError> WifiQrCodeGenerator::generate_svg_qr_code(
    std::string_view ssid, std::string_view password, WifiSecurity security) const {
  using R = base::ApiResult<std::string, WifiQrCodeGeneratorError>;
  return base::guard([&]() -> R {
    // The checks run in parameter order and stop at the first refusal: with a bad name and a bad
    // password, only "ssid" is reported.
    if (!url::is_valid_utf8(ssid)) return std::unexpected(base::argument_error("ssid", "not valid UTF-8"));
    if (!url::is_valid_utf8(password)) return std::unexpected(base::argument_error("password", "not valid UTF-8"));
    // The number is compared with the cases listed here, so a case added to WifiSecurity is
    // refused until it is listed too.
    auto known = base::enum_from_int("security", "WifiSecurity", static_cast<std::int64_t>(security),
                                     {WifiSecurity::unspecifiedWifiSecurity, WifiSecurity::wpa, WifiSecurity::wpa2,
                                      WifiSecurity::wpa3, WifiSecurity::wep});
    if (!known) return std::unexpected(known.error());
    auto svg = qr::wifi_svg_qr_code(ssid, password, *known);
    if (!svg) return std::unexpected(svg.error());
    return std::move(*svg);
  });
}

}  // namespace mobile
