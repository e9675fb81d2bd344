#pragma once
// The text mask of a builder level: a small regular-expression language
// compiled into a node program and searched by a backtracking matcher.
// Alternatives by "|" or a line end; "*", "+", "?"; "^", "$", ".", sets,
// groups (at most nine); "\<" and "\>" for word starts and ends, where a
// word character is any letter or digit of the UTF-8 text, or "_".
// Not reentrant: one user-interface thread compiles and searches.

#include <memory>
#include <string>

namespace bookmarks {

struct PatternProgram;
struct PatternDeleter {
    void operator()(PatternProgram* program) const;
};
using PatternPtr = std::unique_ptr<PatternProgram, PatternDeleter>;

// Null on error; the error's text goes to the reporter.
PatternPtr CompilePattern(const char* pattern);
// 1 when the pattern matches somewhere in the NUL-terminated text, else 0
// (also on error).
int MatchPattern(PatternProgram* program, const char* text);

// Receives the text of every compile and match error ("unmatched ()",
// "nested *?+", ...); shows and stores nothing by default.
using PatternErrorReporter = void (*)(const char* message);
void SetPatternErrorReporter(PatternErrorReporter reporter);
void ReportPatternError(const char* message);

// Whether the UTF-8 character at text[at] is a letter, a digit or "_";
// the one before at when before is set (false at the start).
bool IsWordCharAt(const char* text, std::size_t at);
bool IsWordCharBefore(const char* text, std::size_t at);

// Lower case per character of UTF-8 text (invalid bytes kept as they are).
std::string FoldCaseUtf8(const std::string& text);

}  // namespace bookmarks
