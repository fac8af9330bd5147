#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The blanks and the case of script text as the C locale defines them, which the library never
// replaces: ' ', '\t', '\n', '\v', '\f' and '\r' are blanks, and only 'a' to 'z' have another
// case. Checked byte by byte without a locale lookup, as the parsers read every line with them.
namespace AsciiText {

inline bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline void toUpper(std::string& text) {
  for (char& c : text) c = upper(c);
}

inline std::string upperCased(std::string text) {
  toUpper(text);
  return text;
}

// The length of `text` without its trailing blanks.
inline std::size_t trimmedEnd(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && isBlank(text[end - 1])) --end;
  return end;
}

inline std::string trimmed(const std::string& text) {
  const std::size_t end = trimmedEnd(text);
  std::size_t start = 0;
  while (start < end && isBlank(text[start])) ++start;
  return text.substr(start, end - start);
}

inline void trim(std::string& text) {
  text.erase(trimmedEnd(text));
  std::size_t start = 0;
  while (start < text.size() && isBlank(text[start])) ++start;
  text.erase(0, start);
}

// True when the first `length` bytes of `text` equal those of `words` whatever their case.
inline bool equalIgnoringCase(const std::string& text, const std::string& words,
                              std::size_t length) {
  for (std::size_t k = 0; k < length; ++k) {
    if (upper(text[k]) != upper(words[k])) return false;
  }
  return true;
}

inline bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && equalIgnoringCase(text, prefix, prefix.size());
}

// Calls visit(start, count) for each piece of `text` between runs of the `separators` (a run
// counts as one separator), in order, until visit returns false; a separator at either end
// leaves an empty piece there, and an empty text is one empty piece.
template <typename Visit>
void forEachPiece(const std::string& text, const char* separators, Visit visit) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(separators, start);
    if (end == std::string::npos) {
      visit(start, text.size() - start);
      return;
    }
    if (!visit(start, end - start)) return;
    start = text.find_first_not_of(separators, end);
    if (start == std::string::npos) start = text.size();
  }
}

// The pieces of `text` that forEachPiece() visits.
inline std::vector<std::string> split(const std::string& text, const char* separators) {
  std::vector<std::string> pieces;
  forEachPiece(text, separators, [&](std::size_t start, std::size_t count) {
    pieces.push_back(text.substr(start, count));
    return true;
  });
  return pieces;
}

}  // namespace AsciiText
