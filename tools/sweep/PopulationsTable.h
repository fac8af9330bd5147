#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// The sweep's populations.csv: the rows of every run's populations.csv (one per population:
// genes label, origin, created, extinct, final size, ...) behind the run's variant and seed, so
// that outcomes can be grouped by gene set across seeds, where population numbers mean
// different organisms. Columns are the runs' columns in order of first appearance.
class PopulationsTable {
 public:
  // Adds the records of one run's populations.csv (RFC 4180, header first).
  void add(const std::string& variant, const std::string& seed, std::istream& csv);
  void write(std::ostream& out) const;
  std::size_t size() const { return rows_.size(); }

  // RFC 4180 records: quoted fields may hold commas, quotes and line breaks; CR LF or LF ends.
  static std::vector<std::vector<std::string>> parse(std::istream& in);

 private:
  std::size_t column(const std::string& name);

  std::vector<std::string> columns_;
  std::vector<std::vector<std::string>> rows_;  // by column index, after variant and seed
};
