/*
 * Feeds short YAML texts to parse_yaml and checks either the Value built or the error thrown.
 * Accepted texts are compared with a hand-built Value, with repr() in the failure message. Refused
 * texts mostly go through error_of, which turns the exception into its message, so that wording
 * and position can be compared as one string. Repeated keys are the exception: that test catches
 * DuplicateKeyError itself to read its key and lines. The tests share no state and can run in any
 * order.
 */
#include "yaml/yaml.h"

#include <gtest/gtest.h>
#include <yaml-cpp/exceptions.h>

#include <string>

#include "testing/value_printer.h"

namespace corvane {
namespace {

// The what() of the error that parse_yaml throws for `text`, or "" when it
// accepts the text.
std::string error_of(const std::string& text) {
  // Only YAML::ParserException and its subclasses are turned into text. An exception of another
  // type escapes to GoogleTest and fails the test, which holds parse_yaml to its promise about
  // what it throws.
  try {
    parse_yaml(text);
  } catch (const YAML::ParserException& e) {
    return e.what();
  }
  // The empty string stands for acceptance, so a case that expects an error fails its comparison
  // when the text is wrongly accepted.
  return "";
}

TEST(YamlTest, BuildsMappingsListsAndScalarsInOrder) {
  // Several scalars here sit close to another type. 1:30 is base 60, 1 * 60 + 30 = 90, and stays
  // one scalar inside the braces because no space follows its colon. 08:00-12:00 fits no number
  // form and stays text, and -I is text rather than a list entry because no space follows the
  // hyphen.
  const Value got = parse_yaml(
      "debug: false\n"
      "vlc:\n"
      "  port: 9090\n"
      "  options: [-I, dummy]\n"
      "sources:\n"
      "  - path: demo/main\n"
      "    playing_time: 08:00-12:00\n"
      "  - {path: demo/adverts, play_every_minutes: 1:30}\n"
      "image_play_duration: 7.5\n");
  const Value expected = Value::mapping({
      {"debug", false},
      {"vlc", Value::mapping({{"port", 9090}, {"options", Value::list({"-I", "dummy"})}})},
      {"sources", Value::list({
                      Value::mapping({{"path", "demo/main"}, {"playing_time", "08:00-12:00"}}),
                      Value::mapping({{"path", "demo/adverts"}, {"play_every_minutes", 90}}),
                  })},
      {"image_play_duration", 7.5},
  });
  EXPECT_EQ(got, expected) << got.repr();
}

TEST(YamlTest, QuotedBlockAndTaggedScalars) {
  // Quotes make '12' and "yes" texts, but an explicit tag overrides that, so !!int "12" is a
  // number. The folded block under d joins its two lines with a space and keeps one final line
  // break. An empty value is no value under m, yet an empty text under j, where !!str asks for
  // one.
  const Value got = parse_yaml(
      "a: '12'\n"
      "b: \"yes\"\n"
      "c: |\n"
      "  08:00\n"
      "d: >\n"
      "  one\n"
      "  two\n"
      "e: !!str 12\n"
      "f: !!int \"12\"\n"
      "g: !!float 3\n"
      "h: !!bool \"on\"\n"
      "i: !!null ''\n"
      "j: !!str\n"
      "k: \"it's \\\"quoted\\\"\"\n"
      "l: 'it''s'\n"
      "m:\n"
      "n: ~\n"
      "o: !!seq [1]\n"
      "p: !!map {q: 1}\n");
  const Value expected = Value::mapping({
      {"a", "12"},
      {"b", "yes"},
      {"c", "08:00\n"},
      {"d", "one two\n"},
      {"e", "12"},
      {"f", 12},
      {"g", 3.0},
      {"h", true},
      {"i", Value()},
      {"j", ""},
      {"k", "it's \"quoted\""},
      {"l", "it's"},
      {"m", Value()},
      {"n", Value()},
      {"o", Value::list({1})},
      {"p", Value::mapping({{"q", 1}})},
  });
  EXPECT_EQ(got, expected) << got.repr();
}

TEST(YamlTest, EmptyDocumentsAreNoValue) {
  // The last text has content and then the end marker "...". Nothing follows the marker, so it
  // must not count as a second document.
  for (const char* text : {"", "# only a comment\n", "---\n", "\n\n", "a: 1\n...\n"}) {
    const Value got = parse_yaml(text);
    if (std::string(text).starts_with("a:")) {
      EXPECT_EQ(got, Value::mapping({{"a", 1}}));
    } else {
      EXPECT_TRUE(got.is_none()) << text << " gave " << got.repr();
    }
  }
}

TEST(YamlTest, AKeyGivenTwiceIsRefusedWithBothLines) {
  const struct {
    const char* text;
    const char* key;
    int first_line;
    int second_line;
  } cases[] = {
      {"debug: 1\nsources: []\nvlc: {}\nsources: [a]\n", "sources", 2, 4},
      {"sources:\n  - path: a\n    shuffle: 1\n    path: b\n", "path", 2, 4},
      {"vlc:\n  port: 1\n  password: x\n  port: 2\n", "port", 2, 4},
      {"vlc: {port: 1, port: 2}\n", "port", 1, 1},
      // The key's text decides, however it is written.
      {"a: 1\n'a': 2\n", "a", 1, 2},
      {"1: x\n\"1\": y\n", "1", 1, 2},
      // A mapping's own key may not repeat beside a merge either.
      {"b: &b {x: 1}\nc:\n  <<: *b\n  y: 1\n  y: 2\n", "y", 4, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Only DuplicateKeyError is caught, so a plain ParserException for a repeated key would escape
    // and fail the test instead of passing as a refusal.
    try {
      parse_yaml(c.text);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const DuplicateKeyError& e) {
      EXPECT_EQ(e.key(), c.key);
      EXPECT_EQ(e.first_line(), c.first_line);
      EXPECT_EQ(e.second_line(), c.second_line);
      // The mark inherited from yaml-cpp counts lines from 0. It has to point at the second key,
      // since what() takes its position from it.
      EXPECT_EQ(e.mark.line + 1, c.second_line);
    }
  }
  // Keys that only look alike, and keys a merge brings in, are no repeats.
  EXPECT_EQ(parse_yaml("a: 1\nA: 2\nc: {a: 3}\n"),
            Value::mapping({{"a", 1}, {"A", 2}, {"c", Value::mapping({{"a", 3}})}}));
  // The merge brings in x: 1 and the mapping's own x: 2 replaces it, without an error.
  EXPECT_EQ(parse_yaml("b: &b {x: 1}\nc:\n  <<: *b\n  x: 2\n"),
            Value::mapping({{"b", Value::mapping({{"x", 1}})}, {"c", Value::mapping({{"x", 2}})}}));
}

TEST(YamlTest, MergeKeysAreMerged) {
  // In the first case the merge supplies x: 1 and y: 2, then the mapping's own y: 3 wins and z: 4
  // is added, giving x 1, y 3, z 4.
  const struct {
    const char* text;
    Value expected;
  } cases[] = {
      {"b: &b {x: 1, y: 2}\nc:\n  <<: *b\n  y: 3\n  z: 4\n",
       Value::mapping({{"b", Value::mapping({{"x", 1}, {"y", 2}})},
                       {"c", Value::mapping({{"x", 1}, {"y", 3}, {"z", 4}})}})},
      // Of a list of merged mappings, the earlier wins.
      {"b: &b {x: 1}\nd: &d {x: 2, w: 0}\nc:\n  <<: [*b, *d]\n",
       Value::mapping({{"b", Value::mapping({{"x", 1}})},
                       {"d", Value::mapping({{"x", 2}, {"w", 0}})},
                       {"c", Value::mapping({{"x", 1}, {"w", 0}})}})},
      // The mapping's own keys win wherever the merge key stands.
      {"c:\n  y: 0\n  <<: {y: 1, x: 1}\n",
       Value::mapping({{"c", Value::mapping({{"y", 0}, {"x", 1}})}})},
      // A quoted "<<" is an ordinary key.
      {"c:\n  '<<': {x: 1}\n",
       Value::mapping({{"c", Value::mapping({{"<<", Value::mapping({{"x", 1}})}})}})},
      // Anchored scalars and lists are copied by aliases.
      {"a: &p /media\nb: *p\nc: &l [1, 2]\nd: *l\n", Value::mapping({{"a", "/media"},
                                                                     {"b", "/media"},
                                                                     {"c", Value::list({1, 2})},
                                                                     {"d", Value::list({1, 2})}})},
  };
  for (const auto& c : cases) {
    const Value got = parse_yaml(c.text);
    EXPECT_EQ(got, c.expected) << c.text << "gave " << got.repr();
  }
}

TEST(YamlTest, RefusesWhatTheCommonReaderRefuses) {
  // Whole messages are compared, so a change of wording or position breaks a case. Columns count
  // from 1: in "key:\tvalue" the tab is the fifth character, so column 5. An open quote is
  // reported where it starts, not where the text ends, and a bad entry in a merge list is reported
  // at the list's opening bracket.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      // A second document, also an empty one.
      {"a: 1\n---\nb: 2\n",
       "yaml-cpp: error at line 2, column 1: expected a single document in the text, but found "
       "another document"},
      {"a: 1\n---\n",
       "yaml-cpp: error at line 2, column 1: expected a single document in the text, but found "
       "another document"},
      // A quote left open at the end of the text.
      {"a: \"abc\n",
       "yaml-cpp: error at line 1, column 4: found the end of the text inside a quoted scalar"},
      {"a: 'abc\n",
       "yaml-cpp: error at line 1, column 4: found the end of the text inside a quoted scalar"},
      {"a: 1\nb: !!str 'abc\n",
       "yaml-cpp: error at line 2, column 10: found the end of the text inside a quoted scalar"},
      {"a: \"x\\\"\n",
       "yaml-cpp: error at line 1, column 4: found the end of the text inside a quoted scalar"},
      // A tab where a space must follow an indicator.
      {"key:\tvalue\n",
       "yaml-cpp: error at line 1, column 5: found a tab character where a space must separate "
       "the tokens"},
      {"key: \tvalue\n",
       "yaml-cpp: error at line 1, column 6: found a tab character where a space must separate "
       "the tokens"},
      {"a: 1\nkey:\t\nb: 2\n",
       "yaml-cpp: error at line 2, column 5: found a tab character where a space must separate "
       "the tokens"},
      {"key:\t# note\n",
       "yaml-cpp: error at line 1, column 5: found a tab character where a space must separate "
       "the tokens"},
      {"list:\n  -\titem\n",
       "yaml-cpp: error at line 2, column 4: found a tab character where a space must separate "
       "the tokens"},
      {"'key':\t\"value\"\n",
       "yaml-cpp: error at line 1, column 7: found a tab character where a space must separate "
       "the tokens"},
      {"a: [1,\t2]\n",
       "yaml-cpp: error at line 1, column 7: found a tab character where a space must separate "
       "the tokens"},
      {"a: {b:\tc}\n",
       "yaml-cpp: error at line 1, column 7: found a tab character where a space must separate "
       "the tokens"},
      // Tags and keys that plain data has no room for.
      {"a: !color red\n", "yaml-cpp: error at line 1, column 4: unsupported tag !color"},
      {"a: !!binary aGk=\n",
       "yaml-cpp: error at line 1, column 4: unsupported tag tag:yaml.org,2002:binary"},
      {"a: !!set {x: null}\n",
       "yaml-cpp: error at line 1, column 4: the tag tag:yaml.org,2002:set does not fit a mapping"},
      {"a: !!seq x\n",
       "yaml-cpp: error at line 1, column 4: the tag tag:yaml.org,2002:seq does not fit a scalar"},
      {"? [a]\n: 1\n",
       "yaml-cpp: error at line 1, column 3: a list or a mapping cannot be a mapping key"},
      {"c:\n  <<: 5\n",
       "yaml-cpp: error at line 2, column 7: expected a mapping or a list of mappings for merging"},
      {"c:\n  <<: [{a: 1}, 2]\n",
       "yaml-cpp: error at line 2, column 7: expected a mapping or a list of mappings for merging"},
      {"port: 99999999999999999999\n",
       "yaml-cpp: error at line 1, column 7: integer out of range: 99999999999999999999"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(YamlTest, TabsInsideValuesAndCommentsAreKept) {
  // Each tab here follows a character that would make it an error between tokens, but lies inside
  // a comment, a quoted scalar or a block scalar. A check that looked at characters without
  // tracking these contexts would refuse this text.
  const Value got = parse_yaml(
      "# note:\tkept out\n"
      "a: \"x:\ty\"\n"
      "b: 'p -\tq'\n"
      "c: |\n"
      "  k:\tv\n"
      "d: 1  # e:\tf\n");
  EXPECT_EQ(got, Value::mapping({{"a", "x:\ty"}, {"b", "p -\tq"}, {"c", "k:\tv\n"}, {"d", 1}}))
      << got.repr();
}

TEST(YamlTest, PositionsAreFoundPastAByteOrderMarkAndWideCharacters) {
  // The literal is split after the byte order mark because a C++ hex escape takes in every hex
  // digit that follows, and the "a" of the key is one.
  EXPECT_EQ(parse_yaml("\xEF\xBB\xBF"
                       "a: 1\n"),
            Value::mapping({{"a", 1}}));
  EXPECT_EQ(parse_yaml("p\xC3\xA9: '\xC3\xBC'\n"), Value::mapping({{"p\xC3\xA9", "\xC3\xBC"}}));
  // The mark takes up no column: the tab is still in column 5, as in the same text without it.
  EXPECT_EQ(
      error_of("\xEF\xBB\xBF"
               "key:\tvalue\n"),
      "yaml-cpp: error at line 1, column 5: found a tab character where a space must separate "
      "the tokens");
  // The accented letter takes two bytes and counts as two columns, so the tab after k, two bytes,
  // y and the colon is in column 6.
  EXPECT_EQ(
      error_of("k\xC3\xA9y:\tvalue\n"),
      "yaml-cpp: error at line 1, column 6: found a tab character where a space must separate "
      "the tokens");
  // Wide characters on an earlier line must not shift the position on a later one.
  EXPECT_EQ(
      error_of("\xC3\xA9: 1\nb: \"x\n"),
      "yaml-cpp: error at line 2, column 4: found the end of the text inside a quoted scalar");
}

TEST(YamlTest, SyntaxErrorsCarryLineAndColumn) {
  EXPECT_EQ(error_of("a: [1, 2\n"),
            "yaml-cpp: error at line 2, column 1: end of sequence flow not found");
  EXPECT_NE(error_of("a: b: c\n").find("line 1, column"), std::string::npos);
  EXPECT_NE(error_of("a: *missing\n").find("line 1, column 4"), std::string::npos);
  // Nesting deep enough to exhaust the stack is refused, not followed.
  std::string deep = "a: ";
  // Builds 5000 nested lists that are properly closed, so depth is the only reason to refuse them.
  deep.append(5000, '[').append(5000, ']');
  EXPECT_NE(error_of(deep), "");
}

TEST(YamlTest, AliasesCannotExpandWithoutBound) {
  // Each level is a list of ten aliases to the level before, so a0 holds 10 texts, a1 stands for
  // 100 and a5 for 1,000,000. The levels up to a9 go far past the limit, though the text itself is
  // under 600 characters.
  std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
  for (int level = 1; level <= 9; ++level) {
    const std::string name = std::to_string(level);
    text.append("a").append(name).append(": &a").append(name).append(" [");
    for (int i = 0; i < 10; ++i) {
      // The first alias goes in without a comma, so level 1 reads "a1: &a1 [*a0, *a0, ...]".
      text += i ? ", *a" : "*a";
      text += std::to_string(level - 1);
    }
    text += "]\n";
  }
  // Only the wording and the limit are checked, since the position depends on where the count runs
  // over.
  EXPECT_NE(error_of(text).find("aliases expand the document beyond 1000000 values"),
            std::string::npos);
}

}  // namespace
}  // namespace corvane
