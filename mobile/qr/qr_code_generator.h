#pragma once

// Offered objects QrCodeGenerator and WifiQrCodeGenerator (stateless; hold them in a
// std::shared_ptr where a shared handle is wanted): QR codes as SVG text (common/qr/qr_code.h)
// of any text, and of a Wi-Fi network's "WIFI:" payload (common/qr/wifi.h). Besides their
// families' cases, both fail with the internal error for a text that is not UTF-8 or a
// security value outside WifiSecurity's cases, checked before any work.

#include <string>
#include <string_view>

#include "common/base/error.h"
#include "common/qr/qr_code.h"
#include "common/qr/wifi.h"

namespace mobile {

using models::WifiSecurity;
using qr::QrCodeError;
using qr::WifiError;
using qr::WifiQrCodeGeneratorError;

class QrCodeGenerator {
 public:
  // `DataTooLong` when the text does not fit version 40 at level M.
  base::ApiResult<std::string, QrCodeError> generate_svg_qr_code(std::string_view value) const;
};

class WifiQrCodeGenerator {
 public:
  // `Wifi(EmptySSID)` for an empty name; `QrCode(<case>)` when the payload does not fit.
  base::ApiResult<std::string, WifiQrCodeGeneratorError> generate_svg_qr_code(std::string_view ssid,
                                                                              std::string_view password,
                                                                              WifiSecurity security) const;
};

}  // namespace mobile
