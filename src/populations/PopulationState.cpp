/*
 * Saves the population community to a checkpoint and restores it from one, with each carry
 * function serving both directions: it hands the archive a field to write, or to fill when the
 * archive is restoring. Each population is stored as its constructor arguments (Making), then its
 * running state (carryDynamics), then its origin and founding genome (Birth); the four indexes of
 * PopulationSet follow all populations. On restore a population must be built from its Making
 * before its dynamics can be read into it, and is then adopted by the set. After the section the
 * infected and phage lists are rebuilt from their indexes, the environment is set without
 * propagation, and the whole set is checked against the substrate counts.
 */
#include "populations/PopulationState.h"

#include <memory>
#include <utility>

#include "control/PopulationDeclaration.h"
#include "control/StateArchive.h"
#include "environment/Environment.h"
#include "populations/InfectedPolymorphPopulation.h"
#include "populations/PhagePolymorphPopulation.h"
#include "populations/PolymorphPopulationProcessor.h"
#include "populations/PopulationSet.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

namespace {

using Genes = std::vector<GeneticSpectrumVector>;

// The numbers stored for a population's kind: kindOf chooses one when saving, and make rejects any
// other value on restore.
enum Kind : std::int32_t { kCells = 0, kInfected = 1, kPhage = 2 };

// The enum travels as an int32; on restore only the five known gene types are accepted, so a
// damaged value ends in CheckpointError rather than an out-of-range enum.
void carryGeneType(StateArchive& archive, GeneType& type) {
  auto stored = static_cast<std::int32_t>(type);
  archive.value(stored);
  // Saving ends here and leaves `type` untouched.
  if (!archive.restoring()) return;
  if (stored != GENE_N && stored != GENE_S && stored != GENE_P && stored != GENE_I &&
      stored != GENE_V) {
    throw CheckpointError("a gene of unknown type " + std::to_string(stored));
  }
  type = static_cast<GeneType>(stored);
}

// The order of these calls is the order of the fields in the checkpoint; because one function both
// writes and reads them, the two directions stay in step.
void carryGene(StateArchive& archive, GeneticSpectrumVector& gene) {
  archive.text(gene.geneName);
  carryGeneType(archive, gene.geneType);
  archive.value(gene.minAlleleValue);
  archive.value(gene.maxAlleleValue);
  archive.value(gene.discretisationParam);
  archive.value(gene.subNum);
  archive.value(gene.allelesNumber);
  archive.list(gene.alleleValues);
  archive.list(gene.alleleConcentrations);
}

// On restore the list is first resized to the stored count with placeholder genes, which carryGene
// then fills one by one; on save the existing genes are written in order.
void carryGenes(StateArchive& archive, Genes& genes) {
  std::size_t count = genes.size();
  archive.count(count, 8);
  if (archive.restoring()) {
    genes.clear();
    for (std::size_t i = 0; i < count; ++i) genes.emplace_back(0, std::vector<float>{},
                                                               std::vector<float>{}, GENE_N, "");
  }
  for (GeneticSpectrumVector& gene : genes) carryGene(archive, gene);
}

// Six int fields, then the code list as int32 values, then the label.
void carryCode(StateArchive& archive, PopulationGenomeID& code) {
  for (int* field : {&code.ts, &code.ss, &code.n, &code.d, &code.i, &code.v}) {
    archive.value(*field);
  }
  archive.listAs<std::int32_t>(code.c);
  archive.text(code.label);
}

// The gene lists always go in the order N, S, P, I, followed by the genome code.
void carryGenome(StateArchive& archive, PopulationGenome& genome) {
  for (Genes* genes : {&genome.genesN, &genome.genesS, &genome.genesP, &genome.genesI}) {
    carryGenes(archive, *genes);
  }
  carryCode(archive, genome.genomeID);
}

// Anything that is neither infected nor phage is stored as plain cells.
Kind kindOf(const PolymorphPopulation* population) {
  if (dynamic_cast<const InfectedPolymorphPopulation*>(population) != nullptr) return kInfected;
  if (dynamic_cast<const PhagePolymorphPopulation*>(population) != nullptr) return kPhage;
  return kCells;
}

// What the constructors take; the rest of the state is carried once the population exists.
struct Making {
  std::int32_t kind = kCells;
  // Placeholder only; on restore carryGenome overwrites it.
  PopulationGenome genome{0, 0, {}, {}, {}, {}};
  double size = 0;
  float deathRate = 0;
  std::string increaser;
  std::string synthesis;
  double cprod = 0;
  double cconsNsp = 0;
  double cconsSp = 0;
};

// Used only when saving, to gather the constructor arguments from a live population.
Making makingOf(const PolymorphPopulation& p) {
  return Making{kindOf(&p),  p.genome,   p.size, p.deathRate, p.increaserName,
                p.synthesisStrategyName, p.meanCellProductivity, p.nsCapacityPerCell,
                p.ssCapacityPerCell};
}

void carryMaking(StateArchive& archive, Making& making) {
  archive.value(making.kind);
  carryGenome(archive, making.genome);
  archive.value(making.size);
  archive.value(making.deathRate);
  archive.text(making.increaser);
  archive.text(making.synthesis);
  archive.value(making.cprod);
  archive.value(making.cconsNsp);
  archive.value(making.cconsSp);
}

// A strategy the run resolved (its genome code holds its registry number) must be loaded now:
// the run would otherwise go on with the default strategy and other numbers.
void requireStrategies(const Making& making, std::size_t k) {
  // k is zero-based, while messages count populations from 1, so position 0 is reported as
  // "population 1's".
  const std::string which = "population " + std::to_string(k + 1) + "'s ";
  // The check is skipped for an empty name or a negative ts, since only a resolved increaser must
  // be in the registry.
  if (!making.increaser.empty() && making.genome.genomeID.ts >= 0 &&
      IncreasersCollection::increasersMap.count(making.increaser) == 0) {
    throw CheckpointError(which + "increaser " + making.increaser +
                          " is not loaded (is its plug-in missing from plugin/trophic?)");
  }
  if (!making.synthesis.empty() && making.genome.genomeID.ss >= 0 &&
      SynthesisStrategies::strategiesMap.count(making.synthesis) == 0) {
    throw CheckpointError(which + "synthesis strategy " + making.synthesis +
                          " is not loaded (is its plug-in missing from plugin/synthesis?)");
  }
}

// The constructors get zeros for their remaining numeric arguments; the values that matter are
// assigned after construction, and carryDynamics fills in the rest.
std::unique_ptr<PolymorphPopulation> make(const Making& m, Environment* environment,
                                          const SubstratesSet& substrates) {
  std::unique_ptr<PolymorphPopulation> population;
  if (m.kind == kInfected) {
    population = std::make_unique<InfectedPolymorphPopulation>(
        Genes{}, environment, substrates, m.size, m.genome, m.deathRate, m.increaser, 0.0f, 0.0f,
        0.0f, 0.0f, 0.0, 0.0f);
  } else if (m.kind == kPhage) {
    population = std::make_unique<PhagePolymorphPopulation>(
        Genes{}, environment, substrates, m.size, m.genome, m.deathRate, m.increaser, 0.0f, 0.0f,
        0.0f);
  } else if (m.kind == kCells) {
    population = std::make_unique<PolymorphPopulation>(environment, substrates, m.size, m.genome,
                                                       m.deathRate, m.increaser, 0.0f, 0.0f, 0.0f);
  } else {
    // Rejects a kind outside kCells, kInfected and kPhage.
    throw CheckpointError("a population of unknown kind " + std::to_string(m.kind));
  }
  if (!m.synthesis.empty()) population->setSynthesisStrategy(m.synthesis);
  // Assigned after construction so that the population carries the stored code, with its registry
  // numbers, whatever the constructor set.
  population->genome.genomeID = m.genome.genomeID;
  population->meanCellProductivity = m.cprod;
  population->nsCapacityPerCell = m.cconsNsp;
  population->ssCapacityPerCell = m.cconsSp;
  return population;
}

// Carries the running state of a population that already exists; infected and phage populations
// also carry their phage genes.
void carryDynamics(StateArchive& archive, PolymorphPopulation& p) {
  archive.value(p.popNumber);
  archive.value(p.relativeGrowth);
  archive.value(p.geneCount);
  archive.value(p.flow);
  archive.listAs<std::int32_t>(p.sGeneSubstrates);
  archive.listAs<std::int32_t>(p.nGeneSubstrates);
  archive.list(p.capturedNS);
  archive.list(p.capturedSS);
  archive.list(p.synthesized);
  archive.list(p.nsRequests);
  archive.list(p.ssRequests);
  archive.flag(p.secreted);
  archive.flag(p.reproduced);
  if (auto* infected = dynamic_cast<InfectedPolymorphPopulation*>(&p)) {
    carryGenes(archive, infected->phageGenes);
    archive.value(infected->phageLoad);
    archive.value(infected->virulence);
  } else if (auto* phage = dynamic_cast<PhagePolymorphPopulation*>(&p)) {
    carryGenes(archive, phage->phageGenes);
  }
  // Archives older than version 2 stop here, without the growth step's state.
  if (archive.version() < 2) return;
  // On save this records whether a processor exists. On restore the stored flag overwrites it and
  // is compared with whether the rebuilt population got a processor, so a mismatch is rejected
  // before processor->carry reads state that does not fit.
  bool grows = p.processor != nullptr;
  archive.flag(grows);
  if (grows != (p.processor != nullptr)) {
    throw CheckpointError("population " + std::to_string(p.popNumber + 1) +
                          "'s growth step does not fit its genes");
  }
  if (grows) p.processor->carry(archive);
}

// Valid positions are 0 to count-1; with 3 populations, 3 is rejected.
void requirePosition(int at, std::size_t count) {
  if (at < 0 || static_cast<std::size_t>(at) >= count) {
    throw CheckpointError("a population index outside the community");
  }
}

// Indexes are carried after every population, so each stored position can be checked against the
// population count.
void carryCodeIndex(StateArchive& archive, std::map<PopulationGenomeID, int>& index,
                    std::size_t count) {
  archive.entries(index, 8, [&](PopulationGenomeID& code, int& at) {
    carryCode(archive, code);
    archive.value(at);
    if (archive.restoring()) requirePosition(at, count);
  });
}

// Only the key, a position in the community, is checked here; the entry is a slot in the infected
// or phage list, which fillEntries checks.
void carryPositionIndex(StateArchive& archive, std::map<int, int>& index, std::size_t count) {
  archive.entries(index, 8, [&](int& at, int& entry) {
    archive.value(at);
    if (archive.restoring()) requirePosition(at, count);
    archive.value(entry);
  });
}

// Where a population came from (the records name it) and, for cells, the genome it started
// with (what ADD_CELLS compares arriving cells with).
struct Birth {
  PopulationSet::Origin origin;
  std::shared_ptr<const PopulationGenome> founding;
};

// On restore every parent must be a position inside the community. The founding genome is present
// only when the flag says so.
void carryBirth(StateArchive& archive, Birth& birth, std::size_t count) {
  archive.text(birth.origin.how);
  archive.listAs<std::int32_t>(birth.origin.parents);
  if (archive.restoring()) {
    for (const int parent : birth.origin.parents) {
      if (parent < 0 || static_cast<std::size_t>(parent) >= count) {
        throw CheckpointError("a population's origin outside the community");
      }
    }
  }
  bool founded = birth.founding != nullptr;
  archive.flag(founded);
  if (!founded) return;
  // The save path works on a copy because carryGenome takes a non-const reference.
  PopulationGenome genome = archive.restoring() ? PopulationGenome(0, 0, {}, {}, {}, {})
                                                : *birth.founding;
  carryGenome(archive, genome);
  if (archive.restoring()) birth.founding = std::make_shared<const PopulationGenome>(genome);
}

void carryPopulation(StateArchive& archive, PopulationSet& set, std::size_t k,
                     Environment* environment, const SubstratesSet& substrates,
                     std::size_t count) {
  // Saving reads the Making from the existing population; restoring starts from defaults that
  // carryMaking fills.
  Making making = archive.restoring() ? Making{} : makingOf(*set.populations[k]);
  carryMaking(archive, making);
  if (!archive.restoring()) {
    carryDynamics(archive, *set.populations[k]);
    Birth birth{set.origins().at(k), nullptr};
    // Only cell populations have a founding genome; for the others Birth keeps a null pointer, so
    // only the flag is written.
    if (const PopulationGenome* founding = set.foundingGenome(static_cast<int>(k))) {
      birth.founding = std::make_shared<const PopulationGenome>(*founding);
    }
    return carryBirth(archive, birth, count);
  }
  // Checked before construction, so a missing plug-in is reported by name instead of the
  // population being built with a strategy the run did not use.
  requireStrategies(making, k);
  std::unique_ptr<PolymorphPopulation> population = make(making, environment, substrates);
  carryDynamics(archive, *population);
  Birth birth;
  carryBirth(archive, birth, count);
  // Populations are restored in order, so adopt appends each one at its own position k.
  set.adopt(std::move(population), std::move(birth.origin), std::move(birth.founding));
}

void requireIndexes(const std::vector<int>& indexes, int limit, const std::string& what) {
  // Every substrate index must be below `limit`.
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
    // For example, N genes with 3 and 4 allele values and one S gene with 2 give 3 × 4 × 2 = 24
    // genotypes.
    genotypes *= static_cast<double>(gene.alleleValues.size());
  }
}

// Phage populations capture, request and produce nothing: their lists stay empty.
void checkPopulation(const PolymorphPopulation& p, int ns, int ss) {
  const std::string what = "population " + std::to_string(p.popNumber + 1);
  // A phage only has its phage genes checked, with no substrate numbers; the genotype product is
  // discarded.
  if (const auto* phage = dynamic_cast<const PhagePolymorphPopulation*>(&p)) {
    double genes = 1;
    return checkGenes(phage->phageGenes, 0, false, genes, what + "'s phage genes");
  }
  // Each list must match the vessel's NS or SS count.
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
  checkGenes(p.genome.genesP, ss, true, others, what + "'s P genes");
  checkGenes(p.genome.genesI, 0, false, others, what + "'s I genes");
  if (const auto* infected = dynamic_cast<const InfectedPolymorphPopulation*>(&p)) {
    checkGenes(infected->phageGenes, 0, false, others, what + "'s phage genes");
  }
}

// Each slot is checked against the list's length; positions were already checked while the index
// was carried. A slot that no entry names stays null.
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
    // A null slot fails here as well, because dynamic_cast of a null pointer gives null.
    if (dynamic_cast<const Kind*>(entry) == nullptr) {
      throw CheckpointError(std::string("its index of ") + what + " is inconsistent");
    }
  }
}


// Runs only after restoring, once the infected and phage lists are rebuilt, so their entries can
// be type-checked.
void check(const PopulationSet& set, int ns, int ss) {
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

}  // namespace

void PopulationState::carry(StateArchive& archive, PopulationSet& set, Environment* environment,
                            const SubstratesSet& substrates) {
  archive.section("populations", [&] {
    std::size_t count = set.populations.size();
    // On save this writes the current count; on restore it reads the count, which bounds the loop
    // and every position check.
    archive.count(count, 8);
    for (std::size_t k = 0; k < count; ++k) {
      carryPopulation(archive, set, k, environment, substrates, count);
    }
    carryCodeIndex(archive, set.indexByCode, count);
    carryCodeIndex(archive, set.phageIndexByCode, count);
    carryPositionIndex(archive, set.infectedIndex, count);
    carryPositionIndex(archive, set.phageIndex, count);
  });
  if (!archive.restoring()) return;
  // The lists are sized from their indexes and start as null, so fillEntries can place each entry
  // at its own slot.
  set.infected.assign(set.infectedIndex.size(), nullptr);
  set.phages.assign(set.phageIndex.size(), nullptr);
  fillEntries(set.infectedIndex, set.populations, set.infected);
  fillEntries(set.phageIndex, set.populations, set.phages);
  // With false only the set stores the environment; each population keeps the flow it carried in
  // carryDynamics.
  set.setEnvironment(environment, false);
  // The check runs last, because it needs the rebuilt lists and every population's numbers.
  check(set, substrates.nsNumber, substrates.ssNumber);
}
