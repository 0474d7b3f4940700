/*
 * Pins the split between an error's own text and its causes, and the exact diagnostic layout for
 * none, one and two causes.
 */
#include "types/models/error.h"

#include <gtest/gtest.h>

namespace models {
namespace {

TEST(ModelsError, ProtoErrorKeepsTheContextAsItsOwnText) {
  const Error decode = proto_error(protos::DecodeError{"failed to decode murvane_kelto_vault_v1.Vault: x"},
                                   "Error decoding Vault from proto");
  EXPECT_EQ(decode.text(), "Error decoding Vault from proto");
  EXPECT_EQ(decode.diagnostic(),
            "Error decoding Vault from proto\n\nCaused by:\n    failed to decode murvane_kelto_vault_v1.Vault: x");
  // Crossing the interface drops the cause, so the decode failure's message must not show up here.
  EXPECT_EQ(ProtoSerializationError::from(decode).message(), "Error decoding Vault from proto");

  // 2147483648 is one byte above the limit of 2147483647, the smallest size that exceeds it.
  const Error encode = proto_error(protos::EncodeError{2147483648}, "Error encoding Folder");
  EXPECT_EQ(encode.causes(),
            std::vector<std::string>{"message of 2147483648 bytes exceeds the limit of 2147483647 bytes"});
}

TEST(ModelsError, DiagnosticForms) {
  struct Case {
    std::vector<std::string> causes;
    const char* diagnostic;
  };
  const Case kCases[] = {
      {{}, "context"},
      {{"one"}, "context\n\nCaused by:\n    one"},
      {{"outer", "inner"}, "context\n\nCaused by:\n    0: outer\n    1: inner"},
  };
  for (const Case& c : kCases) {
    // Labels a failure with the expected text, which differs in each case.
    SCOPED_TRACE(c.diagnostic);
    const Error error("context", c.causes);
    EXPECT_EQ(error.text(), "context");
    EXPECT_EQ(error.diagnostic(), c.diagnostic);
  }
}

}  // namespace
}  // namespace models
