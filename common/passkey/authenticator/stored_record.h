#pragma once

// Between the authenticator's passkey and the stored record that the host keeps.

#include <string>

#include "common/passkey/authenticator/authenticator.h"
#include "common/passkey/murvanepasskey/records.h"

namespace passkey {

// The stored record of a passkey, member by member; its counter is written as absent.
murvanepasskey::MurvanePassKey stored_record_from_passkey(const Passkey& passkey);

// The passkey of a read record, its key converted back into the COSE model.
Passkey passkey_from_stored_record(murvanepasskey::MurvanePassKey record);

// "Assigned(EC2)" / "Text(\"...\")" and "None" / "Some(Assigned(ES256))" /
// "Some(PrivateUse(-70000))" / "Some(Text(\"...\"))": the key type and algorithm as the
// storability failure names them.
std::string key_type_debug(const cose::KeyTypeLabel& key_type);
std::string algorithm_debug(const std::optional<cose::AlgorithmLabel>& algorithm);

}  // namespace passkey
