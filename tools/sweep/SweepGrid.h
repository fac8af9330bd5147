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
// key adds a value to its axis. The variants are the product of the axes in the order the keys
// were first named, the last axis varying fastest.
class SweepGrid {
 public:
  // Upper bound of the product: more variants would not fit any machine's run time.
  static constexpr std::size_t kMaxVariants = 1000000;

  // Adds "KEY=VALUE"; keys compare case-insensitively. Throws std::invalid_argument when the
  // text has no key or no '=', when the value repeats one of its axis or holds a line break, or
  // when the product would exceed kMaxVariants.
  void add(const std::string& option);

  // Keys as first given, one per axis.
  const std::vector<std::string>& keys() const { return keys_; }
  // The values of an axis, in the order given.
  const std::vector<std::string>& values(std::size_t axis) const { return values_.at(axis); }
  // 1 when there is no axis: the script as it is.
  std::size_t variantCount() const;
  // The assignments of variant `index` (from 0), one per axis.
  std::vector<Assignment> variant(std::size_t index) const;

  // A key in the form the script parser compares: upper case, without surrounding blanks.
  static std::string normalKey(const std::string& key);

 private:
  std::vector<std::string> keys_;
  std::vector<std::string> normalKeys_;
  std::vector<std::vector<std::string>> values_;
};
