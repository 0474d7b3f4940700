/*
 * Tests the generator's three outcomes: a name, an error of its own family and a refused argument.
 */
#include <gtest/gtest.h>

#include "mobile/username/username_generator.h"

namespace mobile {
namespace {

TEST(OfferedUsernameGenerator, ResultsFamilyErrorsAndArgumentErrors) {
  const UsernameGenerator generator;
  UsernameGeneratorConfig config{2, false, false, string_modifiers::WordSeparator::underscores, false, {true, true, false}};
  const auto name = generator.generate(config);
  ASSERT_TRUE(name);
  // The configured separator is the underscore, so the name must contain one.
  EXPECT_NE(name->find('_'), std::string::npos);

  config.word_types = {};
  EXPECT_EQ(base::message_of(generator.generate(config).error()),
            "FailToGenerate(\"At least one word type must be selected\")");

  // Word types are valid again, so the separator is the one thing left to refuse.
  config.word_types = {true, false, false};
  config.separator = static_cast<string_modifiers::WordSeparator>(7);
  const auto refused = generator.generate(config);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<base::InternalError>(refused.error()));
  EXPECT_EQ(base::message_of(refused.error()), "argument config: Invalid WordSeparator enum value: 7");
}

}  // namespace
}  // namespace mobile
