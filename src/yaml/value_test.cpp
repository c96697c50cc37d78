/*
 * Checks Value's truth values, the order and replacement of mapping keys, and its text forms with
 * and without a hidden key. Three tests run tables of cases; the other two change a mapping and
 * compare the result.
 */
#include "yaml/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvane {
namespace {

TEST(ValueTest, TruthValueOfFlags) {
  // A list or mapping that holds just a null is not empty and so counts as set; NaN does too,
  // because it compares unequal to 0.0.
  struct Case {
    Value value;
    bool expected;
  } cases[] = {
      {Value(), false},
      {Value(true), true},
      {Value(false), false},
      {Value(0), false},
      {Value(7), true},
      {Value(-1), true},
      {Value(0.0), false},
      {Value(0.5), true},
      {Value(std::numeric_limits<double>::quiet_NaN()), true},
      {Value(""), false},
      {Value("no"), true},  // a text is set whatever it says
      {Value("0"), true},
      {Value::list({}), false},
      {Value::list({Value()}), true},
      {Value(Value::Mapping{}), false},
      {Value::mapping({{"a", Value()}}), true},
      {Value::timestamp("2024-01-01"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.truthy(), c.expected) << c.value.repr();
  }
}

TEST(ValueTest, MappingKeepsOrderAndReplacesInPlace) {
  Value m = Value::mapping({{"host", "127.0.0.1"}, {"port", 8080}});
  m.set("port", 9090);
  m.set("options", Value::list({"-I", "dummy"}));
  // An ASSERT, since the next check indexes element 1 and must not run on a shorter mapping.
  ASSERT_EQ(m.as_mapping().size(), 3u);
  EXPECT_EQ(m.as_mapping()[1].first, "port");
  // Equality covers the kind as well as the number: Value(9090.0) would not match.
  EXPECT_EQ(*m.find("port"), Value(9090));
  EXPECT_EQ(m.find("path"), nullptr);
  // find on a number gives nullptr, where set would throw.
  EXPECT_EQ(Value(3).find("x"), nullptr);
}

TEST(ValueTest, TextForMessages) {
  // The two forms differ for texts only: str leaves them bare, repr quotes them and doubles inner
  // quotes.
  struct Case {
    Value value;
    std::string str;
    std::string repr;
  } cases[] = {
      {Value("a b"), "a b", "'a b'"},
      {Value("it's"), "it's", "'it''s'"},
      {Value(8080), "8080", "8080"},
      {Value(7.0), "7.0", "7.0"},
      {Value(1.5), "1.5", "1.5"},
      {Value(std::numeric_limits<double>::infinity()), ".inf", ".inf"},
      {Value(true), "true", "true"},
      {Value(), "null", "null"},
      {Value::list({"a", 1}), "['a', 1]", "['a', 1]"},
      {Value::mapping({{"k", Value()}}), "{k: null}", "{k: null}"},
      {Value::timestamp("2024-01-01"), "2024-01-01", "2024-01-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.str(), c.str);
    EXPECT_EQ(c.value.repr(), c.repr);
  }
}

TEST(ValueTest, UpdateSetsEveryKeyInOrderAsSetDoes) {
  Value m = Value::mapping({{"a", 1}, {"b", 2}});
  // b and a are replaced where they stand, at places 1 and 0, then c and d are appended in the
  // order given. Mappings compare as vectors, so the check below fails on a wrong order too.
  m.update({{"b", 3}, {"c", 4}, {"a", 5}, {"d", Value()}});
  EXPECT_EQ(m, Value::mapping({{"a", 5}, {"b", 3}, {"c", 4}, {"d", Value()}})) << m.repr();
}

TEST(ValueTest, TextForMessagesHidingOneKey) {
  // The key is hidden inside lists and nested mappings, and a mapping under it is replaced whole.
  // "Password" is another key and stays visible, as does a text that merely equals the name.
  const struct {
    Value value;
    std::string shown;
  } cases[] = {
      {Value::mapping({{"password", "Tr0ub4dor&3"}, {"port", 1}}),
       "{password: <a text, not shown>, port: 1}"},
      {Value::list({Value::mapping({{"path", "/bin/true"}, {"password", 4711.0815}})}),
       "[{path: '/bin/true', password: <a number, not shown>}]"},
      {Value::mapping({{"vlc", Value::mapping({{"password", Value::list({"x"})}})}}),
       "{vlc: {password: <a list, not shown>}}"},
      {Value::mapping({{"password", Value::mapping({{"password", 1}})}}),
       "{password: <a mapping, not shown>}"},
      {Value::mapping({{"password", true}, {"Password", 2}}),
       "{password: <a boolean, not shown>, Password: 2}"},
      {Value::mapping({{"password", Value::timestamp("2024-01-01")}}),
       "{password: <a date, not shown>}"},
      {Value::mapping({{"password", 12}}), "{password: <a whole number, not shown>}"},
      // No value hides nothing.
      {Value::mapping({{"password", Value()}}), "{password: null}"},
      {Value("password"), "'password'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(c.value.repr_hiding("password"), c.shown);
  }
  // Plain repr shows the value, so a message that must not reveal it needs repr_hiding.
  EXPECT_EQ(Value::mapping({{"password", "x"}}).repr(), "{password: 'x'}");
}

}  // namespace
}  // namespace corvane
