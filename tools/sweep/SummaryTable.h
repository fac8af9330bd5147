#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

// One row of the summary: a run that completed, ok or failed.
struct SummaryRow {
  std::string variant;
  std::string seed;
  std::vector<std::string> values;  // one per varied key
  bool ok = false;
  std::string iterations;
  std::vector<std::string> sizes;
  std::vector<std::string> nonspecific;
  std::vector<std::string> specific;
  double seconds = 0;
  std::string error;
};

// The summary of a sweep as CSV (RFC 4180: one header row, CR LF line ends, fields quoted
// where needed): variant, seed, the varied keys, status, iterations, final_P<k>, final_NS<k>,
// final_SS<k>, seconds, error. Rows of runs with fewer populations or substrates than others
// leave the missing columns empty.
class SummaryTable {
 public:
  explicit SummaryTable(std::vector<std::string> keys);

  void add(SummaryRow row);
  void write(std::ostream& out) const;
  std::size_t failedCount() const;
  std::size_t size() const { return rows_.size(); }

  // The field quoted when it holds a comma, a quote or a line break; quotes doubled.
  static std::string field(const std::string& text);

 private:
  void writeRow(std::ostream& out, const std::vector<std::string>& fields) const;

  std::vector<std::string> keys_;
  std::vector<SummaryRow> rows_;
};
