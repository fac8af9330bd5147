/*
 * Reads a run's populations.csv and the applied cell additions in its events.csv into one record
 * per population number. Both files are parsed by PopulationsTable::parse, whose first row is
 * taken as the header. The vector grows to the highest number seen, so skipped numbers leave
 * records with empty fields. The accessors read the records back one field at a time in number
 * order.
 */
#include "sweep/PopulationRecords.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <boost/algorithm/string/join.hpp>

#include "sweep/PopulationsTable.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

// Beyond any run: a larger number in a damaged file is not a population.
constexpr unsigned long kMostPopulations = 1000000;

// The value of the record's field under `name` in the header; "" when there is none.
std::string fieldOf(const Records& records, std::size_t record, const std::string& name) {
  // The header is the first row; callers pass only record indexes of 1 or more, so the table has a
  // header.
  const std::vector<std::string>& header = records.front();
  for (std::size_t f = 0; f < header.size(); ++f) {
    // A row shorter than the header gives "" for the missing fields.
    if (header[f] == name) return f < records[record].size() ? records[record][f] : "";
  }
  return "";
}

// A population number of the records (from 1); 0 when the field holds none.
std::size_t numberOf(const std::string& field) {
  char* end = nullptr;
  const unsigned long number = std::strtoul(field.c_str(), &end, 10);
  // A minus sign is refused because strtoul would wrap it to a huge value. For example, "3" gives
  // 3, while "-1", "3x" and "" give 0.
  const bool whole = !field.empty() && *end == '\0' && field.find('-') == std::string::npos;
  // An out-of-range value comes back from strtoul as ULONG_MAX, which is above the limit and so
  // also gives 0.
  return whole && number <= kMostPopulations ? number : 0;
}

}  // namespace

PopulationRecords PopulationRecords::read(const std::filesystem::path& folder) {
  PopulationRecords records;
  std::ifstream populations((folder / kFileName).string(), std::ios::binary);
  if (populations) {
    records.listed_ = true;
    records.readPopulations(populations);
  }
  std::ifstream events((folder / kEventsFile).string(), std::ios::binary);
  if (events) records.readAdditions(events);
  return records;
}

PopulationRecords::Population& PopulationRecords::population(std::size_t number) {
  // Number must be at least 1. For example, number 5 with two records grows the vector to five,
  // leaving records 3 and 4 empty.
  if (populations_.size() < number) populations_.resize(number);
  return populations_[number - 1];
}

void PopulationRecords::readPopulations(std::istream& csv) {
  const Records rows = PopulationsTable::parse(csv);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const std::size_t number = numberOf(fieldOf(rows, r, "population"));
    if (number == 0) continue;
    Population& listed = population(number);
    // A number listed twice keeps the values of its last row.
    listed.extinct = fieldOf(rows, r, "extinct");
    listed.alive = fieldOf(rows, r, "alive");
    listed.genes = fieldOf(rows, r, "genes");
  }
}

// The cells of an addition join the population it created, else the one it names.
void PopulationRecords::readAdditions(std::istream& csv) {
  const Records rows = PopulationsTable::parse(csv);
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (fieldOf(rows, r, "kind") != "cell_addition" || fieldOf(rows, r, "applied") != "yes") {
      continue;
    }
    const std::string created = fieldOf(rows, r, "new_population");
    // For example, an addition with new_population "7" goes to population 7. With new_population
    // empty and population "2", it goes to population 2.
    const std::size_t number = numberOf(created.empty() ? fieldOf(rows, r, "population") : created);
    // A later applied addition to the same population replaces the earlier rate, so the last one
    // is kept.
    if (number > 0) population(number).invasionRate = fieldOf(rows, r, "growth_rate");
  }
}

std::vector<std::string> PopulationRecords::extinct() const {
  std::vector<std::string> values;
  // There is one entry per record, gaps included, so entry i is population i + 1.
  for (const Population& population : populations_) values.push_back(population.extinct);
  return values;
}

std::vector<std::string> PopulationRecords::alive() const {
  std::vector<std::string> values;
  for (const Population& population : populations_) values.push_back(population.alive);
  return values;
}

std::vector<std::string> PopulationRecords::invasionRates() const {
  std::vector<std::string> values;
  for (const Population& population : populations_) values.push_back(population.invasionRate);
  return values;
}

std::string PopulationRecords::community() const {
  std::vector<std::string> sets;
  for (const Population& population : populations_) {
    // Only the exact text "true" counts as alive.
    if (population.alive == "true") sets.push_back(population.genes);
  }
  // Sorting first lets unique remove every duplicate. For example, "b", "a", "b" becomes "a + b",
  // and no living population gives "".
  std::sort(sets.begin(), sets.end());
  sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
  return boost::algorithm::join(sets, " + ");
}
