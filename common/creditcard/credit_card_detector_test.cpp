/*
 * Checks the detector against a table of numbers, the Luhn sum by itself, and one shared detector
 * used from four threads. The table covers separators, range edges, lengths just outside a pattern
 * and numbers that match but fail the Luhn check.
 */
#include "common/creditcard/credit_card_detector.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace creditcard {
namespace {

using T = CreditCardType;

TEST(CreditCardDetector, FirstMatchingPatternThenLuhnDecides) {
  struct Case {
    std::string_view number;
    CreditCardType expected;
  };
  // Several numbers expected as unknown do pass the Luhn check, so that only the pattern can
  // refuse them: 2220000000000000 sums to 4 + 2 + 4 = 10, yet lies just below the Mastercard
  // range. When adding such a case, choose the last digit to suit, or the test would pass for the
  // wrong reason.
  const Case kCases[] = {
      {"4111000000000008", T::visa},
      {"4111 0000 0000 0008", T::visa},
      {"4111-0000-0000-0008", T::visa},
      {"4111000000000009", T::unknown},  // wrong check digit: not another type either
      {"4222000000006", T::visa},
      {"4011780000000006", T::visa},  // visa is tried before elo
      {"5100000000000008", T::mastercard},
      {"5500000000000004", T::mastercard},
      {"2300000000000003", T::mastercard},
      {"2600000000000000", T::mastercard},
      // The 2-series range: 2221 to 2720, 16 digits.
      {"2221000000000009", T::mastercard},
      {"2299000000000006", T::mastercard},
      {"2500000000000001", T::mastercard},
      {"2720000000000005", T::mastercard},
      {"2220000000000000", T::unknown},
      {"2721000000000004", T::unknown},
      {"222100000000000", T::unknown},  // 15 digits
      {"340000000000009", T::americanExpress},
      {"370000000000002", T::americanExpress},
      {"30000000000004", T::dinersClub},
      {"36000000000000004", T::dinersClub},  // 17 digits, the longest
      {"360000000000000008", T::unknown},    // 18 digits
      {"3800000000000006", T::dinersClub},
      {"6011000000000004", T::discover},
      {"6440000000000005", T::discover},
      {"6500000000000002", T::discover},
      {"3500000000000009", T::jcb},
      {"213100000000001", T::jcb},
      {"180000000000002", T::jcb},
      {"6200000000000005", T::unionPay},
      {"8100000000000002", T::unionPay},
      {"504175", T::elo},
      {"401178", T::unknown},  // elo's pattern, but not Luhn-valid
      {"509000006", T::elo},
      {"5067780000000006", T::elo},
      {"2200000000000004", T::mir},
      {"2204000000000000006", T::mir},
      {"220000000000004", T::unknown},  // 15 digits
      {"6370950000000005", T::hiper},
      {"6062820000000003", T::hipercard},
      {"600000000007", T::maestro},
      {"6011000000000000001", T::maestro},  // too long for discover
      {"5000000000005", T::maestro},
      {"", T::unknown},
      {"no digits", T::unknown},
      {"4242", T::unknown},
      {"\xd9\xa4\xd9\xa1\xd9\xa1\xd9\xa1 0000 0000 0008", T::unknown},  // Arabic-Indic digits dropped
  };
  // One detector serves the whole table, so the patterns are compiled once and no case may depend
  // on an earlier one.
  const CreditCardDetector detector;
  for (const auto& c : kCases) {
    EXPECT_EQ(detector.detect(c.number), c.expected) << c.number;
  }
}

TEST(CreditCardDetector, LuhnCheck) {
  struct Case {
    std::string_view digits;
    bool valid;
  };
  // 79927398713 sums to 70; with 0 as its last digit the sum is 67 and fails. The empty text
  // passes because its sum is 0, so detect relies on the patterns to refuse it.
  const Case kCases[] = {{"0", true}, {"18", true}, {"59", true}, {"79927398713", true},
                         {"79927398710", false}, {"1", false}, {"", true}};
  for (const auto& c : kCases) EXPECT_EQ(luhn_valid(c.digits), c.valid) << c.digits;
}

TEST(CreditCardDetector, OneObjectServesSeveralThreads) {
  const CreditCardDetector detector;
  std::vector<std::thread> threads;
  // One counter for each thread: no two threads write the same element, so no lock is needed.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // The index is captured by value, since the loop changes t while the threads run.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        if (detector.detect("5100 0000 0000 0008") != T::mastercard) ++mismatches[t];
      }
    });
  }
  // Joining comes before the counters are read, and before the detector the threads refer to goes
  // away.
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace creditcard
