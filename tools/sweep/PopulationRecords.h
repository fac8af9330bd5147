#pragma once

#include <filesystem>
#include <string>
#include <vector>

// What a run's populations.csv and events.csv say of each of its populations (numbered from 1):
// the iteration at which it last died out, whether it is alive at the end, its gene set, and how
// fast the cells last added to it grew over the invasion window. Columns are found by name, so a
// runner that writes fewer columns leaves the missing values empty.
class PopulationRecords {
 public:
  static constexpr const char* kFileName = "populations.csv";
  static constexpr const char* kEventsFile = "events.csv";

  // Reads the folder's populations.csv and events.csv; a folder without populations.csv gives
  // records that list no population, one without events.csv no invasion rates.
  static PopulationRecords read(const std::filesystem::path& folder);

  // Whether the run wrote populations.csv.
  bool listed() const { return listed_; }
  // Per population: the iteration at which it last fell below the minimal size, "" when alive.
  std::vector<std::string> extinct() const;
  // Per population: "true" or "false"; "" when the run does not say.
  std::vector<std::string> alive() const;
  // Per population: the growth rate of the last cell addition applied to it; "" when none.
  std::vector<std::string> invasionRates() const;
  // The distinct gene sets of the populations alive at the end, in byte order, joined by " + ".
  std::string community() const;

 private:
  struct Population {
    std::string extinct;
    std::string alive;
    std::string genes;
    std::string invasionRate;
  };

  Population& population(std::size_t number);
  void readPopulations(std::istream& csv);
  void readAdditions(std::istream& csv);

  bool listed_ = false;
  std::vector<Population> populations_;  // by number - 1
};
