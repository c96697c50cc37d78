#include "text/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/format.h>
#include <pcre2.h>

#include <stdexcept>

#include "errors/error.h"

namespace corvane {

namespace {

std::string error_message(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  if (length < 0) return fmt::format("PCRE2 error {}", code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

struct CompileContextDeleter {
  void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};

}  // namespace

void Regex::CodeDeleter::operator()(pcre2_real_code_8* code) const { pcre2_code_free(code); }

void Regex::MatchContextDeleter::operator()(pcre2_real_match_context_8* context) const {
  pcre2_match_context_free(context);
}

void RegexMatch::MatchDataDeleter::operator()(pcre2_real_match_data_8* data) const {
  pcre2_match_data_free(data);
}

Regex::Regex(std::string pattern, std::uint32_t match_limit) : _pattern(std::move(pattern)) {
  // The line feed alone ends a line, whatever PCRE2 was built with, so the
  // dot behaves the same on every system.
  std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
      pcre2_compile_context_create(nullptr));
  if (!context) throw std::bad_alloc();
  pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);

  // Anchored here rather than at each match: PCRE2's JIT takes no
  // PCRE2_ANCHORED at match time and leaves such a match to the much slower
  // interpreter, which also allocates its frames anew for every match.
  int error = 0;
  PCRE2_SIZE offset = 0;
  _code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(_pattern.data()), _pattern.size(),
                            PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | PCRE2_ANCHORED,
                            &error, &offset, context.get()));
  if (!_code) {
    throw ValueError(fmt::format("Invalid regular expression '{}': {} at offset {}.", _pattern,
                                 error_message(error), offset));
  }
  // Without JIT support (some platforms) the interpreter does the same work,
  // only slower, so a failure here is no error.
  pcre2_jit_compile(_code.get(), PCRE2_JIT_COMPLETE);
  uint32_t groups = 0;
  pcre2_pattern_info(_code.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
  _groups = groups;
  // The limit holds for the JIT too, which counts its steps its own way.
  _match_context.reset(pcre2_match_context_create(nullptr));
  if (!_match_context) throw std::bad_alloc();
  pcre2_set_match_limit(_match_context.get(), match_limit);
}

Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

std::optional<RegexMatch> Regex::match(std::string_view subject) const {
  std::unique_ptr<pcre2_match_data, RegexMatch::MatchDataDeleter> data(
      pcre2_match_data_create_from_pattern(_code.get(), nullptr));
  if (!data) throw std::bad_alloc();
  const int rc = pcre2_match(_code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()),
                             subject.size(), 0, 0, data.get(), _match_context.get());
  if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
  if (rc < 0) {
    const std::string reason = error_message(rc);
    throw RegexMatchError(
        fmt::format("Regular expression '{}' could not be matched: {}.", _pattern, reason), reason);
  }
  // With PCRE2_MATCH_INVALID_UTF a subject is searched in its valid stretches,
  // and the anchoring then holds at the start of each stretch: a name
  // that begins with an invalid byte could match after it. Only a match that
  // starts at the very beginning counts. (The start character, not ovector[0],
  // which \K may move.)
  if (pcre2_get_startchar(data.get()) != 0) return std::nullopt;
  return RegexMatch(_code.get(), _groups, subject, std::move(data));
}

RegexMatch::RegexMatch(const pcre2_real_code_8* code, std::size_t groups, std::string_view subject,
                       std::unique_ptr<pcre2_real_match_data_8, MatchDataDeleter> data)
    : _code(code), _groups(groups), _subject(subject), _data(std::move(data)) {}

std::optional<std::string_view> RegexMatch::group(std::size_t index) const {
  if (index > _groups) {
    throw std::out_of_range(fmt::format("the regular expression has no group {}", index));
  }
  // Groups beyond the highest one that matched keep PCRE2_UNSET as well, since
  // the match data was made for this pattern and is filled in by pcre2_match.
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(_data.get());
  const PCRE2_SIZE start = ovector[2 * index];
  const PCRE2_SIZE end = ovector[2 * index + 1];
  if (start == PCRE2_UNSET) return std::nullopt;
  return _subject.substr(start, end - start);
}

std::optional<std::string_view> RegexMatch::group(std::string_view name) const {
  const std::string key(name);
  const int number =
      pcre2_substring_number_from_name(_code, reinterpret_cast<PCRE2_SPTR>(key.c_str()));
  if (number < 0) {
    throw std::out_of_range(fmt::format("the regular expression has no group named '{}'", name));
  }
  return group(static_cast<std::size_t>(number));
}

}  // namespace corvane
