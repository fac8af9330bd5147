#pragma once

#include <cstddef>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// One row of the summary: a run that ended.
struct SummaryRow {
  struct Events {
    long fired = 0;
    long refused = 0;
  };

  std::string variant;
  std::string seed;
  std::vector<std::string> values;  // one per varied key
  std::string caseNumber;           // from 1; "" without cases
  std::vector<std::string> caseValues;  // one per case key
  std::string status = "failed";     // ok, warnings, failed, interrupted
  std::string iterations;
  std::string warnings;
  std::string firstWarning;
  std::vector<std::string> sizes;
  std::vector<std::string> nonspecific;
  std::vector<std::string> specific;
  std::vector<std::string> extinct;  // per population: the iteration, "" when never
  std::string settled;               // yes, no; "" when unknown
  std::string settleIteration;
  std::string lastChange;
  std::map<std::string, Events> events;  // by kind, from the run's manifest
  std::vector<std::string> alive;        // per population: true, false; "" when unknown
  std::vector<std::string> invasionRate;          // per population: "" when no cells were added
  std::vector<std::vector<std::string>> sizesAt;  // per requested iteration, per population
  std::string community;
  double seconds = 0;
  std::string error;
};

// The summary of a sweep as CSV (RFC 4180: one header row, CR LF line ends, fields quoted
// where needed): variant, seed, the varied keys, case and the case keys (with cases alone),
// status, iterations, warnings, first_warning, final_P<k>, final_NS<k>, final_SS<k>,
// extinct_P<k>, settled, settle_iteration, last_change, <kind>_fired and <kind>_refused per event
// kind, alive_P<k>, invasion_rate_P<k>, P<k>@<I> per requested iteration I, community, seconds,
// error. Rows of runs with fewer populations, substrates or event kinds than others leave the
// missing columns empty.
class SummaryTable {
 public:
  explicit SummaryTable(std::vector<std::string> keys, std::vector<std::string> caseKeys = {},
                        std::vector<long> sizesAt = {});

  void add(SummaryRow row);
  void write(std::ostream& out) const;
  // Runs that did not complete (failed or interrupted).
  std::size_t failedCount() const;
  std::size_t size() const { return rows_.size(); }

  // The field quoted when it holds a comma, a quote or a line break; quotes doubled.
  static std::string field(const std::string& text);
  // One CSV record with its CR LF.
  static void writeRecord(std::ostream& out, const std::vector<std::string>& fields);

 private:
  std::vector<std::string> eventKinds() const;
  std::size_t populationCount() const;

  std::vector<std::string> keys_;
  std::vector<std::string> caseKeys_;
  std::vector<long> sizesAt_;
  std::vector<SummaryRow> rows_;
};
