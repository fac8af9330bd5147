/*
 * Gathers SummaryRows and writes them as CSV. Before the header is written, the widths of the
 * population, substrate and event-kind column groups are taken across all rows. Each row is then
 * padded with empty fields to those widths, so every record has as many fields as the header.
 * field and writeRecord do the quoting and the line ends for every record.
 */
#include "sweep/SummaryTable.h"

#include <algorithm>
#include <cstdio>

#include <boost/algorithm/string/replace.hpp>

namespace {

// The runner's event kinds in the order of its records; kinds unknown to this list follow.
const char* const kKnownKinds[] = {"mutation", "transfer", "gene_loss", "phage_addition",
                                   "cell_addition"};

// The longest of one vector member over all rows, 0 with no rows. The member pointer lets one
// function serve every per-population or per-substrate list.
std::size_t widest(const std::vector<SummaryRow>& rows,
                   std::vector<std::string> SummaryRow::*list) {
  std::size_t width = 0;
  for (const SummaryRow& row : rows) width = std::max(width, (row.*list).size());
  return width;
}

// Writes exactly `width` fields: values {a, b} with width 4 give a, b, "", "", and values past the
// width are dropped.
void appendPadded(std::vector<std::string>& fields, const std::vector<std::string>& values,
                  std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) fields.push_back(i < values.size() ? values[i] : "");
}

// Numbered from 1: prefix "final_P" with width 3 gives final_P1, final_P2, final_P3.
void appendNames(std::vector<std::string>& fields, const std::string& prefix, std::size_t width) {
  for (std::size_t i = 1; i <= width; ++i) fields.push_back(prefix + std::to_string(i));
}

}  // namespace

SummaryTable::SummaryTable(std::vector<std::string> keys, std::vector<std::string> caseKeys,
                           std::vector<long> sizesAt)
    : keys_(std::move(keys)), caseKeys_(std::move(caseKeys)), sizesAt_(std::move(sizesAt)) {}

void SummaryTable::add(SummaryRow row) { rows_.push_back(std::move(row)); }

std::size_t SummaryTable::failedCount() const {
  // Every status other than ok and warnings counts, including a row's default "failed" as well as
  // "interrupted".
  return std::count_if(rows_.begin(), rows_.end(), [](const SummaryRow& row) {
    return row.status != "ok" && row.status != "warnings";
  });
}

std::string SummaryTable::field(const std::string& text) {
  // A text with a comma, quote, CR or LF is quoted and its quotes are doubled: 5"x becomes "5""x".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  return "\"" + boost::replace_all_copy(text, "\"", "\"\"") + "\"";
}

void SummaryTable::writeRecord(std::ostream& out, const std::vector<std::string>& fields) {
  // A comma comes before every field but the first; an empty list writes just CR LF.
  for (std::size_t i = 0; i < fields.size(); ++i) out << (i == 0 ? "" : ",") << field(fields[i]);
  out << "\r\n";
}

// Known kinds come first, in their fixed order and only when some row has them. Other kinds follow
// in order of first appearance over the rows, alphabetical within a row because the map is
// ordered.
std::vector<std::string> SummaryTable::eventKinds() const {
  std::vector<std::string> kinds;
  for (const char* kind : kKnownKinds) {
    const bool seen = std::any_of(rows_.begin(), rows_.end(),
                                  [kind](const SummaryRow& row) { return row.events.count(kind); });
    if (seen) kinds.push_back(kind);
  }
  for (const SummaryRow& row : rows_) {
    for (const auto& entry : row.events) {
      if (std::find(kinds.begin(), kinds.end(), entry.first) == kinds.end()) {
        kinds.push_back(entry.first);
      }
    }
  }
  return kinds;
}

// One width serves every per-population group (final, extinct, alive, invasion rate and each
// requested iteration), so that their columns line up.
std::size_t SummaryTable::populationCount() const {
  std::size_t count = 0;
  for (const auto list :
       {&SummaryRow::sizes, &SummaryRow::extinct, &SummaryRow::alive, &SummaryRow::invasionRate}) {
    count = std::max(count, widest(rows_, list));
  }
  for (const SummaryRow& row : rows_) {
    for (const std::vector<std::string>& sizes : row.sizesAt) count = std::max(count, sizes.size());
  }
  return count;
}

void SummaryTable::write(std::ostream& out) const {
  // The widths are computed once and used for both the header and every row, so the field counts
  // agree.
  const std::size_t populations = populationCount();
  const std::size_t nonspecific = widest(rows_, &SummaryRow::nonspecific);
  const std::size_t specific = widest(rows_, &SummaryRow::specific);
  const std::vector<std::string> kinds = eventKinds();
  std::vector<std::string> header = {"variant", "seed"};
  header.insert(header.end(), keys_.begin(), keys_.end());
  if (!caseKeys_.empty()) {
    header.push_back("case");
    header.insert(header.end(), caseKeys_.begin(), caseKeys_.end());
  }
  header.insert(header.end(), {"status", "iterations", "warnings", "first_warning"});
  appendNames(header, "final_P", populations);
  appendNames(header, "final_NS", nonspecific);
  appendNames(header, "final_SS", specific);
  appendNames(header, "extinct_P", populations);
  header.insert(header.end(), {"settled", "settle_iteration", "last_change"});
  for (const std::string& kind : kinds) header.insert(header.end(), {kind + "_fired", kind + "_refused"});
  appendNames(header, "alive_P", populations);
  appendNames(header, "invasion_rate_P", populations);
  // Grouped by iteration, then by population: iterations {100, 200} with 2 populations give
  // P1@100, P2@100, P1@200, P2@200.
  for (const long iteration : sizesAt_) {
    for (std::size_t k = 1; k <= populations; ++k) {
      header.push_back("P" + std::to_string(k) + "@" + std::to_string(iteration));
    }
  }
  header.insert(header.end(), {"community", "seconds", "error"});
  writeRecord(out, header);
  for (const SummaryRow& row : rows_) {
    std::vector<std::string> fields = {row.variant, row.seed};
    appendPadded(fields, row.values, keys_.size());
    // The case columns appear only when the header has them, so that fields keep matching the
    // header.
    if (!caseKeys_.empty()) {
      fields.push_back(row.caseNumber);
      appendPadded(fields, row.caseValues, caseKeys_.size());
    }
    fields.insert(fields.end(), {row.status, row.iterations, row.warnings, row.firstWarning});
    appendPadded(fields, row.sizes, populations);
    appendPadded(fields, row.nonspecific, nonspecific);
    appendPadded(fields, row.specific, specific);
    appendPadded(fields, row.extinct, populations);
    fields.insert(fields.end(), {row.settled, row.settleIteration, row.lastChange});
    for (const std::string& kind : kinds) {
      const auto counts = row.events.find(kind);
      // A kind that this row lacks leaves both cells empty rather than writing 0.
      const bool known = counts != row.events.end();
      fields.push_back(known ? std::to_string(counts->second.fired) : "");
      fields.push_back(known ? std::to_string(counts->second.refused) : "");
    }
    appendPadded(fields, row.alive, populations);
    appendPadded(fields, row.invasionRate, populations);
    // A requested iteration that the row has no sizes for still yields `populations` empty fields.
    for (std::size_t point = 0; point < sizesAt_.size(); ++point) {
      appendPadded(fields,
                   point < row.sizesAt.size() ? row.sizesAt[point] : std::vector<std::string>{},
                   populations);
    }
    char seconds[32];
    // Three decimals: 12.5 seconds becomes "12.500".
    std::snprintf(seconds, sizeof seconds, "%.3f", row.seconds);
    fields.insert(fields.end(), {row.community, seconds, row.error});
    writeRecord(out, fields);
  }
}
