#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sweep/SweepGrid.h"

// A script and the variants of it that a sweep runs. A key of the declaration section (FLOW,
// COMSUB, ...) is set by replacing its lines outside population blocks, or by a line added
// just before END DECLARE when the script has none. P<n>.KEY sets KEY inside the block of
// population or phage n the same way, a line added before the block's end line when missing.
// A placeholder {NAME} anywhere in the script (a count, a command's parameter, a list) is
// filled by the axis named NAME, which must then exist: NAME is spelled exactly as in braces.
class VariantScript {
 public:
  // Throws std::invalid_argument when the script has no DECLARE ... END DECLARE section.
  explicit VariantScript(std::vector<std::string> lines);
  // Reads a script file as the runner does (line ends and carriage returns removed).
  static VariantScript fromFile(const std::string& path);

  // Throws std::invalid_argument, naming the option, the key (and the nearest known one),
  // unless `key` can be set in this script.
  void check(const std::string& key, const std::string& option = "--vary") const;
  // The one name of the key whatever its spelling: "{NAME}" for a placeholder, "P<n>.KEY" for a
  // block key, the parameter's first spelling in byte order for an alias. `key` passed check().
  std::string canonical(const std::string& key) const;
  // The placeholders of the script, each once, in order of first use.
  const std::vector<std::string>& placeholders() const { return placeholders_; }
  // The last value a declaration line outside the blocks gives `key` (any of its spellings);
  // empty when none does.
  std::string declared(const std::string& key) const;
  // The script with every assignment applied; the keys must have passed check().
  std::vector<std::string> with(const std::vector<Assignment>& assignments) const;
  // The value of the script's own RANDOM_SEED line; empty when it has none.
  std::string seed() const;

 private:
  struct Block {
    int number;
    bool phage;
    std::size_t open;  // the POPULATION (PHAGE) line
    std::size_t end;   // its end line
  };
  struct Target {
    std::size_t first;  // the lines searched: [first, last)
    std::size_t last;
    std::vector<std::string> keys;  // the spellings of the key
    std::string key;                // the spelling written
  };

  void findBlocks();
  void findPlaceholders();
  bool isPlaceholder(const std::string& key) const;
  const Block* block(int number) const;
  bool insideBlock(std::size_t line) const;
  Target target(const std::string& key) const;
  static bool splitBlockKey(const std::string& key, int& number, std::string& blockKey);

  std::vector<std::string> lines_;
  std::size_t declare_ = 0;
  std::size_t endDeclare_ = 0;
  std::vector<Block> blocks_;
  std::vector<std::string> placeholders_;
};
