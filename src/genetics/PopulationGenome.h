#pragma once

#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "genetics/GeneType.h"
#include "genetics/GeneticSpectrumVector.h"
#include "genetics/PopulationGenomeID.h"

// The polymorphic genome of one population: four lists of allele spectra and the identity code
// that names the population's strategies and the genes it carries. Every addition and deletion
// keeps the code in step with the lists; callers that edit a list in place through
// getGenesVectorPointer take that duty over.
//
// Two rules select a list by type. List access (getNumOfGenes, getGenesVector...,
// getSpectrumRaw...) maps 0, 1, 2 to genesN, genesS, genesP and any other value to genesI.
// Per-gene operations accept 0 to 3 only and report any other type. Refusals are reported on
// the run's log (RunLog), one line each, and leave the genome unchanged. Value type,
// not thread-safe.
class MICROCOSM_EXPORT PopulationGenome {
 public:
  // An empty strategy name stands for SYMBIOTIC or SIMPLE. Genes are taken in list order; a gene
  // whose number repeats an earlier one of its list or does not fit the code is left out with
  // the message addNewGene gives.
  PopulationGenome(std::string trophicStrategy, std::string synthesisStrategy,
                   const std::vector<GeneticSpectrumVector>& genesN,
                   const std::vector<GeneticSpectrumVector>& genesS,
                   const std::vector<GeneticSpectrumVector>& genesP,
                   const std::vector<GeneticSpectrumVector>& genesI);
  PopulationGenome(int ts, int ss, const std::vector<GeneticSpectrumVector>& genesN,
                   const std::vector<GeneticSpectrumVector>& genesS,
                   const std::vector<GeneticSpectrumVector>& genesP,
                   const std::vector<GeneticSpectrumVector>& genesI);

  // Genes of types N, S and P; the fourth list is not counted.
  int getGeneCount() const;
  int getNumOfGenes(GeneType type) const;
  std::vector<GeneticSpectrumVector>* getGenesVectorPointer(GeneType type);
  std::vector<GeneticSpectrumVector> getGenesVector(GeneType type) const;
  // Throw std::out_of_range for a position outside the list.
  GeneticSpectrumVector& getSpectrumRaw(GeneType type, int position);
  GeneticSpectrumVector* getSpectrumRawPointer(GeneType type, int position);

  // The per-gene queries return -2 for an unknown type and -1 for a missing gene.
  int getAllelesNumber(GeneType type, int subNum);
  float getAlleleValue(GeneType type, int subNum, int direction, int n);
  float getMostPresentedAlleleValue(GeneType type, int subNum);
  // Gene numbers of the genes at positions start to start + partSize - 1; empty, with a message,
  // when the stretch does not lie within the list, and empty for an unknown type.
  std::vector<unsigned int> getGenesNumbers(GeneType type, unsigned int start,
                                            unsigned int partSize);

  // False, with the missing-gene message, when the genome has no such gene.
  bool doMutation(GeneType type, int subNum, float fromValue, float toValue, float concentration);
  // Refuses a gene the genome has and a number the code cannot hold: N, P and fourth-list genes
  // are numbered 0 to 30, S genes from 0.
  void addNewGene(GeneType type, int subNum, const std::vector<float>& alleleValues,
                  const std::vector<float>& alleleConcentrations);
  // subNums[t] and alleleValues[t] list new one-allele genes of type t. The genes addNewGene
  // would refuse, and repeats within a list, are reported and erased from both arguments, which
  // then list exactly the genes added. Throws std::out_of_range, changing nothing, when a
  // non-empty list has a type above 3 or fewer allele values than gene numbers.
  void addNewGenes(std::vector<std::vector<unsigned int>>& subNums,
                   std::vector<std::vector<float>>& alleleValues);
  void deleteGene(GeneType type, int subNum);
  // Deletes genes of types 0 to 3; numbers the genome lacks are reported and erased, so the
  // arguments then list exactly the genes deleted.
  void deleteGenes(std::vector<unsigned int>& n, std::vector<unsigned int>& s,
                   std::vector<unsigned int>& p, std::vector<unsigned int>& i);
  // Merges the spectra of `otherSize` joining cells into those of the `thisSize` cells here,
  // gene with gene of the same number. Refused when the codes or the gene sets differ; joining
  // cells too few to give a finite weight change nothing. The caller updates the population
  // size.
  void appendGenome(const PopulationGenome& other, double otherSize, double thisSize);
  // One allele per gene, the most presented one; a P gene's stored name gets one more "P".
  // The new code keeps the strategies and has v = 0.
  PopulationGenome getMostPresentedMonomorphicGenome() const;
  // The same genome as getMostPresentedMonomorphicGenome.
  PopulationGenome getStochasticMonomorphicGenome() const;
  // Called by every reproduction step; spectra keep all their alleles.
  void removeUnusedAlleles();

  std::vector<GeneticSpectrumVector> genesN;
  std::vector<GeneticSpectrumVector> genesS;
  std::vector<GeneticSpectrumVector> genesP;
  std::vector<GeneticSpectrumVector> genesI;
  PopulationGenomeID genomeID;

 private:
  // The gene a per-gene query reads, or null with the query's failure value.
  struct Located {
    GeneticSpectrumVector* gene;
    int failure;
  };

  std::vector<GeneticSpectrumVector>* perGeneList(GeneType type, const char* caller);
  Located locate(GeneType type, int subNum, const char* caller);
  bool admits(int type, long long subNum) const;
  void appendGene(int type, const GeneticSpectrumVector& gene);
  void removeGene(int type, long long subNum);
  void addMonomorphicGenes(int type, std::vector<unsigned int>& subNums,
                           std::vector<float>& alleleValues);
  void deleteListedGenes(int type, std::vector<unsigned int>& subNums);
  bool holdsSameGenesAs(const PopulationGenome& other) const;
};
