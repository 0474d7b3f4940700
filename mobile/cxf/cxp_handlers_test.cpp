// The two offered objects: the importer's one pending exchange and its life, and the exporter
// as a host calls it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/cxf/test_support.h"
#include "mobile/cxf/cxp_export_handler.h"
#include "mobile/cxf/cxp_import_handler.h"

namespace mobile {
namespace {

using cxp::CxpCredentialType;

// Compared whole, code and message, so rewording the message in process_export_response breaks
// these tests.
const CxpError kInvalidState{CxpError::InvalidState, "create_export_request must be called before process_export_response"};

// std::get throws if the error holds another alternative. That fails a test on the main thread,
// but inside a std::thread it would end the whole process.
CxpError family_error(const base::ApiError<CxpError>& e) { return std::get<CxpError>(e); }

// The span borrows the vector's bytes, so the vector must outlive the call that reads them.
std::span<const std::uint8_t> span_of(const std::vector<std::uint8_t>& b) { return b; }

// The smallest useful export: one login entry whose title, "Login", is what the import test looks
// for afterwards.
cxf::CxfExportInput one_login() {
  models::LoginItem login;
  login.username = "ann";
  login.password = "hunter2";
  return cxf::testing::input({cxf::testing::entry(cxf::testing::item("Login", login, "", "uuid-1"))});
}

// The bytes "{}" are no real response, but the empty slot is noticed before they are looked at, so
// the error is about state and not about form.
TEST(CxpImportHandler, NothingPendingIsInvalidState) {
  CxpImportHandler importer;
  const auto result = importer.process_export_response(std::vector<std::uint8_t>{'{', '}'});
  ASSERT_FALSE(result);
  EXPECT_EQ(family_error(result.error()), kInvalidState);
}

// The same good bytes are sent twice. The first call moves the importer's state out of the slot,
// so the second finds nothing to open them with.
TEST(CxpImportHandler, OneResponseImportsOnce) {
  CxpImportHandler importer;
  const auto request = importer.create_export_request({"Importer", {CxpCredentialType::basicAuth}});
  ASSERT_TRUE(request);
  const auto response = CxpExportHandler().create_export_response(*request, one_login());
  ASSERT_TRUE(response);
  const auto first = importer.process_export_response(span_of(response->response));
  ASSERT_TRUE(first);
  ASSERT_EQ(first->vaults.size(), 1u);
  EXPECT_EQ(first->vaults[0].items.at(0).title, "Login");
  const auto second = importer.process_export_response(span_of(response->response));
  ASSERT_FALSE(second);
  EXPECT_EQ(family_error(second.error()), kInvalidState);
}

// Any failure after the slot was taken ends the exchange: the corrected answer comes too late.
TEST(CxpImportHandler, AFailedResponseEndsTheExchange) {
  CxpImportHandler importer;
  const auto request = importer.create_export_request({"Importer", {}});
  ASSERT_TRUE(request);
  const auto response = CxpExportHandler().create_export_response(*request, one_login());
  ASSERT_TRUE(response);
  std::string text(response->response.begin(), response->response.end());
  // The searched text is 11 characters long and so is its replacement, so only the version digit
  // changes. If the text were missing, find would return npos and replace would throw, failing the
  // test instead of sending an unaltered response.
  text.replace(text.find("\"version\":0"), 11, "\"version\":1");
  const auto wrong = importer.process_export_response(std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(family_error(wrong.error()),
            (CxpError{CxpError::UnsupportedHpkeParameters, "unsupported CXP export response version"}));
  const auto late = importer.process_export_response(span_of(response->response));
  ASSERT_FALSE(late);
  EXPECT_EQ(family_error(late.error()), kInvalidState);
}

// The second request replaces the pending state, so a response sealed to the first request's key
// is opened with the second's. A state is still pending, which is why the result is a decryption
// error and not InvalidState.
TEST(CxpImportHandler, OnlyTheLatestRequestCanBeAnswered) {
  CxpImportHandler importer;
  const auto first = importer.create_export_request({"Importer", {}});
  const auto second = importer.create_export_request({"Importer", {}});
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);  // a new key each time
  const auto to_first = CxpExportHandler().create_export_response(*first, one_login());
  ASSERT_TRUE(to_first);
  const auto result = importer.process_export_response(span_of(to_first->response));
  ASSERT_FALSE(result);
  EXPECT_EQ(family_error(result.error()),
            (CxpError{CxpError::DecryptionError, "HPKE open failed: AEAD authentication failed"}));
}

// A request that cannot be written leaves the pending exchange as it was.
TEST(CxpImportHandler, AFailedRequestKeepsThePendingOne) {
  CxpImportHandler importer;
  const auto good = importer.create_export_request({"Importer", {}});
  ASSERT_TRUE(good);
  // The byte 0xFF never occurs in UTF-8, so this importer name cannot be written. The handler
  // returns before it touches the slot.
  const auto bad = importer.create_export_request({"\xff", {}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(family_error(bad.error()).value, CxpError::SerializationError);
  const auto response = CxpExportHandler().create_export_response(*good, one_login());
  ASSERT_TRUE(response);
  // Success here proves that the key made for `good` is still the pending one.
  EXPECT_TRUE(importer.process_export_response(span_of(response->response)));
}

// Four threads offer the same valid response. The slot is read and emptied under one lock, so one
// thread gets the state and the other three see it empty, whatever the order.
TEST(CxpImportHandler, ConcurrentResponsesTakeTheStateOnce) {
  CxpImportHandler importer;
  const auto request = importer.create_export_request({"Importer", {}});
  ASSERT_TRUE(request);
  const auto response = CxpExportHandler().create_export_response(*request, one_login());
  ASSERT_TRUE(response);
  std::atomic<int> imported = 0, invalid = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      const auto r = importer.process_export_response(span_of(response->response));
      if (r) ++imported;
      // Only the exact InvalidState error is counted. A thread failing in another way adds to
      // neither counter, and the totals of 1 and 3 would not be met.
      if (!r && family_error(r.error()) == kInvalidState) ++invalid;
    });
  }
  // The threads hold references to the locals above, so they must finish before the counters are
  // read and the importer goes out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(imported.load(), 1);
  EXPECT_EQ(invalid.load(), 3);
}

TEST(CxpExportHandler, SummaryAndInvalidRequest) {
  CxpImportHandler importer;
  const auto request = importer.create_export_request({"Importer", {CxpCredentialType::passkey, CxpCredentialType::file}});
  ASSERT_TRUE(request);
  const auto summary = CxpExportHandler().parse_export_request(*request);
  ASSERT_TRUE(summary);
  // The second field repeats the types asked for and the third keeps those this exporter can send:
  // `file` is in the former but missing from the latter.
  EXPECT_EQ(*summary, (cxp::CxpExportRequestSummary{"Importer",
                                                    {CxpCredentialType::passkey, CxpCredentialType::file},
                                                    {CxpCredentialType::passkey},
                                                    false}));
  // An array is well-formed JSON but not a request object, so it is refused for its form.
  const auto bad = CxpExportHandler().parse_export_request("[]");
  ASSERT_FALSE(bad);
  EXPECT_EQ(family_error(bad.error()).value, CxpError::DeserializationError);
}

}  // namespace
}  // namespace mobile
