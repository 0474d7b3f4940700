/*
 * Checks both QR generators through their SVG output and the exact text of their errors. The Wi-Fi
 * generator is compared with the plain one, which ties its output to the payload text without a
 * stored image. Argument errors are collected in a table of actual and wanted messages.
 */
#include "mobile/qr/qr_code_generator.h"

#include <gtest/gtest.h>

namespace mobile {
namespace {

TEST(QrCodeGenerators, ResultsAndMessages) {
  auto svg = QrCodeGenerator().generate_svg_qr_code("hello");
  ASSERT_TRUE(svg.has_value());
  EXPECT_NE(svg->find("width=\"232\""), std::string::npos);
  // Version 40 at level M holds 2331 bytes in byte mode, so 2332 is the shortest such text that
  // does not fit.
  EXPECT_EQ(base::message_of(QrCodeGenerator().generate_svg_qr_code(std::string(2332, 'a')).error()), "DataTooLong");

  const WifiQrCodeGenerator wifi;
  EXPECT_EQ(*wifi.generate_svg_qr_code("Home", "pw", WifiSecurity::wpa3), *QrCodeGenerator().generate_svg_qr_code("WIFI:S:Home;T:WPA3;P:pw;;"));
  EXPECT_EQ(base::message_of(wifi.generate_svg_qr_code("", "", WifiSecurity::wpa2).error()), "Wifi(EmptySSID)");
  // The name alone exceeds that capacity; the QR error arrives wrapped in the Wi-Fi family's case.
  EXPECT_EQ(base::message_of(wifi.generate_svg_qr_code(std::string(2400, 's'), "pw", WifiSecurity::wpa2).error()),
            "QrCode(DataTooLong)");
}

TEST(QrCodeGenerators, UnreadableArguments) {
  struct Case {
    std::string got, want;
  };
  // C3 opens a two-byte sequence that ends too soon, FF occurs nowhere in UTF-8, and E2 82 lacks
  // the third byte of its sequence.
  const Case cases[] = {
      {base::message_of(QrCodeGenerator().generate_svg_qr_code("\xC3").error()), "argument value: not valid UTF-8"},
      {base::message_of(WifiQrCodeGenerator().generate_svg_qr_code("\xFF", "", WifiSecurity::wpa).error()),
       "argument ssid: not valid UTF-8"},
      {base::message_of(WifiQrCodeGenerator().generate_svg_qr_code("Home", "\xE2\x82", WifiSecurity::wpa).error()),
       "argument password: not valid UTF-8"},
      {base::message_of(WifiQrCodeGenerator().generate_svg_qr_code("Home", "pw", static_cast<WifiSecurity>(9)).error()),
       "argument security: Invalid WifiSecurity enum value: 9"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
}  // namespace mobile
