#include "common/encoding/form_urlencoded.h"

#include <gtest/gtest.h>

namespace encoding {
namespace {

TEST(FormUrlencoded, Parse) {
  struct Case {
    std::string_view query;
    std::vector<FormPair> pairs;
  };
  const Case kCases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a=1&&b", {{"a", "1"}, {"b", std::nullopt}}},  // empty piece skipped; no "=" has no value
      {"a=", {{"a", ""}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"s=A+B%2f%2F%zz%4", {{"s", "A B//%zz%4"}}},
      {"%73ecret=x", {{"secret", "x"}}},
      {"v=%FF", {{"v", "\xFF"}}},
  };
  for (const auto& c : kCases) EXPECT_EQ(form_urlencoded_parse(c.query), c.pairs) << c.query;
}

TEST(FormUrlencoded, Serialize) {
  EXPECT_EQ(form_urlencoded_serialize({{"secret", "A B"}, {"issuer", "Ex&ample:~/\xC3\xA9"}, {"k", "*-._"}}),
            "secret=A+B&issuer=Ex%26ample%3A%7E%2F%C3%A9&k=*-._");
  EXPECT_EQ(form_urlencoded_serialize({{"a", ""}}), "a=");
  // What the serializer writes reads back the same.
  const std::string tricky = "a+b %25 &=?#\x01";
  auto back = form_urlencoded_parse(form_urlencoded_serialize({{"x", tricky}}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].value, tricky);
}

}  // namespace
}  // namespace encoding
