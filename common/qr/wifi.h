#pragma once

// The "WIFI:" payload that phone cameras offer to join, and its QR code.
//
// The payload is "WIFI:S:<ssid>;T:<type>;P:<password>;;", or "WIFI:S:<ssid>;T:nopass;;" for an
// empty password (the security then unused). The type word: WPA for wpa, WPA3 for wpa3, WEP
// for wep, WPA2 for wpa2 and unspecifiedWifiSecurity. In the name and the password, a
// backslash, semicolon, comma, double quote or colon is escaped with a backslash, as the
// readers of these codes expect: unescaped, "pa;ss" would be read as "pa", and a name
// "x;S:Other" would inject a field. Nothing is trimmed and no hidden-network field is added.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "common/qr/qr_code.h"
#include "types/models/item.h"

namespace qr {

struct WifiError {
  enum Case : std::uint8_t { EmptySSID };  // the payload needs a network name
  Case value;
  std::string_view name() const { return "EmptySSID"; }
  friend bool operator==(const WifiError&, const WifiError&) = default;
};

struct WifiQrCodeGeneratorError {
  std::variant<WifiError, QrCodeError> inner;  // the cases Wifi and QrCode
  // "Wifi(EmptySSID)", or "QrCode(" + the QR error's name + ")".
  std::string message() const;
  friend bool operator==(const WifiQrCodeGeneratorError&, const WifiQrCodeGeneratorError&) = default;
};

// The payload text; `security` must be one of WifiSecurity's cases.
std::expected<std::string, WifiError> wifi_payload(std::string_view ssid, std::string_view password,
                                                   models::WifiSecurity security);

std::expected<std::string, WifiQrCodeGeneratorError> wifi_svg_qr_code(std::string_view ssid, std::string_view password,
                                                                      models::WifiSecurity security);

}  // namespace qr
