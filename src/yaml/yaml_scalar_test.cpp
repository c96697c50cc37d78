/*
 * Pins down how the text of a single YAML scalar becomes a Value, using tables that set input
 * texts beside the values or error messages they must give. Untagged texts mostly go through
 * expect_cases, which resolves them row by row, while NaN, errors and tagged scalars have loops of
 * their own. Many rows sit just past the edge of a rule, where the input must remain text instead
 * of turning into a number, a boolean or a date. The tests share no mutable state, so their order
 * does not matter.
 */
#include "yaml/yaml_scalar.h"

#include <gtest/gtest.h>
#include <yaml-cpp/exceptions.h>

#include <cmath>
#include <limits>

#include "testing/value_printer.h"

namespace corvane {
namespace {

// Also the expected result for 1.0e+999, a finite number in the text that is too large for a
// double.
constexpr double INF = std::numeric_limits<double>::infinity();

// A row that expects text repeats its input on both sides, as "nULL" does, which states that no
// typing rule applied to it.
struct Case {
  const char* text;
  Value expected;
};

// Takes a pointer range so that tables of different lengths can share it. EXPECT_EQ does not stop
// the loop, so one run reports every mismatching row, but an exception from the resolver ends the
// whole test at that row. The kind is printed as a number beside repr() to show a wrong type as
// well as a wrong value.
void expect_cases(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    const Value got = resolve_plain_scalar(c->text);
    EXPECT_EQ(got, c->expected) << "'" << c->text << "' gave " << got.repr() << " ("
                                << static_cast<int>(got.kind()) << ")";
  }
}

// Only three spellings of each word count: lower, capitalised and upper case. Other mixtures such
// as "oN" stay text, and so do the single letters "y" and "n".
TEST(YamlScalarTest, NullsAndBooleans) {
  const Case cases[] = {
      {"", Value()},           {"~", Value()},          {"null", Value()},
      {"Null", Value()},       {"NULL", Value()},       {"nULL", Value("nULL")},
      {"yes", Value(true)},    {"Yes", Value(true)},    {"YES", Value(true)},
      {"true", Value(true)},   {"True", Value(true)},   {"TRUE", Value(true)},
      {"on", Value(true)},     {"On", Value(true)},     {"ON", Value(true)},
      {"no", Value(false)},    {"No", Value(false)},    {"NO", Value(false)},
      {"false", Value(false)}, {"False", Value(false)}, {"FALSE", Value(false)},
      {"off", Value(false)},   {"Off", Value(false)},   {"OFF", Value(false)},
      {"y", Value("y")},       {"n", Value("n")},       {"oN", Value("oN")},
      {"tRUE", Value("tRUE")}, {"yES", Value("yES")},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// Base 60 weighs each part by its place: 1:2:3 is 1*3600 + 2*60 + 3 = 3723. A part after the first
// must stay below 60, so 1:60 is text, and a leading zero also rules the form out, so 8:00 is 480
// but 08:00 is text. The smallest 64-bit integer has a magnitude one above the largest, so it
// cannot be read as a positive int64_t and then negated.
TEST(YamlScalarTest, Integers) {
  const Case cases[] = {
      {"0", Value(0)},
      {"-0", Value(0)},
      {"+12", Value(12)},
      {"1_000", Value(1000)},
      {"1__2", Value(12)},
      {"1_", Value(1)},
      {"012", Value(10)},  // a leading zero means octal
      {"00", Value(0)},
      {"0_", Value(0)},
      {"0_7", Value(7)},
      {"09", Value("09")},  // not octal, not decimal
      {"0b1_0", Value(2)},
      {"-0b11", Value(-3)},
      {"0b12", Value("0b12")},
      {"0b", Value("0b")},
      {"0x1F", Value(31)},
      {"-0x1F", Value(-31)},
      {"0x1f_F", Value(511)},
      {"0o17", Value("0o17")},  // YAML 1.2 octal is text here
      {"1:30", Value(90)},
      {"-1:30", Value(-90)},
      {"1:5", Value(65)},
      {"1:2:3", Value(3723)},
      {"8:00", Value(480)},
      {"08:00", Value("08:00")},
      {"0:30", Value("0:30")},
      {"1:60", Value("1:60")},
      {"08:00-12:00", Value("08:00-12:00")},
      {"_1", Value("_1")},
      {"9223372036854775807", Value(std::numeric_limits<int64_t>::max())},
      {"-9223372036854775808", Value(std::numeric_limits<int64_t>::min())},
      {"0x7FFFFFFFFFFFFFFF", Value(std::numeric_limits<int64_t>::max())},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// Base 60 with a fraction works as for integers: 190:20:30.15 is 684000 + 1200 + 30.15 =
// 685230.15. In -0:30.5 the sign must apply to the whole sum, since negating only the leading zero
// would lose it. A float too large for a double becomes infinity, whereas an integer too large is
// an error.
TEST(YamlScalarTest, Floats) {
  const Case cases[] = {
      {"1.5", Value(1.5)},
      {"-1.5", Value(-1.5)},
      {"1.", Value(1.0)},
      {"0.", Value(0.0)},
      {".5", Value(0.5)},
      {".5_", Value(0.5)},
      {"+.5", Value("+.5")},
      {"1.0e+3", Value(1000.0)},
      {"0.5e-3", Value(0.0005)},
      {"1.0e3", Value("1.0e3")},  // the exponent needs its sign
      {"1e3", Value("1e3")},
      {"6.8523015e+5", Value(685230.15)},
      {"685.230_15e+03", Value(685230.15)},
      {"190:20:30.15", Value(685230.15)},
      {"1:30.5", Value(90.5)},
      {"0:30.5", Value(30.5)},
      {"-0:30.5", Value(-30.5)},
      {"1:30.5e+3", Value("1:30.5e+3")},
      {"1.2.3", Value("1.2.3")},
      {".inf", Value(INF)},
      {".Inf", Value(INF)},
      {"+.INF", Value(INF)},
      {"-.inf", Value(-INF)},
      {"1.0e+999", Value(INF)},
      {"-.nan", Value("-.nan")},
      {"inf", Value("inf")},
  };
  expect_cases(std::begin(cases), std::end(cases));
  // NaN compares unequal even to itself, so these spellings cannot be checked by equality in the
  // table.
  for (const char* nan : {".nan", ".NaN", ".NAN"}) {
    const Value v = resolve_plain_scalar(nan);
    // ASSERT stops here on another kind, before as_float() is asked for a float that is not there.
    ASSERT_TRUE(v.is_float()) << nan;
    EXPECT_TRUE(std::isnan(v.as_float())) << nan;
  }
}

// The expected timestamps hold the text exactly as written, including its separator, zone and long
// fraction. A one-digit month or day is accepted only when a time follows: 2024-1-1 10:00:00 is a
// timestamp, 2024-1-1 alone is text.
TEST(YamlScalarTest, TimestampsAndTexts) {
  const Case cases[] = {
      {"2024-01-01", Value::timestamp("2024-01-01")},
      {"2024-02-29", Value::timestamp("2024-02-29")},
      {"2024-1-1 10:00:00", Value::timestamp("2024-1-1 10:00:00")},
      {"2001-12-14t21:59:43.10-05:00", Value::timestamp("2001-12-14t21:59:43.10-05:00")},
      {"2001-12-14 21:59:43.10 Z", Value::timestamp("2001-12-14 21:59:43.10 Z")},
      // A fraction longer than any integer.
      {"2001-12-14t21:59:43.107777777777777777777777",
       Value::timestamp("2001-12-14t21:59:43.107777777777777777777777")},
      {"2024-01-01 1:00:00 +05:30", Value::timestamp("2024-01-01 1:00:00 +05:30")},
      {"2024-01-01 1:00:00 +0530", Value("2024-01-01 1:00:00 +0530")},
      {"2024-1-1", Value("2024-1-1")},
      {"2024-01-01T", Value("2024-01-01T")},
      {"12-05-2024 show.mp4", Value("12-05-2024 show.mp4")},
      {"http,luaintf", Value("http,luaintf")},
      {"/media/main", Value("/media/main")},
      {"<<", Value("<<")},
  };
  expect_cases(std::begin(cases), std::end(cases));
}

// These texts match the shape of a number or date but have no valid value, so they must throw
// instead of falling back to text. 2023 has no 29 February, and a seconds field of 60 is refused
// even at the end of a year.
TEST(YamlScalarTest, UnreadableValuesAreErrorsNamingThem) {
  YAML::Mark mark;
  mark.line = 2;
  mark.column = 4;
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"99999999999999999999", "integer out of range: 99999999999999999999"},
      {"9223372036854775808", "integer out of range: 9223372036854775808"},
      {"-9223372036854775809", "integer out of range: -9223372036854775809"},
      {"0x10000000000000000", "integer out of range: 0x10000000000000000"},
      {"999999999999999999999:00", "integer out of range: 999999999999999999999:00"},
      {"0x_", "integer without digits: 0x_"},
      {"0b_", "integer without digits: 0b_"},
      {"2023-02-29", "invalid date or time: 2023-02-29"},
      {"0000-01-01", "invalid date or time: 0000-01-01"},
      {"2024-12-31 23:59:60", "invalid date or time: 2024-12-31 23:59:60"},
      {"2024-01-01 24:00:00", "invalid date or time: 2024-01-01 24:00:00"},
      {"=", "cannot read the value '='"},
  };
  for (const auto& c : cases) {
    try {
      resolve_plain_scalar(c.text, mark);
      // Reached only when nothing was thrown; it records the failure and lets the remaining rows
      // run.
      ADD_FAILURE() << c.text << " was accepted";
    } catch (const YAML::ParserException& e) {
      // msg holds the bare message, and what() puts the position in front of it. Checking both
      // shows that the mark passed in reached the exception.
      EXPECT_EQ(e.msg, c.message);
      EXPECT_EQ(std::string(e.what()),
                std::string("yaml-cpp: error at line 3, column 5: ") + c.message);
    }
  }
}

// A tag can accept more than the plain rules do: "1e3" is text when plain but 1000.0 as a float,
// and "YeS" is a boolean here. The null tag discards whatever text it is given.
TEST(YamlScalarTest, ExplicitTags) {
  const std::string tag = "tag:yaml.org,2002:";
  const struct {
    const char* kind;
    const char* text;
    Value expected;
  } cases[] = {
      {"str", "12", Value("12")},      {"str", "yes", Value("yes")},
      {"str", "~", Value("~")},        {"str", "", Value("")},
      {"int", "12", Value(12)},        {"int", "1_0", Value(10)},
      {"int", "1:30", Value(90)},      {"float", "1", Value(1.0)},
      {"float", "1e3", Value(1000.0)}, {"float", "2.5", Value(2.5)},
      {"bool", "YeS", Value(true)},    {"bool", "off", Value(false)},
      {"null", "x", Value()},          {"timestamp", "2024-01-01", Value::timestamp("2024-01-01")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_tagged_scalar(tag + c.kind, c.text), c.expected) << c.kind << " " << c.text;
  }
  // Rows hold the full tag instead of a suffix, because !color lies outside the standard prefix.
  const struct {
    std::string tag;
    const char* text;
    const char* message;
  } errors[] = {
      {tag + "int", "abc", "cannot read abc as an integer"},
      {tag + "int", "1e3", "cannot read 1e3 as an integer"},
      {tag + "float", "abc", "cannot read abc as a float"},
      {tag + "bool", "maybe", "cannot read maybe as a boolean"},
      {tag + "timestamp", "soon", "invalid date or time: soon"},
      {tag + "binary", "aGk=", "unsupported tag tag:yaml.org,2002:binary"},
      {"!color", "red", "unsupported tag !color"},
  };
  for (const auto& e : errors) {
    try {
      resolve_tagged_scalar(e.tag, e.text);
      ADD_FAILURE() << e.tag << " " << e.text << " was accepted";
    } catch (const YAML::ParserException& error) {
      EXPECT_EQ(error.msg, e.message);
    }
  }
}

}  // namespace
}  // namespace corvane
