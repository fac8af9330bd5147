/*
 * Merges the populations.csv files of many runs into one table keyed by variant and seed: parse
 * splits each file into records, column maps every header name to a shared index in order of first
 * appearance, add places each field under its name's index, and write pads every row to the final
 * header width.
 */
#include "sweep/PopulationsTable.h"

#include <algorithm>
#include <iterator>

#include "sweep/SummaryTable.h"

std::vector<std::vector<std::string>> PopulationsTable::parse(std::istream& in) {
  const std::string text(std::istreambuf_iterator<char>(in), {});
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool pending = false;  // a record has begun
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    pending = true;
    if (quoted) {
      // Inside quotes a doubled quote stands for one literal quote.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      // A quote opens quoting wherever it appears in an unquoted field.
      quoted = true;
    } else if (c == ',') {
      record.push_back(field);
      field.clear();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      record.push_back(field);
      records.push_back(record);
      field.clear();
      record.clear();
      pending = false;
    } else {
      field += c;
    }
  }
  // A last record with no line break is still kept; empty input yields no records.
  if (pending) {
    record.push_back(field);
    records.push_back(record);
  }
  return records;
}

std::size_t PopulationsTable::column(const std::string& name) {
  const auto found = std::find(columns_.begin(), columns_.end(), name);
  if (found != columns_.end()) return static_cast<std::size_t>(found - columns_.begin());
  columns_.push_back(name);
  return columns_.size() - 1;
}

void PopulationsTable::add(const std::string& variant, const std::string& seed,
                           std::istream& csv) {
  const std::vector<std::vector<std::string>> records = parse(csv);
  if (records.empty()) return;
  std::vector<std::size_t> at;
  for (const std::string& name : records.front()) at.push_back(column(name));
  for (std::size_t r = 1; r < records.size(); ++r) {
    std::vector<std::string> row = {variant, seed};
    for (std::size_t f = 0; f < records[r].size() && f < at.size(); ++f) {
      // Rows grow only as far as their own fields reach; a repeated header name overwrites the
      // earlier value in the same column, and fields beyond the header are dropped.
      if (row.size() < at[f] + 3) row.resize(at[f] + 3);
      row[at[f] + 2] = records[r][f];
    }
    rows_.push_back(std::move(row));
  }
}

void PopulationsTable::write(std::ostream& out) const {
  std::vector<std::string> header = {"variant", "seed"};
  header.insert(header.end(), columns_.begin(), columns_.end());
  SummaryTable::writeRecord(out, header);
  for (std::vector<std::string> row : rows_) {
    // Rows added before later runs introduced new columns are shorter, so each copy is padded with
    // empty fields.
    row.resize(header.size());
    SummaryTable::writeRecord(out, row);
  }
}
