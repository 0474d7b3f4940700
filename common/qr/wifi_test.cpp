/*
 * Checks the text that wifi_payload builds from a network name, a password and a security kind,
 * and the SVG that wifi_svg_qr_code draws from it. The payload table pins escaping and the T
 * field; the SVG tests pin the errors, equality with svg_qr_code over the same text, and what
 * outside decoders read back.
 */
#include "common/qr/wifi.h"

#include <gtest/gtest.h>

#include "common/qr/zbar_reader.h"

namespace qr {
namespace {

using models::WifiSecurity;

TEST(WifiPayload, Texts) {
  struct Case {
    std::string ssid, password;
    WifiSecurity security;
    std::string want;
  };
  // An empty password gives nopass and drops the P field, whatever security is passed. Backslash,
  // comma, double quote, colon and semicolon gain a backslash, so the name x;S:Other cannot start
  // a second S field; spaces and non-ASCII bytes pass unchanged.
  const Case cases[] = {
      {"Home", "secret", WifiSecurity::wpa3, "WIFI:S:Home;T:WPA3;P:secret;;"},
      {"Home", "secret", WifiSecurity::unspecifiedWifiSecurity, "WIFI:S:Home;T:WPA2;P:secret;;"},
      {"Home", "secret", WifiSecurity::wpa, "WIFI:S:Home;T:WPA;P:secret;;"},
      {"Home", "secret", WifiSecurity::wpa2, "WIFI:S:Home;T:WPA2;P:secret;;"},
      {"Home", "secret", WifiSecurity::wep, "WIFI:S:Home;T:WEP;P:secret;;"},
      {"Home", "", WifiSecurity::wep, "WIFI:S:Home;T:nopass;;"},
      {"Home", "", WifiSecurity::wpa3, "WIFI:S:Home;T:nopass;;"},
      {"Cafe;Bar", "x", WifiSecurity::wpa2, "WIFI:S:Cafe\\;Bar;T:WPA2;P:x;;"},
      {"Home", "pa;ss", WifiSecurity::wpa2, "WIFI:S:Home;T:WPA2;P:pa\\;ss;;"},
      {"x;S:Other", "p", WifiSecurity::wpa2, "WIFI:S:x\\;S\\:Other;T:WPA2;P:p;;"},
      {"a\\b,c\"d:e", "\\;,\":", WifiSecurity::wpa, "WIFI:S:a\\\\b\\,c\\\"d\\:e;T:WPA;P:\\\\\\;\\,\\\"\\:;;"},
      {"  ", " pw ", WifiSecurity::wpa2, "WIFI:S:  ;T:WPA2;P: pw ;;"},
      {"Café", "mot de passe", WifiSecurity::wpa2, "WIFI:S:Café;T:WPA2;P:mot de passe;;"},
  };
  for (const auto& c : cases) EXPECT_EQ(wifi_payload(c.ssid, c.password, c.security), c.want) << c.want;
}

TEST(WifiSvg, Errors) {
  const auto message = [](std::string_view ssid, std::string_view password) {
    auto r = wifi_svg_qr_code(ssid, password, WifiSecurity::wpa2);
    return r ? std::string("ok") : r.error().message();
  };
  EXPECT_EQ(message("", "secret"), "Wifi(EmptySSID)");
  EXPECT_EQ(message("", ""), "Wifi(EmptySSID)");
  // Even the largest QR symbol holds at most 2953 bytes in byte mode, so 3000 name bytes cannot
  // fit.
  EXPECT_EQ(message(std::string(3000, 'n'), "secret"), "QrCode(DataTooLong)");
  EXPECT_EQ(message("Home", "secret"), "ok");
  EXPECT_EQ(*wifi_svg_qr_code("Home", "secret", WifiSecurity::wpa2), *svg_qr_code("WIFI:S:Home;T:WPA2;P:secret;;"));
}

TEST(WifiSvg, ReadBackByAnIndependentDecoder) {
  if (!testing::zbar_tools_present()) GTEST_SKIP() << testing::kMissingTools;
  auto svg = wifi_svg_qr_code("Lab;5:GHz", "p\\w;d:1", WifiSecurity::wpa2);
  ASSERT_TRUE(svg.has_value());
  EXPECT_EQ(testing::read_back(*svg), "WIFI:S:Lab\\;5\\:GHz;T:WPA2;P:p\\\\w\\;d\\:1;;");
}

}  // namespace
}  // namespace qr
