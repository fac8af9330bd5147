#pragma once

#include <string>
#include <vector>

#include "environment/SubstratesSet.h"
#include "genetics/GeneType.h"
#include "genetics/GeneticSpectrumVector.h"
#include "genetics/PopulationGenome.h"

// The values of one POPULATION or PHAGE block of a script, collected line by line. Lines are
// addressed by their index in the script, which every message names. Malformed lines and genes
// are reported on the standard error stream and skipped; the block goes on.
class PopulationDeclaration {
 public:
  // `substrates` names the genes and bounds their numbers; `blockLine` is the opening line.
  PopulationDeclaration(const SubstratesSet& substrates, bool phage, unsigned int blockLine);

  // Populations with more genotypes are refused: one iteration of 1e9 genotypes takes minutes.
  // Programs that must bound their work (the fuzz targets) lower it.
  static double maxGenotypes;

  // The keys a population (phage) block reads; other keys in a block are ignored.
  static std::vector<std::string> blockKeys(bool phage);
  // Every key a block line may start with, end lines included.
  static std::vector<std::string> keys();

  // Reads one line of the block other than its end line.
  void readLine(const std::string& text, unsigned int index);
  // Whether a cell population can be built on `genome` (built from this block); says why not.
  bool describesViableCells(const PopulationGenome& genome) const;
  PopulationGenome genome() const;

  // An empty name in the script stands for the default strategy.
  std::string trophicName() const;
  std::string synthesisName() const;

  double size = 0;
  double deathRate = 0;
  float cprod;
  float cconsNsp;
  float cconsSp;
  std::vector<GeneticSpectrumVector> genes[GENE_V + 1];  // by GeneType
  // The lines that named the strategies (the block's opening line when none did).
  unsigned int trophicLine;
  unsigned int synthesisLine;

 private:
  // One of the numeric keys; false when the value cannot be read.
  bool readValue(const std::string& key, const std::string& value);
  void readGene(GeneType type, const std::string& key, const std::string& text,
                unsigned int index);
  bool readGeneNumber(GeneType type, const std::string& key, const std::string& numberPart,
                      unsigned int index, int& number) const;
  std::string geneName(GeneType type, int subNum) const;

  const SubstratesSet& substrates_;
  bool phage_;
  unsigned int blockLine_;
  std::string trophicName_;
  std::string synthesisName_;
};
