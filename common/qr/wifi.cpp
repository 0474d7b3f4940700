/*
 * Builds the Wi-Fi payload text and its SVG. wifi_svg_qr_code calls wifi_payload, then
 * svg_qr_code, and stops at the first error, wrapping it in the variant so that message can tell
 * the two sources apart. An empty name is refused before anything is built.
 */
#include "common/qr/wifi.h"

namespace qr {
namespace {

std::string_view type_word(models::WifiSecurity security) {
  switch (security) {
    case models::WifiSecurity::wpa: return "WPA";
    case models::WifiSecurity::wpa3: return "WPA3";
    case models::WifiSecurity::wep: return "WEP";
    case models::WifiSecurity::unspecifiedWifiSecurity:
    case models::WifiSecurity::wpa2: break;
  }
  return "WPA2";
}

// Going byte by byte suits UTF-8, whose multi-byte characters contain no ASCII bytes. The text a;b
// becomes a\;b.
void append_escaped(std::string& out, std::string_view field) {
  for (char c : field) {
    if (c == '\\' || c == ';' || c == ',' || c == '"' || c == ':') out += '\\';
    out += c;
  }
}

}  // namespace

std::string WifiQrCodeGeneratorError::message() const {
  if (const auto* wifi = std::get_if<WifiError>(&inner)) return "Wifi(" + std::string(wifi->name()) + ")";
  return "QrCode(" + std::string(std::get<QrCodeError>(inner).name()) + ")";
}

std::expected<std::string, WifiError> wifi_payload(std::string_view ssid, std::string_view password,
                                                   models::WifiSecurity security) {
  if (ssid.empty()) return std::unexpected(WifiError{WifiError::EmptySSID});
  std::string out = "WIFI:S:";
  // Room for the worst case, each byte escaped, plus 16 for the fixed text still to come, which
  // needs at most 12, as in ";T:WPA2;P:;;".
  out.reserve(out.size() + 2 * (ssid.size() + password.size()) + 16);
  append_escaped(out, ssid);
  if (password.empty()) {
    out += ";T:nopass;;";
    return out;
  }
  out += ";T:";
  out += type_word(security);
  out += ";P:";
  append_escaped(out, password);
  out += ";;";
  return out;
}

std::expected<std::string, WifiQrCodeGeneratorError> wifi_svg_qr_code(std::string_view ssid, std::string_view password,
                                                                      models::WifiSecurity security) {
  auto payload = wifi_payload(ssid, password, security);
  if (!payload) return std::unexpected(WifiQrCodeGeneratorError{payload.error()});
  auto svg = svg_qr_code(*payload);
  if (!svg) return std::unexpected(WifiQrCodeGeneratorError{svg.error()});
  return std::move(*svg);
}

}  // namespace qr
