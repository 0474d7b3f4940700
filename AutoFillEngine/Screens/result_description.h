#pragma once

// One line for a login list's result, as the preview tool reports it and tests compare it:
// "autofillPassword(Mail, associatedUrl: https://mail.example.com)", "autofillPassword(Shop,
// associatedUrl: none)", "authenticatePasskey(Shop, key-shop-1, shop.example.org)",
// "registerPasskey(Shop)", "cancel", or "failure(<the error's description>)".

#include <string>

#include "AutoFillEngine/Screens/login_list_view.h"

namespace AutoFillEngine {

std::string describe(const LoginListResult& result);

}  // namespace AutoFillEngine
