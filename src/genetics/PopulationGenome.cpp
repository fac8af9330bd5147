/*
 * Holds a population's genes as four lists of allele spectra, for N, S and P genes and a fourth
 * list that also answers for other types, and keeps genomeID's gene part in step with them.
 * Additions pass admits then appendGene and removals go through removeGene; both update the code,
 * so debug builds assert after each change that code and lists agree. Lookups by gene number go
 * through locate, which reports a bad type or missing gene with a message and a negative result.
 * appendGenome merges an equally coded genome weighted by group sizes.
 */
#include "genetics/PopulationGenome.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>

#include "control/RunLog.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

namespace {

using Genes = std::vector<GeneticSpectrumVector>;

constexpr int kGeneLists = 4;
// Member pointers indexed by GeneType values 0 to 3, so a type number selects its list directly.
constexpr Genes PopulationGenome::*kListOfType[kGeneLists] = {
    &PopulationGenome::genesN, &PopulationGenome::genesS, &PopulationGenome::genesP,
    &PopulationGenome::genesI};

// Bit 31 of a mask is its sign.
constexpr long long kHighestMaskedNumber = 30;

bool isPerGeneType(long long type) { return type >= 0 && type < kGeneLists; }

// Types outside 0 to 3, such as GENE_V, are served by the genesI list.
Genes PopulationGenome::*listMember(GeneType type) {
  return isPerGeneType(type) ? kListOfType[type] : kListOfType[GENE_I];
}

// Returns genes.size() when no gene has the number, which callers test before indexing. Lists are
// in addition order, not sorted, so the search is linear.
std::size_t positionOf(const Genes& genes, long long subNum) {
  auto found =
      std::find_if(genes.begin(), genes.end(),
                   [subNum](const GeneticSpectrumVector& gene) { return gene.subNum == subNum; });
  return static_cast<std::size_t>(found - genes.begin());
}

bool contains(const Genes& genes, long long subNum) {
  return positionOf(genes, subNum) < genes.size();
}

// A gene edited in through getGenesVectorPointer may carry a number no mask can hold; it has no
// bit rather than a shift out of range.
int maskBit(long long subNum) {
  // E.g. 3 gives 8; 31 or -1 give 0.
  return subNum >= 0 && subNum <= kHighestMaskedNumber ? 1 << subNum : 0;
}

// GENE_N selects n, GENE_P selects d, and every other type, the fourth list included, selects i.
int& maskOf(PopulationGenomeID& code, int type) {
  if (type == GENE_N) return code.n;
  return type == GENE_P ? code.d : code.i;
}

void recordGene(PopulationGenomeID& code, int type, int subNum) {
  if (type == GENE_S) {
    // upper_bound keeps c ascending, so codes built in different addition orders compare equal.
    code.c.insert(std::upper_bound(code.c.begin(), code.c.end(), subNum), subNum);
  } else {
    maskOf(code, type) |= maskBit(subNum);
  }
}

// Debug builds check after every change that the code still describes the gene lists.
[[maybe_unused]] bool codeMatchesGenes(const PopulationGenome& genome) {
  // Copying the whole code keeps ts, ss and any other fields, so only the gene part is rebuilt
  // from the lists and compared.
  PopulationGenomeID expected = genome.genomeID;
  expected.c.clear();
  for (int type : {GENE_N, GENE_P, GENE_I}) maskOf(expected, type) = 0;
  for (int type : {GENE_N, GENE_S, GENE_P, GENE_I}) {
    for (const GeneticSpectrumVector& gene : genome.*kListOfType[type]) {
      recordGene(expected, type, gene.subNum);
    }
  }
  return expected == genome.genomeID;
}

void forgetGene(PopulationGenomeID& code, int type, int subNum) {
  if (type == GENE_S) {
    auto found = std::find(code.c.begin(), code.c.end(), subNum);
    if (found != code.c.end()) code.c.erase(found);
  } else {
    maskOf(code, type) &= ~maskBit(subNum);
  }
}

// Checked before any change, so a bad call leaves genome and arguments as they were.
void requireAddableLists(const std::vector<std::vector<unsigned int>>& subNums,
                         const std::vector<std::vector<float>>& alleleValues) {
  for (std::size_t t = 0; t < subNums.size(); ++t) {
    // Types with no numbers are skipped even beyond the fourth, and surplus allele values are
    // allowed. E.g. subNums {{}, {2, 5}} with alleleValues {{}, {1.0}} throws for type 1.
    if (subNums[t].empty()) continue;
    const std::string type = std::to_string(t);
    if (t >= kGeneLists) {
      throw std::out_of_range("PopulationGenome::addNewGenes: no gene type " + type);
    }
    if (t >= alleleValues.size() || alleleValues[t].size() < subNums[t].size()) {
      throw std::out_of_range("PopulationGenome::addNewGenes: too few allele values for type " +
                              type);
    }
  }
}

}  // namespace

// An empty strategy name selects the defaults: IncreasersCollection::SYMBIOTIC for trophic and
// "SIMPLE" for synthesis.
PopulationGenome::PopulationGenome(std::string trophicStrategy, std::string synthesisStrategy,
                                   const Genes& genesN, const Genes& genesS, const Genes& genesP,
                                   const Genes& genesI)
    : PopulationGenome(
          IncreasersCollection::getIncreaserID(
              trophicStrategy.empty() ? IncreasersCollection::SYMBIOTIC : trophicStrategy),
          SynthesisStrategies::getSynthStrategyID(synthesisStrategy.empty() ? "SIMPLE"
                                                                            : synthesisStrategy),
          genesN, genesS, genesP, genesI) {}

PopulationGenome::PopulationGenome(int ts, int ss, const Genes& declaredN, const Genes& declaredS,
                                   const Genes& declaredP, const Genes& declaredI) {
  // genomeID starts with its default gene part; each admitted gene is recorded as it is appended,
  // so code and lists match from the start.
  genomeID.ts = ts;
  genomeID.ss = ss;
  const Genes* declared[kGeneLists] = {&declaredN, &declaredS, &declaredP, &declaredI};
  for (int type = 0; type < kGeneLists; ++type) {
    for (const GeneticSpectrumVector& gene : *declared[type]) {
      // Declared genes pass the same checks as later additions: a repeated or out-of-range number
      // is refused with a message and the rest are kept.
      if (admits(type, gene.subNum)) appendGene(type, gene);
    }
  }
}

int PopulationGenome::getGeneCount() const {
  return static_cast<int>(genesN.size() + genesS.size() + genesP.size());
}

int PopulationGenome::getNumOfGenes(GeneType type) const {
  return static_cast<int>((this->*listMember(type)).size());
}

Genes* PopulationGenome::getGenesVectorPointer(GeneType type) { return &(this->*listMember(type)); }

// Returns a copy; only the pointer from getGenesVectorPointer allows editing a list in place, and
// such edits do not update genomeID.
Genes PopulationGenome::getGenesVector(GeneType type) const { return this->*listMember(type); }

GeneticSpectrumVector& PopulationGenome::getSpectrumRaw(GeneType type, int position) {
  // A negative position turns into one far beyond the end, which at() rejects.
  return (this->*listMember(type)).at(static_cast<std::size_t>(position));
}

GeneticSpectrumVector* PopulationGenome::getSpectrumRawPointer(GeneType type, int position) {
  return &getSpectrumRaw(type, position);
}

int PopulationGenome::getAllelesNumber(GeneType type, int subNum) {
  Located found = locate(type, subNum, "PopulationGenome::getAllelesNumber: ");
  // Returns -2 when the type has no list and -1 when the gene is missing, after a message prefixed
  // with this method's name.
  return found.gene ? found.gene->getAllelesNumber() : found.failure;
}

float PopulationGenome::getAlleleValue(GeneType type, int subNum, int direction, int n) {
  Located found = locate(type, subNum, "");
  // The same -2 and -1 come back as floats, here without a caller prefix in the message.
  return found.gene ? found.gene->getAlleleValue(direction, n) : found.failure;
}

float PopulationGenome::getMostPresentedAlleleValue(GeneType type, int subNum) {
  Located found = locate(type, subNum, "");
  return found.gene ? found.gene->getMostPresentedAlleleValue() : found.failure;
}

std::vector<unsigned int> PopulationGenome::getGenesNumbers(GeneType type, unsigned int start,
                                                            unsigned int partSize) {
  if (!isPerGeneType(type)) return {};
  const Genes& genes = this->*kListOfType[type];
  const std::size_t total = genes.size();
  if (start >= total) {
    RunLog::warn("PopulationGenome::getGenesNumbers: start position ", start, " greater than total number of genes ", total);
    return {};
  }
  // Compared without forming start + partSize, which could wrap around.
  if (partSize > total - start) {
    RunLog::warn("PopulationGenome::getGenesNumbers: exceeding chromosome length: part size ", partSize, " + start position ", start, " greater than total number of genes ", total);
    return {};
  }
  // E.g. 5 genes, start 3: partSize 2 returns the numbers of genes 3 and 4 in list order; partSize
  // 3 is refused since 3 > 5 - 3.
  std::vector<unsigned int> numbers;
  for (std::size_t k = start; k < start + partSize; ++k) {
    numbers.push_back(static_cast<unsigned int>(genes[k].subNum));
  }
  return numbers;
}

bool PopulationGenome::doMutation(GeneType type, int subNum, float fromValue, float toValue,
                                  float concentration) {
  Located found = locate(type, subNum, "");
  if (found.gene) found.gene->doMutation(fromValue, toValue, concentration);
  return found.gene != nullptr;
}

void PopulationGenome::addNewGene(GeneType type, int subNum, const std::vector<float>& alleleValues,
                                  const std::vector<float>& alleleConcentrations) {
  // A bad type, a gene already present or a number out of range is refused with a message and
  // nothing is added.
  if (!perGeneList(type, "") || !admits(type, subNum)) return;
  const std::string name =
      "Type " + std::to_string(type) + ", sub " + std::to_string(subNum) + " (TRANSFERED)";
  // The spectrum constructor trims mismatched lists and normalises the concentrations; for GENE_P
  // it adds a leading "P" to this name.
  appendGene(type, GeneticSpectrumVector(subNum, alleleValues, alleleConcentrations, type, name));
}

void PopulationGenome::addNewGenes(std::vector<std::vector<unsigned int>>& subNums,
                                   std::vector<std::vector<float>>& alleleValues) {
  requireAddableLists(subNums, alleleValues);
  // On return each subNums list holds only the numbers that were added, with its allele values
  // shortened in step.
  for (std::size_t type = 0; type < subNums.size(); ++type) {
    if (!subNums[type].empty()) {
      addMonomorphicGenes(static_cast<int>(type), subNums[type], alleleValues[type]);
    }
  }
}

// A number repeated within the list meets its first occurrence already added and is refused
// like a gene the genome had before.
void PopulationGenome::addMonomorphicGenes(int type, std::vector<unsigned int>& subNums,
                                           std::vector<float>& alleleValues) {
  std::size_t k = 0;
  // E.g. type N with numbers {3, 3, 40}: the first 3 is added, the second is already present and
  // 40 exceeds 30, so both are erased with their allele values; k stays put after an erase and the
  // list ends as {3}.
  while (k < subNums.size()) {
    if (!admits(type, subNums[k])) {
      subNums.erase(subNums.begin() + k);
      alleleValues.erase(alleleValues.begin() + k);
      continue;
    }
    const std::string name =
        "Type " + std::to_string(type) + ", sub " + std::to_string(subNums[k]) + " mult_transf";
    // Each gene gets one allele with share 1.
    appendGene(type, GeneticSpectrumVector(static_cast<int>(subNums[k]), alleleValues[k],
                                           static_cast<GeneType>(type), name));
    ++k;
  }
}

void PopulationGenome::deleteGene(GeneType type, int subNum) {
  const Genes* genes = perGeneList(type, "");
  if (!genes) return;
  if (contains(*genes, subNum)) {
    removeGene(type, subNum);
  } else {
    // Numbers are printed one-based; 1LL keeps subNum + 1 from overflowing int.
    RunLog::refuse("No such gene: type = ", type, " subNum = ", subNum + 1LL);
  }
}

void PopulationGenome::deleteGenes(std::vector<unsigned int>& n, std::vector<unsigned int>& s,
                                   std::vector<unsigned int>& p, std::vector<unsigned int>& i) {
  std::vector<unsigned int>* listed[kGeneLists] = {&n, &s, &p, &i};
  for (int type = 0; type < kGeneLists; ++type) deleteListedGenes(type, *listed[type]);
}

void PopulationGenome::deleteListedGenes(int type, std::vector<unsigned int>& subNums) {
  std::size_t k = 0;
  while (k < subNums.size()) {
    // On return the list holds only the numbers deleted: a missing number is erased with a
    // message, and a number listed twice is deleted once and its second entry refused.
    if (contains(this->*kListOfType[type], subNums[k])) {
      removeGene(type, subNums[k]);
      ++k;
      continue;
    }
    RunLog::refuse("Can't delete gene: type = ", type, ", num = ", subNums[k] + 1LL, " (not in genome)");
    subNums.erase(subNums.begin() + k);
  }
}

void PopulationGenome::appendGenome(const PopulationGenome& other, double otherSize,
                                    double thisSize) {
  // Both checks come before any change, so a refused merge leaves both genomes as they were.
  if (genomeID != other.genomeID) {
    RunLog::warn("Can't append: genomes have different IDs (nothing is done)");
    return;
  }
  if (!holdsSameGenesAs(other)) {
    RunLog::warn("Can't append: genomes have different genes (nothing is done)");
    return;
  }
  // E.g. thisSize 300 and otherSize 100 give weight 3, so each merged share is (3 * own + other) /
  // 4.
  const float weight = static_cast<float>(thisSize / otherSize);
  // No joining cells (or too few to count beside these) shift no share; an infinite weight
  // would turn every share into NaN.
  if (!std::isfinite(weight)) return;
  // Paired by number: gene transfer appends at the end, so equal codes may list the same genes
  // in different orders.
  for (Genes PopulationGenome::*list : kListOfType) {
    const Genes& partners = other.*list;
    for (GeneticSpectrumVector& gene : this->*list) {
      // holdsSameGenesAs has checked that each number is in the partner list, so the position
      // found is in range. partners holds GeneticSpectrumVector, so the merging overload is chosen
      // over the base one.
      gene.addSpectrum(partners[positionOf(partners, gene.subNum)], weight, true);
    }
  }
}

// Equal codes mean equal gene sets unless a list was edited in place behind its code.
bool PopulationGenome::holdsSameGenesAs(const PopulationGenome& other) const {
  for (Genes PopulationGenome::*list : kListOfType) {
    const Genes& own = this->*list;
    const Genes& others = other.*list;
    if (own.size() != others.size()) return false;
    for (const GeneticSpectrumVector& gene : own) {
      if (!contains(others, gene.subNum)) return false;
    }
  }
  return true;
}

PopulationGenome PopulationGenome::getMostPresentedMonomorphicGenome() const {
  Genes monomorphic[kGeneLists];
  for (int type = 0; type < kGeneLists; ++type) {
    for (const GeneticSpectrumVector& gene : this->*kListOfType[type]) {
      // getMostPresentedAlleleValue throws std::out_of_range for a gene with no alleles.
      monomorphic[type].emplace_back(gene.subNum,
                                     std::vector<float>{gene.getMostPresentedAlleleValue()},
                                     std::vector<float>{1.0f}, gene.geneType, gene.geneName);
    }
  }
  // Built through the checking constructor, so the code is recomputed from these lists while the
  // strategies carry over.
  return PopulationGenome(genomeID.ts, genomeID.ss, monomorphic[GENE_N], monomorphic[GENE_S],
                          monomorphic[GENE_P], monomorphic[GENE_I]);
}

PopulationGenome PopulationGenome::getStochasticMonomorphicGenome() const {
  return getMostPresentedMonomorphicGenome();
}

void PopulationGenome::removeUnusedAlleles() {}

Genes* PopulationGenome::perGeneList(GeneType type, const char* caller) {
  if (isPerGeneType(type)) return &(this->*kListOfType[type]);
  RunLog::refuse(caller, "No such type of gene: type = ", type);
  return nullptr;
}

PopulationGenome::Located PopulationGenome::locate(GeneType type, int subNum, const char* caller) {
  Genes* genes = perGeneList(type, caller);
  // -2 for a type with no list, -1 below for a missing gene; callers pass these on as their own
  // return value.
  if (!genes) return {nullptr, -2};
  const std::size_t position = positionOf(*genes, subNum);
  if (position < genes->size()) return {&(*genes)[position], 0};
  RunLog::refuse(caller, "No such gene: type = ", type, ", num = ", subNum);
  return {nullptr, -1};
}

// The code keeps N, P and fourth-list genes as mask bits and S genes as the int list c.
bool PopulationGenome::admits(int type, long long subNum) const {
  if (contains(this->*kListOfType[type], subNum)) {
    RunLog::refuse("Already has such gene: type = ", type, ", num = ", subNum);
    return false;
  }
  // subNum is long long so unsigned numbers above INT_MAX stay positive and are refused rather
  // than wrapping negative; S numbers may reach INT_MAX, mask types stop at 30.
  const long long highest = type == GENE_S ? std::numeric_limits<int>::max() : kHighestMaskedNumber;
  if (subNum >= 0 && subNum <= highest) return true;
  RunLog::refuse("Can't add gene: type = ", type, ", num = ", subNum, " (numbers of this type of gene run from 0 to ", highest, ")");
  return false;
}

// Every addition comes through here after admits, so list and code change together; push_back may
// reallocate and invalidate pointers from getSpectrumRawPointer into this list.
void PopulationGenome::appendGene(int type, const GeneticSpectrumVector& gene) {
  (this->*kListOfType[type]).push_back(gene);
  recordGene(genomeID, type, gene.subNum);
  assert(codeMatchesGenes(*this));
}

void PopulationGenome::removeGene(int type, long long subNum) {
  // Precondition: the gene is present; both callers test contains first, otherwise position would
  // be past the end.
  RunLog::note("Deleting gene: type = ", type, ", num = ", subNum + 1);
  Genes& genes = this->*kListOfType[type];
  const std::size_t position = positionOf(genes, subNum);
  forgetGene(genomeID, type, genes[position].subNum);
  genes.erase(genes.begin() + static_cast<std::ptrdiff_t>(position));
  assert(codeMatchesGenes(*this));
}
