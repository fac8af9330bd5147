#include "sweep/SweepGrid.h"

#include <algorithm>
#include <stdexcept>

#include <boost/algorithm/string.hpp>

std::string SweepGrid::normalKey(const std::string& key) {
  return boost::to_upper_copy(boost::trim_copy(key));
}

void SweepGrid::add(const std::string& option) {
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
  const auto axis = std::find(normalKeys_.begin(), normalKeys_.end(), normal);
  if (axis == normalKeys_.end()) {
    if (variantCount() > kMaxVariants / 2) {
      throw std::invalid_argument("--vary " + key + ": more than " + std::to_string(kMaxVariants) +
                                  " variants");
    }
    keys_.push_back(boost::trim_copy(key));
    normalKeys_.push_back(normal);
    values_.push_back({value});
    return;
  }
  std::vector<std::string>& values = values_[axis - normalKeys_.begin()];
  if (std::find(values.begin(), values.end(), value) != values.end()) {
    throw std::invalid_argument("--vary " + key + "=" + value + " is given twice");
  }
  if (variantCount() / values.size() * (values.size() + 1) > kMaxVariants) {
    throw std::invalid_argument("--vary " + key + ": more than " + std::to_string(kMaxVariants) +
                                " variants");
  }
  values.push_back(value);
}

std::size_t SweepGrid::variantCount() const {
  std::size_t count = 1;
  for (const std::vector<std::string>& values : values_) count *= values.size();
  return count;
}

std::vector<Assignment> SweepGrid::variant(std::size_t index) const {
  if (index >= variantCount()) throw std::out_of_range("no variant " + std::to_string(index));
  std::vector<Assignment> assignments(keys_.size());
  for (std::size_t axis = keys_.size(); axis-- > 0;) {
    const std::vector<std::string>& values = values_[axis];
    assignments[axis] = {keys_[axis], values[index % values.size()]};
    index /= values.size();
  }
  return assignments;
}
