#ifndef CORVANE_TEXT_REGEX_H_
#define CORVANE_TEXT_REGEX_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"

// PCRE2's own types, kept out of this header.
struct pcre2_real_code_8;
struct pcre2_real_match_context_8;
struct pcre2_real_match_data_8;

namespace corvane {

class RegexMatch;

// PCRE2 gave up on a match, e.g. at its match limit. reason() is PCRE2's own
// text ("match limit exceeded").
class RegexMatchError : public ValueError {
 public:
  RegexMatchError(const std::string& message, std::string reason)
      : ValueError(message), _reason(std::move(reason)) {}
  const std::string& reason() const { return _reason; }

 private:
  std::string _reason;
};

// A compiled regular expression in PCRE2's dialect (Perl-like: \d, (?P<name>...),
// any-character repetition). Texts are UTF-8 and classes follow Unicode: \d
// matches any Unicode decimal digit, the dot one character other than a line
// feed. A subject that is not valid UTF-8 (a file name in another encoding) is
// still searched: its invalid bytes match nothing, not even the dot.
//
// Matching only reads the compiled pattern, so one Regex may be used from
// several threads at once.
class Regex {
 public:
  // PCRE2's match limit unless another is given: far above what any sensible
  // pattern needs on a file name, far below the steps of a pattern that
  // backtracks without end, so that one name cannot hold up the loop.
  static constexpr std::uint32_t DEFAULT_MATCH_LIMIT = 1'000'000;

  // Compiles `pattern`; each match may take up to `match_limit` of PCRE2's
  // steps. Fails with ValueError naming the pattern, PCRE2's message and the
  // offset at which the compiler gave up.
  explicit Regex(std::string pattern, std::uint32_t match_limit = DEFAULT_MATCH_LIMIT);
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();

  const std::string& pattern() const { return _pattern; }

  // The number of capture groups (named ones included), group 0 not counted.
  std::size_t group_count() const { return _groups; }

  // Matches at the start of `subject`; the match need not reach its end.
  // Gives nothing when the pattern does not match there. Fails with
  // RegexMatchError when PCRE2 gives up (for example on its match limit).
  // The match refers to `subject`, which must outlive it.
  std::optional<RegexMatch> match(std::string_view subject) const;

 private:
  struct CodeDeleter {
    void operator()(pcre2_real_code_8* code) const;
  };
  struct MatchContextDeleter {
    void operator()(pcre2_real_match_context_8* context) const;
  };
  std::string _pattern;
  std::unique_ptr<pcre2_real_code_8, CodeDeleter> _code;
  std::unique_ptr<pcre2_real_match_context_8, MatchContextDeleter> _match_context;
  std::size_t _groups = 0;
};

// One successful match: the texts of its groups. Valid while the Regex that
// made it and the subject live.
class RegexMatch {
 public:
  // The text of group `index` (0 is the whole match); nothing when the group
  // took no part in the match. Throws std::out_of_range when the pattern has
  // no such group.
  std::optional<std::string_view> group(std::size_t index) const;
  // The same for a named group; std::out_of_range when no group has `name`.
  std::optional<std::string_view> group(std::string_view name) const;

 private:
  friend class Regex;
  struct MatchDataDeleter {
    void operator()(pcre2_real_match_data_8* data) const;
  };
  RegexMatch(const pcre2_real_code_8* code, std::size_t groups, std::string_view subject,
             std::unique_ptr<pcre2_real_match_data_8, MatchDataDeleter> data);

  const pcre2_real_code_8* _code;
  std::size_t _groups;
  std::string_view _subject;
  std::unique_ptr<pcre2_real_match_data_8, MatchDataDeleter> _data;
};

}  // namespace corvane

#endif  // CORVANE_TEXT_REGEX_H_
