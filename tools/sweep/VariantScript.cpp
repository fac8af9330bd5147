/*
 * Parses a script once into its lines, the bounds of its DECLARE section, its population and phage
 * blocks and its placeholder names, then answers questions about keys and builds variant scripts
 * from those lines. The constructor must find the section before findBlocks runs, because block
 * search is limited to it, and insideBlock, declared, with and seed all rely on the recorded
 * blocks. check and canonical match keys against the key tables of MiraProcessor. with replaces or
 * inserts declaration lines and fills placeholders, and always returns a new vector, leaving
 * lines_ unchanged.
 */
#include "sweep/VariantScript.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>

#include <boost/algorithm/string.hpp>

#include "control/KeyAdvisor.h"
#include "control/MiraProcessor.h"

namespace {

// A line's key as the parser reads it: the text before '=', upper case, without blanks.
std::string keyOf(const std::string& line) {
  // A line without '=' is taken whole, because find returns npos and substr then keeps the rest of
  // the line.
  return SweepGrid::normalKey(line.substr(0, line.find('=')));
}

// " FLOW = 0.5 " gives "0.5"; a line without '=' gives "".
std::string valueOf(const std::string& line) {
  const std::string::size_type equals = line.find('=');
  return equals == std::string::npos ? "" : boost::trim_copy(line.substr(equals + 1));
}

// Region and block end lines match whatever their case and trailing blanks.
bool isStructural(const std::string& line, const std::string& words) {
  // Only trailing blanks are trimmed, so a line with leading blanks never matches.
  return boost::iequals(boost::trim_right_copy(line), words);
}

bool contains(const std::vector<std::string>& keys, const std::string& key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// Returns `to` when no line in [from, to) matches, so callers detect absence by comparing with
// their upper bound.
std::size_t findLine(const std::vector<std::string>& lines, const std::string& words,
                     std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (isStructural(lines[i], words)) return i;
  }
  return to;
}

// Returns the first alias group that contains `key`, or an empty group when the key is unknown.
std::vector<std::string> spellingsOf(const std::string& key) {
  for (const std::vector<std::string>& group : MiraProcessor::parameterKeys()) {
    if (contains(group, key)) return group;
  }
  return {};
}

// ASCII only, whatever the locale.
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// The names of the placeholders {NAME} in `line`: a letter or '_' first, then letters, digits
// and '_', between braces.
std::vector<std::string> placeholdersIn(const std::string& line) {
  std::vector<std::string> names;
  // The search resumes one past each '{', so "{{X}" still yields X from the second brace; "{1x}"
  // and an unclosed "{A" yield nothing. Repeats within a line are kept here and removed by
  // findPlaceholders.
  for (std::size_t open = line.find('{'); open != std::string::npos;
       open = line.find('{', open + 1)) {
    std::size_t end = open + 1;
    if (end == line.size() || !isNameStart(line[end])) continue;
    while (end < line.size() && isNameChar(line[end])) ++end;
    if (end < line.size() && line[end] == '}') names.push_back(line.substr(open + 1, end - open - 1));
  }
  return names;
}

// All spellings of all parameters, flattened, used only as candidates for suggestions.
std::vector<std::string> allParameterKeys() {
  std::vector<std::string> keys;
  for (const std::vector<std::string>& group : MiraProcessor::parameterKeys()) {
    keys.insert(keys.end(), group.begin(), group.end());
  }
  return keys;
}

std::string didYouMean(const std::string& key, const std::vector<std::string>& known) {
  const std::string hint = KeyAdvisor::closest(key, known);
  // An empty hint adds nothing to the message.
  return hint.empty() ? "" : " (did you mean " + hint + "?)";
}

}  // namespace

VariantScript::VariantScript(std::vector<std::string> lines) : lines_(std::move(lines)) {
  // Without a DECLARE line, declare_ is lines_.size(), and the END DECLARE search then also
  // returns the size, so the constructor throws. An END DECLARE before DECLARE is never seen.
  declare_ = findLine(lines_, "DECLARE", 0, lines_.size());
  endDeclare_ = findLine(lines_, "END DECLARE", declare_, lines_.size());
  if (endDeclare_ == lines_.size()) {
    throw std::invalid_argument("the script has no DECLARE ... END DECLARE section");
  }
  // Placeholders are collected from every line, including those outside the section.
  findBlocks();
  findPlaceholders();
}

void VariantScript::findPlaceholders() {
  for (const std::string& line : lines_) {
    for (const std::string& name : placeholdersIn(line)) {
      // The linear check keeps names in order of first use.
      if (!contains(placeholders_, name)) placeholders_.push_back(name);
    }
  }
}

bool VariantScript::isPlaceholder(const std::string& key) const {
  // Only blanks are trimmed: placeholder names are case sensitive, unlike keys, which are
  // normalized.
  return contains(placeholders_, boost::trim_copy(key));
}

VariantScript VariantScript::fromFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::invalid_argument("cannot read " + path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of CRLF files so line matching is the same on every platform.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return VariantScript(std::move(lines));
}

void VariantScript::findBlocks() {
  const std::vector<std::string> cells = MiraProcessor::blockOpeningKeys(false);
  const std::vector<std::string> phages = MiraProcessor::blockOpeningKeys(true);
  // Only lines inside the section are scanned, and lines within a recorded block are skipped by
  // jumping past the block's end line.
  for (std::size_t i = declare_ + 1; i < endDeclare_; ++i) {
    const std::string key = keyOf(lines_[i]);
    const bool phage = contains(phages, key);
    if (!phage && !contains(cells, key)) continue;
    std::size_t end = findLine(lines_, "END POP", i + 1, endDeclare_);
    // A phage block closes at whichever of END POP and END PHAGE comes first; a population block
    // closes only at END POP.
    if (phage) end = std::min(end, findLine(lines_, "END PHAGE", i + 1, endDeclare_));
    if (end == endDeclare_) continue;  // never closed: the runner drops it
    // atoi gives 0 for a missing or non-numeric value. For a repeated number the first block is
    // kept, and the later one is skipped but still jumped over.
    const int number = std::atoi(valueOf(lines_[i]).c_str());
    if (block(number) == nullptr) blocks_.push_back({number, phage, i, end});
    i = end;
  }
}

const VariantScript::Block* VariantScript::block(int number) const {
  for (const Block& candidate : blocks_) {
    if (candidate.number == number) return &candidate;
  }
  return nullptr;
}

// The open and end lines are not inside their block, so global searches still see them.
bool VariantScript::insideBlock(std::size_t line) const {
  return std::any_of(blocks_.begin(), blocks_.end(),
                     [line](const Block& b) { return line > b.open && line < b.end; });
}

// "P12.FLOW" gives 12 and "FLOW"; "P.X" and "PX.Y" fail, and "P1.2.X" splits at the first dot into
// 1 and "2.X". At most 6 digits keeps atoi within int range.
bool VariantScript::splitBlockKey(const std::string& key, int& number, std::string& blockKey) {
  const std::string::size_type dot = key.find('.');
  if (key.size() < 2 || key[0] != 'P' || dot == std::string::npos || dot < 2) return false;
  const std::string digits = key.substr(1, dot - 1);
  const bool numeric =
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (!numeric || digits.size() > 6) return false;
  number = std::atoi(digits.c_str());
  blockKey = key.substr(dot + 1);
  return true;
}

void VariantScript::check(const std::string& given, const std::string& option) const {
  // Placeholders are tested first, so a placeholder named like a key is treated as a placeholder.
  if (isPlaceholder(given)) return;
  const std::string key = SweepGrid::normalKey(given);
  int number = 0;
  std::string blockKey;
  if (splitBlockKey(key, number, blockKey)) {
    const Block* found = block(number);
    if (found == nullptr) {
      throw std::invalid_argument(option + " " + given +
                                  ": the script declares no population or phage " +
                                  std::to_string(number));
    }
    // GENE_ keys are refused before the block key table is consulted.
    if (boost::starts_with(blockKey, "GENE_")) {
      throw std::invalid_argument(option + " " + given + ": gene lines cannot be varied");
    }
    const std::vector<std::string> keys = MiraProcessor::blockKeys(found->phage);
    if (!contains(keys, blockKey)) {
      throw std::invalid_argument(option + " " + given + ": " + blockKey + " is not a key of a " +
                                  (found->phage ? "phage" : "population") + " block" +
                                  didYouMean(blockKey, keys));
    }
    return;
  }
  // The suggestion list for an unknown key holds every parameter spelling and every placeholder.
  if (spellingsOf(key).empty()) {
    std::vector<std::string> known = allParameterKeys();
    known.insert(known.end(), placeholders_.begin(), placeholders_.end());
    throw std::invalid_argument(option + " " + given +
                                ": neither a declaration key of the script language nor a "
                                "placeholder {" +
                                boost::trim_copy(given) + "} of the script" +
                                didYouMean(boost::trim_copy(given), known) +
                                " (a key of population or phage n is written P<n>.KEY)");
  }
}

std::string VariantScript::canonical(const std::string& given) const {
  // Leading zeros vanish through atoi, so "P03.X" and "P3.X" map to the same name. An alias maps
  // to its smallest spelling in byte order, and an unknown key stays normalized.
  if (isPlaceholder(given)) return "{" + boost::trim_copy(given) + "}";
  const std::string key = SweepGrid::normalKey(given);
  int number = 0;
  std::string blockKey;
  if (splitBlockKey(key, number, blockKey)) return "P" + std::to_string(number) + "." + blockKey;
  const std::vector<std::string> spellings = spellingsOf(key);
  return spellings.empty() ? key : *std::min_element(spellings.begin(), spellings.end());
}

std::string VariantScript::declared(const std::string& given) const {
  // Later lines overwrite earlier ones, so the last declaration wins. A block key has no alias
  // group and yields "".
  const std::vector<std::string> spellings = spellingsOf(SweepGrid::normalKey(given));
  std::string value;
  for (std::size_t i = declare_ + 1; i < endDeclare_; ++i) {
    if (!insideBlock(i) && contains(spellings, keyOf(lines_[i]))) value = valueOf(lines_[i]);
  }
  return value;
}

VariantScript::Target VariantScript::target(const std::string& given) const {
  const std::string key = SweepGrid::normalKey(given);
  int number = 0;
  std::string blockKey;
  if (splitBlockKey(key, number, blockKey)) {
    const Block* found = block(number);
    if (found == nullptr) throw std::invalid_argument("no population or phage " + given);
    // For a block the range excludes its open and end lines, so a missing key is added just before
    // the end line.
    return {found->open + 1, found->end, {blockKey}, blockKey};
  }
  return {declare_ + 1, endDeclare_, spellingsOf(key), key};
}

// A key set twice replaces the same lines, so the later value wins, but a missing key set twice
// gets both lines added. The inserted text uses the spelling given after normalization, not the
// canonical one.
std::vector<std::string> VariantScript::with(const std::vector<Assignment>& assignments) const {
  std::map<std::size_t, std::string> replaced;
  std::map<std::size_t, std::vector<std::string>> addedBefore;
  std::vector<std::pair<std::string, std::string>> filled;
  for (const Assignment& assignment : assignments) {
    if (isPlaceholder(assignment.key)) {
      filled.emplace_back("{" + boost::trim_copy(assignment.key) + "}", assignment.value);
      continue;
    }
    const Target where = target(assignment.key);
    // A block's range starts at open + 1, which is past declare_ + 1, so the start line alone
    // tells a global target from a block target.
    const bool global = where.first == declare_ + 1;
    const std::string text = where.key + " = " + assignment.value;
    bool found = false;
    for (std::size_t i = where.first; i < where.last; ++i) {
      // A global key leaves the lines inside blocks alone, even when they use the same key.
      if (global && insideBlock(i)) continue;
      if (!contains(where.keys, keyOf(lines_[i]))) continue;
      replaced[i] = text;
      found = true;
    }
    // Every matching line is replaced. Only when none matches is a line added before the section's
    // or the block's end line, which always lies inside lines_, so the loop below always emits it.
    if (!found) addedBefore[where.last].push_back(text);
  }
  std::vector<std::string> result;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto added = addedBefore.find(i);
    if (added != addedBefore.end())
      result.insert(result.end(), added->second.begin(), added->second.end());
    const auto replacement = replaced.find(i);
    result.push_back(replacement == replaced.end() ? lines_[i] : replacement->second);
    // Only the line at i is filled. Lines inserted before it are not filled, and pairs apply in
    // assignment order, so a value containing a later placeholder is filled again.
    for (const auto& [placeholder, value] : filled) boost::replace_all(result.back(), placeholder, value);
  }
  return result;
}

// Unlike declared, only the exact RANDOM_SEED spelling counts, and the last such line outside the
// blocks wins.
std::string VariantScript::seed() const {
  std::string seed;
  for (std::size_t i = declare_ + 1; i < endDeclare_; ++i) {
    if (!insideBlock(i) && keyOf(lines_[i]) == "RANDOM_SEED") seed = valueOf(lines_[i]);
  }
  return seed;
}
