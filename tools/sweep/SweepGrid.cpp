/*
 * Builds and indexes a sweep's grid of variants from --vary and --case options. add() and
 * addCase() check each option as it arrives and keep each key as given beside its upper-cased
 * form, which they use for comparisons. They refuse any key claimed by both kinds of option. Later
 * cases are reordered to the first case's key order. variant() and caseOf() read an index as a
 * mixed-radix number whose digits pick axis values, with the case as the slowest digit.
 */
#include "sweep/SweepGrid.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <boost/algorithm/string.hpp>

// Every key comparison in this file goes through this form, so "comsub" and " COMSUB " meet as one
// key.
std::string SweepGrid::normalKey(const std::string& key) {
  return boost::to_upper_copy(boost::trim_copy(key));
}

void SweepGrid::add(const std::string& option) {
  // Only the first '=' splits, so "A=x=y" gives key A the value "x=y".
  const std::string::size_type equals = option.find('=');
  const std::string key = equals == std::string::npos ? option : option.substr(0, equals);
  if (equals == std::string::npos || boost::trim_copy(key).empty()) {
    throw std::invalid_argument("--vary " + option + ": expected KEY=VALUE");
  }
  const std::string value = boost::trim_copy(option.substr(equals + 1));
  if (value.find_first_of("\r\n") != std::string::npos) {
    throw std::invalid_argument("--vary " + key + ": a value cannot span lines");
  }
  const std::string normal = normalKey(key);
  if (std::find(normalCaseKeys_.begin(), normalCaseKeys_.end(), normal) != normalCaseKeys_.end()) {
    throw std::invalid_argument("--vary " + key + ": " + boost::trim_copy(key) +
                                " is set by --case too; give its values in one of them");
  }
  const auto axis = std::find(normalKeys_.begin(), normalKeys_.end(), normal);
  if (axis == normalKeys_.end()) {
    // A new axis starts with one value, so it leaves the product unchanged; this guard still
    // refuses one once the product is above half of kMaxVariants.
    if (variantCount() > kMaxVariants / 2) {
      throw std::invalid_argument("--vary " + key + ": more than " + std::to_string(kMaxVariants) +
                                  " variants");
    }
    keys_.push_back(boost::trim_copy(key));
    normalKeys_.push_back(normal);
    values_.push_back({value});
    return;
  }
  // Values compare exactly after trimming, so "1" and "1.0" are two values of one axis.
  std::vector<std::string>& values = values_[axis - normalKeys_.begin()];
  if (std::find(values.begin(), values.end(), value) != values.end()) {
    throw std::invalid_argument("--vary " + key + "=" + value + " is given twice");
  }
  // This is the product with this axis one value longer; the division is exact because the axis
  // size divides the product. With axes of 3 and 4 values and 2 cases, growing the 4-value axis
  // gives 24 / 4 * 5 = 30.
  if (variantCount() / values.size() * (values.size() + 1) > kMaxVariants) {
    throw std::invalid_argument("--vary " + key + ": more than " + std::to_string(kMaxVariants) +
                                " variants");
  }
  values.push_back(value);
}

namespace {

// A number, or nothing (consecutive commas in a list).
bool isListItem(const std::string& piece) {
  // A piece counts only when strtod consumes it to the end, so "3" continues a list while "ABC" or
  // "3x" does not.
  const std::string item = boost::trim_copy(piece);
  if (item.empty()) return true;
  char* end = nullptr;
  std::strtod(item.c_str(), &end);
  return end == item.c_str() + item.size();
}

}  // namespace

std::vector<Assignment> SweepGrid::caseParts(const std::string& option) {
  const std::string malformed = "--case " + option + ": expected KEY=VALUE[,KEY=VALUE...]";
  if (boost::trim_copy(option).empty()) throw std::invalid_argument(malformed);
  std::vector<std::string> pieces;
  // Splitting on every comma and rejoining later lets a value hold commas: "COMSUB=5,3,N=2" splits
  // into "COMSUB=5", "3" and "N=2" and yields COMSUB "5,3" and N "2".
  boost::split(pieces, option, boost::is_any_of(","));
  std::vector<Assignment> parts;
  for (const std::string& piece : pieces) {
    const std::string::size_type equals = piece.find('=');
    if (equals == std::string::npos) {
      // A list value (COMSUB=5,3) goes on with numbers; a key without its value is a slip.
      if (parts.empty() || !isListItem(piece)) {
        throw std::invalid_argument(malformed + " (" + boost::trim_copy(piece) +
                                    " has no =VALUE)");
      }
      // The piece is appended untrimmed, so blanks inside a list stay; only the ends of the joined
      // value are trimmed below.
      parts.back().value += "," + piece;
      continue;
    }
    const std::string key = boost::trim_copy(piece.substr(0, equals));
    if (key.empty()) throw std::invalid_argument(malformed);
    parts.push_back({key, piece.substr(equals + 1)});
  }
  for (Assignment& part : parts) {
    boost::trim(part.value);
    if (part.value.find_first_of("\r\n") != std::string::npos) {
      throw std::invalid_argument("--case " + part.key + ": a value cannot span lines");
    }
  }
  return parts;
}

std::vector<std::string> SweepGrid::caseInKeyOrder(const std::string& option,
                                                   const std::vector<Assignment>& parts) const {
  std::vector<std::string> normals;
  for (const Assignment& part : parts) {
    const std::string normal = normalKey(part.key);
    if (std::find(normals.begin(), normals.end(), normal) != normals.end()) {
      throw std::invalid_argument("--case " + option + ": " + part.key + " is given twice");
    }
    if (std::find(normalKeys_.begin(), normalKeys_.end(), normal) != normalKeys_.end()) {
      throw std::invalid_argument("--case " + option + ": " + part.key +
                                  " is a --vary key too; give its values in one of them");
    }
    normals.push_back(normal);
  }
  if (cases_.empty()) return {};
  std::vector<std::string> values(caseKeys_.size());
  // A later case must name exactly the first case's keys, and its values are stored in that key
  // order, so "b=3,a=4" after "A=1,B=2" stores ["4", "3"].
  for (std::size_t k = 0; k < normalCaseKeys_.size(); ++k) {
    const auto found = std::find(normals.begin(), normals.end(), normalCaseKeys_[k]);
    if (normals.size() != caseKeys_.size() || found == normals.end()) {
      throw std::invalid_argument("--case " + option + ": every case must set the same keys, " +
                                  boost::join(caseKeys_, ", ") + " as the first one");
    }
    values[k] = parts[found - normals.begin()].value;
  }
  return values;
}

void SweepGrid::addCase(const std::string& option) {
  const std::vector<Assignment> parts = caseParts(option);
  std::vector<std::string> values = caseInKeyOrder(option, parts);
  if (cases_.empty()) {
    for (const Assignment& part : parts) {
      caseKeys_.push_back(part.key);
      normalCaseKeys_.push_back(normalKey(part.key));
      values.push_back(part.value);
    }
  }
  // All stored cases share one key order, so a repeat given in another key order is still found.
  const auto same = std::find(cases_.begin(), cases_.end(), values);
  if (same != cases_.end()) {
    throw std::invalid_argument("--case " + option + " repeats case " +
                                std::to_string(same - cases_.begin() + 1));
  }
  if (axesProduct() * (cases_.size() + 1) > kMaxVariants) {
    throw std::invalid_argument("--case " + option + ": more than " + std::to_string(kMaxVariants) +
                                " variants");
  }
  cases_.push_back(std::move(values));
}

std::size_t SweepGrid::axesProduct() const {
  std::size_t count = 1;
  for (const std::vector<std::string>& values : values_) count *= values.size();
  return count;
}

std::size_t SweepGrid::variantCount() const {
  return axesProduct() * std::max<std::size_t>(1, cases_.size());
}

std::size_t SweepGrid::caseOf(std::size_t index) const {
  // Cases vary slowest, so each case covers axesProduct() consecutive indexes: with 6 per case,
  // index 13 is case 3.
  return cases_.empty() ? 0 : index / axesProduct() + 1;
}

std::vector<std::string> SweepGrid::caseValues(std::size_t index) const {
  return cases_.empty() ? std::vector<std::string>{} : cases_.at(caseOf(index) - 1);
}

std::vector<Assignment> SweepGrid::variant(std::size_t index) const {
  if (index >= variantCount()) throw std::out_of_range("no variant " + std::to_string(index));
  // This is taken before the loop below, which divides index down to its digits.
  const std::vector<std::string> caseValues = this->caseValues(index);
  std::vector<Assignment> assignments(keys_.size());
  // The loop walks the axes from the last, which varies fastest. With axes of 2 and 3 values,
  // index 4 picks value 1 of the last axis (4 % 3), then value 1 of the first (4 / 3 % 2).
  for (std::size_t axis = keys_.size(); axis-- > 0;) {
    const std::vector<std::string>& values = values_[axis];
    assignments[axis] = {keys_[axis], values[index % values.size()]};
    index /= values.size();
  }
  for (std::size_t k = 0; k < caseValues.size(); ++k) {
    assignments.push_back({caseKeys_[k], caseValues[k]});
  }
  return assignments;
}
