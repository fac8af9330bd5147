#include "populations/PopulationState.h"

#include <memory>
#include <utility>

#include "control/PopulationDeclaration.h"
#include "environment/Environment.h"
#include "populations/InfectedPolymorphPopulation.h"
#include "populations/PhagePolymorphPopulation.h"
#include "populations/PopulationSet.h"

namespace {

using Writer = CheckpointFile::Writer;
using Reader = CheckpointFile::Reader;
using Genes = std::vector<GeneticSpectrumVector>;

enum Kind : std::int32_t { kCells = 0, kInfected = 1, kPhage = 2 };

void saveGenes(Writer& out, const Genes& genes) {
  out.value<std::uint64_t>(genes.size());
  for (const GeneticSpectrumVector& gene : genes) {
    out.text(gene.geneName);
    out.value<std::int32_t>(gene.geneType);
    out.value(gene.minAlleleValue);
    out.value(gene.maxAlleleValue);
    out.value(gene.discretisationParam);
    out.value<std::int32_t>(gene.subNum);
    out.value<std::int32_t>(gene.allelesNumber);
    out.list(gene.alleleValues);
    out.list(gene.alleleConcentrations);
  }
}

Genes restoreGenes(Reader& in) {
  const std::size_t count = in.length(8);
  Genes genes;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = in.text();
    const auto type = static_cast<GeneType>(in.value<std::int32_t>());
    const float min = in.value<float>();
    const float max = in.value<float>();
    GeneticSpectrumVector gene(0, {}, {}, type, name, min, max);
    gene.geneName = name;  // the constructor derives the name from `name` and the type
    gene.discretisationParam = in.value<float>();
    gene.subNum = in.value<std::int32_t>();
    gene.allelesNumber = in.value<std::int32_t>();
    gene.alleleValues = in.list<float>();
    gene.alleleConcentrations = in.list<float>();
    genes.push_back(std::move(gene));
  }
  return genes;
}

void saveCode(Writer& out, const PopulationGenomeID& code) {
  for (int field : {code.ts, code.ss, code.n, code.d, code.i, code.v}) out.value<std::int32_t>(field);
  out.list(std::vector<std::int32_t>(code.c.begin(), code.c.end()));
  out.text(code.label);
}

PopulationGenomeID restoreCode(Reader& in) {
  PopulationGenomeID code;
  for (int* field : {&code.ts, &code.ss, &code.n, &code.d, &code.i, &code.v}) {
    *field = in.value<std::int32_t>();
  }
  const std::vector<std::int32_t> c = in.list<std::int32_t>();
  code.c.assign(c.begin(), c.end());
  code.label = in.text();
  return code;
}

void saveGenome(Writer& out, const PopulationGenome& genome) {
  for (const Genes* genes : {&genome.genesN, &genome.genesS, &genome.genesP, &genome.genesI}) {
    saveGenes(out, *genes);
  }
  saveCode(out, genome.genomeID);
}

PopulationGenome restoreGenome(Reader& in) {
  PopulationGenome genome(0, 0, {}, {}, {}, {});
  for (Genes* genes : {&genome.genesN, &genome.genesS, &genome.genesP, &genome.genesI}) {
    *genes = restoreGenes(in);
  }
  genome.genomeID = restoreCode(in);
  return genome;
}

Kind kindOf(const PolymorphPopulation* population) {
  if (dynamic_cast<const InfectedPolymorphPopulation*>(population) != nullptr) return kInfected;
  if (dynamic_cast<const PhagePolymorphPopulation*>(population) != nullptr) return kPhage;
  return kCells;
}

// What the constructors take; the rest of the state is given afterwards.
void saveMaking(Writer& out, const PolymorphPopulation& p) {
  out.value<std::int32_t>(kindOf(&p));
  saveGenome(out, p.genome);
  out.value(p.size);
  out.value(p.deathRate);
  out.text(p.increaserName);
  out.text(p.synthesisStrategyName);
  out.value(p.meanCellProductivity);
  out.value(p.nsCapacityPerCell);
  out.value(p.ssCapacityPerCell);
}

void saveDynamics(Writer& out, const PolymorphPopulation& p) {
  out.value<std::int32_t>(p.popNumber);
  out.value(p.relativeGrowth);
  out.value<std::int32_t>(p.geneCount);
  out.value(p.flow);
  out.list(std::vector<std::int32_t>(p.sGeneSubstrates.begin(), p.sGeneSubstrates.end()));
  out.list(std::vector<std::int32_t>(p.nGeneSubstrates.begin(), p.nGeneSubstrates.end()));
  out.list(p.capturedNS);
  out.list(p.capturedSS);
  out.list(p.synthesized);
  out.list(p.nsRequests);
  out.list(p.ssRequests);
  out.value<std::uint8_t>(p.secreted);
  out.value<std::uint8_t>(p.reproduced);
  if (const auto* infected = dynamic_cast<const InfectedPolymorphPopulation*>(&p)) {
    saveGenes(out, infected->phageGenes);
    out.value(infected->phageLoad);
    out.value(infected->virulence);
  } else if (const auto* phage = dynamic_cast<const PhagePolymorphPopulation*>(&p)) {
    saveGenes(out, phage->phageGenes);
  }
}

std::unique_ptr<PolymorphPopulation> make(Reader& in, Environment* environment,
                                          const SubstratesSet& substrates) {
  const auto kind = in.value<std::int32_t>();
  if (kind != kCells && kind != kInfected && kind != kPhage) {
    throw CheckpointError("a population of unknown kind " + std::to_string(kind));
  }
  const PopulationGenome genome = restoreGenome(in);
  const double size = in.value<double>();
  const float deathRate = in.value<float>();
  const std::string increaser = in.text();
  const std::string synthesis = in.text();
  const double cprod = in.value<double>();
  const double cconsNsp = in.value<double>();
  const double cconsSp = in.value<double>();
  std::unique_ptr<PolymorphPopulation> population;
  if (kind == kInfected) {
    population = std::make_unique<InfectedPolymorphPopulation>(
        Genes{}, environment, substrates, size, genome, deathRate, increaser, 0.0f, 0.0f, 0.0f,
        0.0f, 0.0, 0.0f);
  } else if (kind == kPhage) {
    population = std::make_unique<PhagePolymorphPopulation>(
        Genes{}, environment, substrates, size, genome, deathRate, increaser, 0.0f, 0.0f, 0.0f);
  } else {
    population = std::make_unique<PolymorphPopulation>(environment, substrates, size, genome,
                                                       deathRate, increaser, 0.0f, 0.0f, 0.0f);
  }
  if (!synthesis.empty()) population->setSynthesisStrategy(synthesis);
  population->genome.genomeID = genome.genomeID;
  population->meanCellProductivity = cprod;
  population->nsCapacityPerCell = cconsNsp;
  population->ssCapacityPerCell = cconsSp;
  return population;
}

template <typename To>
std::vector<int> ints(const std::vector<To>& values) {
  return std::vector<int>(values.begin(), values.end());
}

void restoreDynamics(Reader& in, PolymorphPopulation& p) {
  p.popNumber = in.value<std::int32_t>();
  p.relativeGrowth = in.value<float>();
  p.geneCount = in.value<std::int32_t>();
  p.flow = in.value<float>();
  p.sGeneSubstrates = ints(in.list<std::int32_t>());
  p.nGeneSubstrates = ints(in.list<std::int32_t>());
  p.capturedNS = in.list<double>();
  p.capturedSS = in.list<double>();
  p.synthesized = in.list<double>();
  p.nsRequests = in.list<float>();
  p.ssRequests = in.list<float>();
  p.secreted = in.value<std::uint8_t>() != 0;
  p.reproduced = in.value<std::uint8_t>() != 0;
  if (auto* infected = dynamic_cast<InfectedPolymorphPopulation*>(&p)) {
    infected->phageGenes = restoreGenes(in);
    infected->phageLoad = in.value<double>();
    infected->virulence = in.value<float>();
  } else if (auto* phage = dynamic_cast<PhagePolymorphPopulation*>(&p)) {
    phage->phageGenes = restoreGenes(in);
  }
}

void saveIndex(Writer& out, const std::map<PopulationGenomeID, int>& index) {
  out.value<std::uint64_t>(index.size());
  for (const auto& [code, position] : index) {
    saveCode(out, code);
    out.value<std::int32_t>(position);
  }
}

void saveIndex(Writer& out, const std::map<int, int>& index) {
  out.value<std::uint64_t>(index.size());
  for (const auto& [position, entry] : index) {
    out.value<std::int32_t>(position);
    out.value<std::int32_t>(entry);
  }
}

int position(Reader& in, std::size_t count) {
  const auto at = in.value<std::int32_t>();
  if (at < 0 || static_cast<std::size_t>(at) >= count) {
    throw CheckpointError("a population index outside the community");
  }
  return at;
}

std::map<PopulationGenomeID, int> restoreCodeIndex(Reader& in, std::size_t count) {
  std::map<PopulationGenomeID, int> index;
  const std::size_t entries = in.length(8);
  for (std::size_t i = 0; i < entries; ++i) {
    const PopulationGenomeID code = restoreCode(in);
    index[code] = position(in, count);
  }
  return index;
}

std::map<int, int> restorePositionIndex(Reader& in, std::size_t count) {
  std::map<int, int> index;
  const std::size_t entries = in.length(8);
  for (std::size_t i = 0; i < entries; ++i) {
    const int at = position(in, count);
    index[at] = in.value<std::int32_t>();
  }
  return index;
}

// Where the population came from (the records name it) and, for cells, the genome it started
// with (what ADD_CELLS compares arriving cells with).
void saveBirth(Writer& out, const PopulationSet& set, std::size_t k) {
  const PopulationSet::Origin& origin = set.origins().at(k);
  out.text(origin.how);
  out.list(std::vector<std::int32_t>(origin.parents.begin(), origin.parents.end()));
  const PopulationGenome* founding = set.foundingGenome(static_cast<int>(k));
  out.value<std::uint8_t>(founding != nullptr);
  if (founding != nullptr) saveGenome(out, *founding);
}

PopulationSet::Origin restoreOrigin(Reader& in, std::size_t count) {
  PopulationSet::Origin origin;
  origin.how = in.text();
  for (const std::int32_t parent : in.list<std::int32_t>()) {
    if (parent < 0 || static_cast<std::size_t>(parent) >= count) {
      throw CheckpointError("a population's origin outside the community");
    }
    origin.parents.push_back(parent);
  }
  return origin;
}

std::shared_ptr<const PopulationGenome> restoreFoundingGenome(Reader& in) {
  if (in.value<std::uint8_t>() == 0) return nullptr;
  return std::make_shared<const PopulationGenome>(restoreGenome(in));
}

void requireIndexes(const std::vector<int>& indexes, int limit, const std::string& what) {
  for (const int k : indexes) CheckpointFile::requireSubstrate(k, limit, what);
}

// The genotypes of a genome are the products of its N and S genes' allele counts.
void checkGenes(const Genes& genes, int substrates, bool bySubstrate, double& genotypes,
                const std::string& what) {
  for (const GeneticSpectrumVector& gene : genes) {
    if (gene.alleleValues.size() != gene.alleleConcentrations.size()) {
      throw CheckpointError("its " + what + " has " + std::to_string(gene.alleleValues.size()) +
                            " allele values and " +
                            std::to_string(gene.alleleConcentrations.size()) + " shares");
    }
    if (bySubstrate) CheckpointFile::requireSubstrate(gene.subNum, substrates, what);
    genotypes *= static_cast<double>(gene.alleleValues.size());
  }
}

// Phage populations capture, request and produce nothing: their lists stay empty.
void checkPopulation(const PolymorphPopulation& p, int ns, int ss) {
  const std::string what = "population " + std::to_string(p.popNumber + 1);
  if (const auto* phage = dynamic_cast<const PhagePolymorphPopulation*>(&p)) {
    double genes = 1;
    return checkGenes(phage->phageGenes, 0, false, genes, what + "'s phage genes");
  }
  CheckpointFile::requireCount(p.capturedNS.size(), ns, what + "'s captured substrates");
  CheckpointFile::requireCount(p.nsRequests.size(), ns, what + "'s requests");
  CheckpointFile::requireCount(p.capturedSS.size(), ss, what + "'s captured substrates");
  CheckpointFile::requireCount(p.ssRequests.size(), ss, what + "'s requests");
  CheckpointFile::requireCount(p.synthesized.size(), ss, what + "'s products");
  requireIndexes(p.nGeneSubstrates, ns, what + "'s genes");
  requireIndexes(p.sGeneSubstrates, ss, what + "'s genes");
  double genotypes = 1;
  checkGenes(p.genome.genesN, ns, true, genotypes, what + "'s N genes");
  checkGenes(p.genome.genesS, ss, true, genotypes, what + "'s S genes");
  if (genotypes > PopulationDeclaration::maxGenotypes) {
    throw CheckpointError("its " + what + " has more genotypes than a declaration may give");
  }
  double others = 1;
  checkGenes(p.genome.genesP, ss, false, others, what + "'s P genes");
  checkGenes(p.genome.genesI, 0, false, others, what + "'s I genes");
  if (const auto* infected = dynamic_cast<const InfectedPolymorphPopulation*>(&p)) {
    checkGenes(infected->phageGenes, 0, false, others, what + "'s phage genes");
  }
}

void fillEntries(const std::map<int, int>& index,
                 const std::vector<PolymorphPopulation*>& populations,
                 std::vector<PolymorphPopulation*>& entries) {
  for (const auto& [at, entry] : index) {
    if (entry < 0 || static_cast<std::size_t>(entry) >= entries.size()) {
      throw CheckpointError("an index entry outside its list");
    }
    entries[static_cast<std::size_t>(entry)] = populations[static_cast<std::size_t>(at)];
  }
}

template <typename Kind>
void checkEntries(const std::vector<PolymorphPopulation*>& entries, const char* what) {
  for (const PolymorphPopulation* entry : entries) {
    if (dynamic_cast<const Kind*>(entry) == nullptr) {
      throw CheckpointError(std::string("its index of ") + what + " is inconsistent");
    }
  }
}

}  // namespace

void PopulationState::check(const PopulationSet& set, int ns, int ss) {
  for (std::size_t k = 0; k < set.populations.size(); ++k) {
    // A population's number is its place in the list; the messages below print it.
    if (set.populations[k]->popNumber != static_cast<int>(k)) {
      throw CheckpointError("its population " + std::to_string(k + 1) + " carries another number");
    }
    checkPopulation(*set.populations[k], ns, ss);
  }
  checkEntries<InfectedPolymorphPopulation>(set.infected, "infected populations");
  checkEntries<PhagePolymorphPopulation>(set.phages, "phage populations");
}

void PopulationState::save(Writer& out, const PopulationSet& set) {
  out.beginSection("populations");
  out.value<std::uint64_t>(set.populations.size());
  for (std::size_t k = 0; k < set.populations.size(); ++k) {
    saveMaking(out, *set.populations[k]);
    saveDynamics(out, *set.populations[k]);
    saveBirth(out, set, k);
  }
  saveIndex(out, set.indexByCode);
  saveIndex(out, set.phageIndexByCode);
  saveIndex(out, set.infectedIndex);
  saveIndex(out, set.phageIndex);
  out.endSection();
}

void PopulationState::restore(Reader& in, PopulationSet& set, Environment* environment,
                              const SubstratesSet& substrates) {
  in.beginSection("populations");
  const std::size_t count = in.length(8);
  for (std::size_t k = 0; k < count; ++k) {
    std::unique_ptr<PolymorphPopulation> population = make(in, environment, substrates);
    restoreDynamics(in, *population);
    PopulationSet::Origin origin = restoreOrigin(in, count);
    set.adopt(std::move(population), std::move(origin), restoreFoundingGenome(in));
  }
  set.indexByCode = restoreCodeIndex(in, count);
  set.phageIndexByCode = restoreCodeIndex(in, count);
  set.infectedIndex = restorePositionIndex(in, count);
  set.phageIndex = restorePositionIndex(in, count);
  set.infected.assign(set.infectedIndex.size(), nullptr);
  set.phages.assign(set.phageIndex.size(), nullptr);
  fillEntries(set.infectedIndex, set.populations, set.infected);
  fillEntries(set.phageIndex, set.populations, set.phages);
  set.setEnvironment(environment, false);
  in.endSection();
}
