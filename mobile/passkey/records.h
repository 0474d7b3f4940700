#pragma once

// The records of the passkey manager's operations, as the offered objects name them.

#include "common/passkey/records/records.h"

namespace mobile {

using passkey::AndroidAppOrigin;
using passkey::AuthenticatePasskeyPrfIosValues;
using passkey::AuthenticateWithPasskeyAndroidAppRequest;
using passkey::AuthenticateWithPasskeyAndroidRequest;
using passkey::AuthenticateWithPasskeyIosRequest;
using passkey::AuthenticateWithPasskeyIosResponse;
using passkey::CreatePasskeyData;
using passkey::CreatePasskeyIosRequest;
using passkey::CreatePasskeyIosResponse;
using passkey::CreatePasskeyPrfInput;
using passkey::CreatePasskeyPrfOutput;
using passkey::CreatePasskeyPrfValues;
using passkey::CreatePasskeyResponse;

}  // namespace mobile
