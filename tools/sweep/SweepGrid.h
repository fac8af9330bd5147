#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One script key set to one value in a variant; the key is spelled as the user gave it.
struct Assignment {
  std::string key;
  std::string value;
};

// The axes of a sweep, built from --vary KEY=VALUE options: each key names an axis, a repeated
// key adds a value to its axis. Cases (--case KEY=V,KEY=V) form one more axis whose points set
// several keys together. The variants are the product of the axes: the cases vary slowest, then
// the --vary axes in the order the keys were first named, the last one fastest.
class SweepGrid {
 public:
  // Upper bound of the product: more variants would not fit any machine's run time.
  static constexpr std::size_t kMaxVariants = 1000000;

  // Adds "KEY=VALUE"; keys compare case-insensitively. Throws std::invalid_argument when the
  // text has no key or no '=', when the value repeats one of its axis or holds a line break, or
  // when the product would exceed kMaxVariants.
  void add(const std::string& option);

  // Adds one case, "KEY=V[,KEY=V...]"; keys compare case-insensitively, a value may hold commas
  // (COMSUB=5,3: a part without '=' continues the value before it). Throws
  // std::invalid_argument when the case is empty or a part has no key, when it names a key twice,
  // names other keys than the cases before it, or a key of a --vary axis, when it repeats an
  // earlier case, or when the product would exceed kMaxVariants.
  void addCase(const std::string& option);

  // Keys as first given, one per axis.
  const std::vector<std::string>& keys() const { return keys_; }
  // The values of an axis, in the order given.
  const std::vector<std::string>& values(std::size_t axis) const { return values_.at(axis); }
  // The keys every case sets, in the order of the first case; empty without cases.
  const std::vector<std::string>& caseKeys() const { return caseKeys_; }
  // The cases in the order given, each with one value per case key.
  const std::vector<std::vector<std::string>>& cases() const { return cases_; }
  // 1 when there is no axis: the script as it is.
  std::size_t variantCount() const;
  // The assignments of variant `index` (from 0): one per --vary axis, then its case's.
  std::vector<Assignment> variant(std::size_t index) const;
  // The case of variant `index`, from 1; 0 without cases.
  std::size_t caseOf(std::size_t index) const;
  // The values the case of variant `index` gives caseKeys(); empty without cases.
  std::vector<std::string> caseValues(std::size_t index) const;

  // A key in the form the script parser compares: upper case, without surrounding blanks.
  static std::string normalKey(const std::string& key);

 private:
  std::vector<std::string> keys_;
  std::vector<std::string> normalKeys_;
  std::vector<std::vector<std::string>> values_;
  std::vector<std::string> caseKeys_;
  std::vector<std::string> normalCaseKeys_;
  std::vector<std::vector<std::string>> cases_;  // per case, one value per case key

  std::size_t axesProduct() const;
  static std::vector<Assignment> caseParts(const std::string& option);
  std::vector<std::string> caseInKeyOrder(const std::string& option,
                                          const std::vector<Assignment>& parts) const;
};
