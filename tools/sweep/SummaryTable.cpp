#include "sweep/SummaryTable.h"

#include <algorithm>
#include <cstdio>

#include <boost/algorithm/string/replace.hpp>

namespace {

std::size_t widest(const std::vector<SummaryRow>& rows,
                   std::vector<std::string> SummaryRow::*list) {
  std::size_t width = 0;
  for (const SummaryRow& row : rows) width = std::max(width, (row.*list).size());
  return width;
}

void appendPadded(std::vector<std::string>& fields, const std::vector<std::string>& values,
                  std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) fields.push_back(i < values.size() ? values[i] : "");
}

void appendNames(std::vector<std::string>& fields, const std::string& prefix, std::size_t width) {
  for (std::size_t i = 1; i <= width; ++i) fields.push_back(prefix + std::to_string(i));
}

}  // namespace

SummaryTable::SummaryTable(std::vector<std::string> keys) : keys_(std::move(keys)) {}

void SummaryTable::add(SummaryRow row) { rows_.push_back(std::move(row)); }

std::size_t SummaryTable::failedCount() const {
  return std::count_if(rows_.begin(), rows_.end(), [](const SummaryRow& row) { return !row.ok; });
}

std::string SummaryTable::field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  return "\"" + boost::replace_all_copy(text, "\"", "\"\"") + "\"";
}

void SummaryTable::writeRow(std::ostream& out, const std::vector<std::string>& fields) const {
  for (std::size_t i = 0; i < fields.size(); ++i) out << (i == 0 ? "" : ",") << field(fields[i]);
  out << "\r\n";
}

void SummaryTable::write(std::ostream& out) const {
  const std::size_t populations = widest(rows_, &SummaryRow::sizes);
  const std::size_t nonspecific = widest(rows_, &SummaryRow::nonspecific);
  const std::size_t specific = widest(rows_, &SummaryRow::specific);
  std::vector<std::string> header = {"variant", "seed"};
  header.insert(header.end(), keys_.begin(), keys_.end());
  header.insert(header.end(), {"status", "iterations"});
  appendNames(header, "final_P", populations);
  appendNames(header, "final_NS", nonspecific);
  appendNames(header, "final_SS", specific);
  header.insert(header.end(), {"seconds", "error"});
  writeRow(out, header);
  for (const SummaryRow& row : rows_) {
    std::vector<std::string> fields = {row.variant, row.seed};
    appendPadded(fields, row.values, keys_.size());
    fields.insert(fields.end(), {row.ok ? "ok" : "failed", row.iterations});
    appendPadded(fields, row.sizes, populations);
    appendPadded(fields, row.nonspecific, nonspecific);
    appendPadded(fields, row.specific, specific);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
    fields.insert(fields.end(), {seconds, row.error});
    writeRow(out, fields);
  }
}
