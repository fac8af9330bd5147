/*
 * Holds every population of the run: `owned` keeps them alive, while `populations` lists them by
 * position (which is also each one's popNumber), and `phages` and `infected` list the subsets,
 * with maps from position to place in each. A new population is first looked up by its genome code
 * (`indexByCode` for cells and infected cells, `phageIndexByCode` for phages); on a match it joins
 * the existing one as a subpopulation, otherwise `append` adds it to every list at once.
 * `origins_` and `foundingGenomes_` run parallel to `populations`. Growth can run several
 * populations, or one population's rows, on several OpenMP threads.
 */
#include "populations/PopulationSet.h"

#include <omp.h>

#include <algorithm>
#include <exception>
#include <sstream>

#include "control/ReadyThreads.h"
#include "control/RunLog.h"
#include "control/Settings.h"
#include "environment/Environment.h"
#include "populations/InfectedPolymorphPopulation.h"
#include "populations/PhagePolymorphPopulation.h"
#include "populations/PolymorphPopulation.h"

namespace {

// Genome codes hold gene numbers 0 to 30 as bits; larger numbers are refused where phages are
// declared, so they cannot reach a code.
int phageMask(const std::vector<GeneticSpectrumVector>& phageGenes) {
  // Duplicate gene numbers set the same bit once. Example: genes with subNum 0 and 3 give 1 | 8 =
  // 9.
  int mask = 0;
  for (const GeneticSpectrumVector& gene : phageGenes) {
    if (gene.subNum >= 0 && gene.subNum <= 30) mask |= 1 << gene.subNum;
  }
  return mask;
}

PopulationGenomeID phageCode(const std::vector<GeneticSpectrumVector>& phageGenes) {
  PopulationGenomeID code;
  code.c = {0};
  // Only `v` depends on the genes, so two phage sets with the same gene numbers get equal codes
  // and join one population.
  code.v = phageMask(phageGenes);
  return code;
}

// Asked once: the answer (a system call) does not change during a run.
int processorCount() {
  // A function-local static is initialised once, and safely even when first reached from several
  // threads.
  static const int count = omp_get_num_procs();
  return count;
}

// The cores that the threads other processes have ready to run leave free; asked only before the
// growth step tries several threads, since asking reads files.
int coresLeftFree() {
  const int others = ReadyThreads::ofOtherProcesses();
  // A negative answer means the count is unknown and all processors are offered. Example: 8
  // processors and 3 foreign threads give 5; 10 foreign threads give 0, not -2.
  return others < 0 ? processorCount() : std::max(processorCount() - others, 0);
}

const PopulationGenome& emptyGenome() {
  // One shared empty genome is given to every phage population and phage subpopulation.
  static const PopulationGenome empty(0, 0, {}, {}, {}, {});
  return empty;
}

}  // namespace

// The function itself is stored, not its value, so the free cores are asked only when the thread
// chooser calls it.
PopulationSet::PopulationSet()
    : freeCores_(coresLeftFree),
      owned(std::make_shared<std::vector<std::unique_ptr<PolymorphPopulation>>>()) {}

// `at` throws std::out_of_range for a position outside the list.
PolymorphPopulation* PopulationSet::getPopulation(int i) { return populations.at(i); }

// Returns a copy of the pointer list; the populations stay owned by `owned`.
std::vector<PolymorphPopulation*> PopulationSet::getPopPointersVector() { return populations; }

std::vector<double> PopulationSet::getPopSizes() const {
  std::vector<double> sizes;
  sizes.reserve(populations.size());
  for (const PolymorphPopulation* population : populations) {
    sizes.push_back(population->getPopulationSize());
  }
  return sizes;
}

double PopulationSet::getTotalPopulationSize() const {
  double total = 0;
  for (const PolymorphPopulation* population : populations) total += population->getPopulationSize();
  // Phage populations are also in `populations`, so their particles are taken out again to give
  // cells alone. Example: 100 cells and 40 particles sum to 140, and 140 - 40 = 100.
  double particles = 0;
  for (const PolymorphPopulation* phage : phages) particles += phage->getPopulationSize();
  return total - particles;
}

// `phageIndex` is keyed by position in `populations`.
bool PopulationSet::isPhage(int i) { return phageIndex.count(i) != 0; }

const PopulationGenome* PopulationSet::foundingGenome(int i) const {
  // Phage and infected populations have a null entry here as well, since `append` copies a genome
  // only for cells.
  if (i < 0 || static_cast<std::size_t>(i) >= foundingGenomes_.size()) return nullptr;
  return foundingGenomes_[i].get();
}

void PopulationSet::printPopCodes(std::ostream& os) const {
  os << "Polymorph populations codes\n";
  for (const PolymorphPopulation* population : populations) {
    os << "P" << population->popNumber + 1 << ":\t" << population->getBinaryCode() << "\n";
  }
}

void PopulationSet::setEnvironment(Environment* env, bool propagate) {
  environment = env;
  // Without `propagate` only the set's pointer changes; a null environment is never handed to the
  // populations.
  if (!propagate || env == nullptr) return;
  for (PolymorphPopulation* population : populations) {
    population->environment = env;
    population->flow = env->flow;
  }
}

void PopulationSet::flowChangedAll(float flow) {
  for (PolymorphPopulation* population : populations) population->flow = flow;
}

// The steps below walk the populations that existed when they began: a population founded
// during a step (lysis founds phage populations) takes part from the next iteration on.

void PopulationSet::askEnvironmentForResourcesAll() {
  // The count is taken first so that a population appended during the step is skipped; indexing
  // also stays valid if `push_back` reallocates, which range-for iterators would not.
  const std::size_t count = populations.size();
  for (std::size_t i = 0; i < count; ++i) populations[i]->askEnvironmentForResources();
}

void PopulationSet::secreteProductsAll() {
  const std::size_t count = populations.size();
  for (std::size_t i = 0; i < count; ++i) populations[i]->secreteProducts();
}

void PopulationSet::reproduceAll(double total) {
  // Counted once, and used both as the load that guides the choice of threads and as the cap in
  // `threadsAllowed`.
  const double genotypes = genotypesToGrow();
  auto grow = [&](int threads) {
    if (threads > 1) {
      growInParallel(total, threads);
    } else {
      for (PolymorphPopulation* population : populations) population->reproduceMPI(total);
    }
  };
  // `grow` decides only from the thread count it is given whether populations grow on several
  // threads or in order on this one.
  growthThreads_.run(threadsAllowed(genotypes), genotypes, grow, freeCores_);
  // After the growth pass, every population's `reproduce` runs on this thread, in population
  // order.
  for (PolymorphPopulation* population : populations) population->reproduce(total);
}

void PopulationSet::chooseGrowthThreads(AdaptiveThreadCount chooser,
                                        AdaptiveThreadCount::FreeCores freeCores) {
  growthThreads_ = chooser;
  freeCores_ = std::move(freeCores);
}

int PopulationSet::threadsAllowed(double genotypes) const {
  // Below MIN_PARALLEL_GENOTYPES the growth stays on one thread. A positive numberOfCores is
  // capped by the processor count (16 on 8 processors gives 8); zero or less means all processors.
  if (genotypes < MIN_PARALLEL_GENOTYPES) return 1;
  const int cores = processorCount();
  return numberOfCores > 0 ? std::min(numberOfCores, cores) : cores;
}

double PopulationSet::genotypesToGrow() const {
  double genotypes = 0;
  for (int i = 0; i < static_cast<int>(populations.size()); ++i) genotypes += genotypesOf(i);
  return genotypes;
}

double PopulationSet::genotypesOf(int i) const {
  const PolymorphPopulation* population = populations[i];
  // A population without a processor, or below the minimal size, does no work in its step, so it
  // counts as 0.
  if (!population->processor || population->getPopulationSize() < Settings::POPULATION_MIN_SIZE) {
    return 0;
  }
  double product = 1;
  for (const auto* genes : {&population->genome.genesN, &population->genome.genesS}) {
    // The genotype count is the product of the allele counts: N genes with 3 and 2 alleles and one
    // S gene with 4 give 24. With no utilisation genes it is 1; a gene without alleles makes it 0.
    for (const GeneticSpectrumVector& gene : *genes) product *= gene.alleleValues.size();
  }
  return product;
}

// Each step touches only its own population, its processor and its increaser; the steps whose
// increaser may not run concurrently follow on this thread. Messages and exceptions are kept per
// population and given out in population order afterwards; what the steps after a failed one
// wrote is dropped, as one thread would never have run them.
void PopulationSet::growInParallel(double total, int threads) {
  const int count = static_cast<int>(populations.size());
  std::vector<std::ostringstream>& messages = growthReports_.messages;
  std::vector<std::exception_ptr>& failures = growthReports_.failures;
  // The streams are never shrunk, only emptied, so text from an earlier iteration is not given out
  // again.
  if (messages.size() < static_cast<std::size_t>(count)) messages.resize(count);
  for (int i = 0; i < count; ++i) messages[i].str(std::string());
  failures.assign(count, nullptr);
  auto grow = [&](int i) {
    // Each exception is caught inside the step, because an exception leaving an OpenMP parallel
    // region ends the program.
    try {
      populations[i]->reproduceMPI(total, messages[i]);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  // The count is exact: growthThreads_ chose it from the time of the earlier steps.
  const int wasDynamic = omp_get_dynamic();
  // With dynamic adjustment off, the parallel region gets the requested number of threads; the old
  // setting is restored afterwards.
  omp_set_dynamic(0);
  // A population with a thread's share of the genotypes or more would keep one thread busy
  // while the others wait: all threads share its rows instead, one such population at a time.
  const double genotypes = genotypesToGrow();
  std::vector<char> sharesRows(count);
  for (int i = 0; i < count; ++i) {
    // Example: with 4 threads and 1000 genotypes in all, a population with 250 gives 250 * 4 =
    // 1000 >= 1000, so it shares rows. These populations grow first, one at a time, from this
    // thread.
    sharesRows[i] = growsConcurrently(i) && genotypesOf(i) * threads >= genotypes &&
                    populations[i]->processor->canShareRows();
    if (!sharesRows[i]) continue;
    populations[i]->processor->rowThreads = threads;
    grow(i);
    // Reset even when the step failed, since `grow` catches, so that the population's later steps
    // walk their rows on one thread.
    populations[i]->processor->rowThreads = 1;
  }
  // Dynamic: the steps of populations with many genotypes take far longer than the others.
#pragma omp parallel for num_threads(std::min(threads, count)) schedule(dynamic, 1)
  for (int i = 0; i < count; ++i) {
    // Each population not grown above is taken by a free thread, one population at a time.
    if (growsConcurrently(i) && !sharesRows[i]) grow(i);
  }
  omp_set_dynamic(wasDynamic);
  for (int i = 0; i < count; ++i) {
    // Steps whose increaser may not run concurrently run here, in order, after the parallel
    // region.
    if (!growsConcurrently(i)) grow(i);
  }
  for (int i = 0; i < count; ++i) {
    RunLog::warnEach(messages[i].str());
    // The first failure is rethrown after its own messages; the messages of later populations are
    // not given out.
    if (failures[i]) std::rethrow_exception(failures[i]);
  }
}

bool PopulationSet::growsConcurrently(int i) const {
  const PolymorphPopulationProcessor* processor = populations[i]->processor.get();
  // A population without a processor has no increaser to guard, so it counts as concurrent.
  return processor == nullptr || processor->mayRunConcurrently;
}

void PopulationSet::infectionProcess() {
  const double volume = environment->totalVolume;
  const std::size_t phageCount = phages.size();
  const std::size_t hostCount = populations.size();
  auto genesOf = [this](std::size_t p) -> const std::vector<GeneticSpectrumVector>& {
    return static_cast<PhagePolymorphPopulation*>(phages[p])->phageGenes;
  };
  // Pressure pass: how many cells all phages together would infect, and how many particles
  // each phage population would spend.
  hostPressure_.assign(hostCount, 0.0);
  phagePressure_.assign(phageCount, 0.0);
  for (std::size_t p = 0; p < phageCount; ++p) {
    for (std::size_t h = 0; h < hostCount; ++h) {
      if (!populations[h]->canBeInfected(genesOf(p))) continue;
      // Contact count by mass action: particles times cells over volume. Example: 1e6 particles,
      // 1e4 cells and volume 1e3 give x = 1e7.
      const double x = phages[p]->getPopulationSize() * populations[h]->getPopulationSize() / volume;
      // The pressures add up every phage's demand on a host and every host's use of a phage's
      // particles.
      hostPressure_[h] += Settings::K_N_PHAGE * x;
      phagePressure_[p] += Settings::K_N_P * x;
    }
  }
  // Infection pass, with the sizes left by earlier pairs; it appends infected populations, which
  // are never susceptible, so it walks the hosts that existed before it began.
  for (std::size_t p = 0; p < phageCount; ++p) {
    PolymorphPopulation* phage = phages[p];
    for (std::size_t h = 0; h < hostCount; ++h) {
      PolymorphPopulation* host = populations[h];
      if (!host->canBeInfected(genesOf(p))) continue;
      const double x = host->getPopulationSize() * phage->getPopulationSize() / volume;
      double infectedCells = Settings::K_N_PHAGE * x;
      const double hostLoad = hostPressure_[h] / host->getPopulationSize();
      // If all phages together would infect more cells than the host has, each pair's share is
      // scaled down. Example: 100 cells under a pressure of 200 gives a load of 2, which halves
      // the infections.
      if (hostLoad > 1) infectedCells /= hostLoad;
      double usedPhages = Settings::K_N_P * x;
      const double phageLoad = phagePressure_[p] / phage->getPopulationSize();
      // The same scaling keeps the particles spent by one phage population within what it has.
      if (phageLoad > 1) usedPhages /= phageLoad;
      // Only a newly added infected population, which is then the last origin, records the phage
      // as a second parent; a join adds none.
      if (addNewInfectedPopulation(host->genome, infectedCells, *host, genesOf(p), usedPhages)) {
        origins_.back().parents.push_back(phage->popNumber);
      }
      host->size -= infectedCells;
      // Written as a negated comparison, so a size at or below the minimum, or NaN, becomes 0.
      if (!(host->size > Settings::POPULATION_MIN_SIZE)) host->size = 0;
      phage->size -= usedPhages;
      // A use scaled to every phage there is can round to a little more than there is.
      if (phage->size < 0) phage->size = 0;
    }
  }
}

void PopulationSet::reportDuplicate(const PopulationGenomeID& code) const {
  // Called only after the code was found, so `existing` is a valid entry.
  const auto existing = indexByCode.find(code);
  RunLog::warn("Can't add a population, use another addNewPopulation method\nit->first = ",
               existing->first, "\tit->second = ", existing->second, "\n", code, " == ",
               existing->first, " ? ", (code == existing->first ? 1 : 0));
}

bool PopulationSet::addNewPopulation(const PopulationGenome& genome, double size, float deathRate,
                                     float cprod, float cconsNsp, float cconsSp,
                                     std::string increaserName, const SubstratesSet& substrates) {
  // Declared populations with a code already in use are refused with a message, not joined.
  if (indexByCode.count(genome.genomeID) != 0) {
    reportDuplicate(genome.genomeID);
    return false;
  }
  append(std::make_unique<PolymorphPopulation>(environment, substrates, size, genome, deathRate,
                                               increaserName, cprod, cconsNsp, cconsSp),
         Kind::CELLS, {"declared", {}});
  return true;
}

bool PopulationSet::addNewPopulation(const PopulationGenome& genome, double size, float deathRate,
                                     std::string increaserName, const SubstratesSet& substrates) {
  if (indexByCode.count(genome.genomeID) != 0) {
    reportDuplicate(genome.genomeID);
    return false;
  }
  append(std::make_unique<PolymorphPopulation>(environment, substrates, size, genome, deathRate,
                                               increaserName),
         Kind::CELLS, {"declared", {}});
  return true;
}

bool PopulationSet::addNewPopulation(const PopulationGenome& genome, double size,
                                     const PolymorphPopulation& parent) {
  // A derived population below the minimal size is dropped.
  if (size < Settings::POPULATION_MIN_SIZE) return false;
  // A derived genome whose code already exists joins that population; false reports that no
  // population was added.
  if (joinExisting(indexByCode, genome.genomeID, [&](PolymorphPopulation* existing) {
        existing->appendSubpopulation(genome, size);
      })) {
    return false;
  }
  // The new population takes the parent's death rate, increaser, mean productivity and capacities
  // per cell, in the vessel's substrates.
  auto population = std::make_unique<PolymorphPopulation>(
      environment, vesselSubstrates(), size, genome, parent.deathRate, parent.increaserName,
      static_cast<float>(parent.getMeanCellProductivity()),
      static_cast<float>(parent.nsCapacityPerCell), static_cast<float>(parent.ssCapacityPerCell));
  population->setSynthesisStrategy(parent.synthesisStrategyName);
  append(std::move(population), Kind::CELLS, {"derived", {parent.popNumber}});
  return true;
}

bool PopulationSet::addPhagePopulation(const std::vector<GeneticSpectrumVector>& phageGenes,
                                       double size, Environment* env) {
  if (size < Settings::POPULATION_MIN_SIZE) return false;
  const PopulationGenomeID code = phageCode(phageGenes);
  if (joinExisting(phageIndexByCode, code, [&](PolymorphPopulation* existing) {
        existing->appendSubpopulation(emptyGenome(), size, phageGenes);
      })) {
    return false;
  }
  auto phage = std::make_unique<PhagePolymorphPopulation>(
      phageGenes, environment, SubstratesSet(), size, emptyGenome(), 0, "Virus increaser", 0, 0, 0);
  phage->setCode(code);
  if (env != nullptr) phage->flow = env->flow;
  append(std::move(phage), Kind::PHAGE, {"phage addition", {}});
  return true;
}

bool PopulationSet::addPhagePopulation(const PopulationGenome& genome,
                                       const std::vector<GeneticSpectrumVector>& phageGenes,
                                       double size, const PolymorphPopulation& parent) {
  if (size < Settings::POPULATION_MIN_SIZE) return false;
  PopulationGenomeID code = genome.genomeID;
  // A lysis phage's code is its host's code with the phage bits in `v`.
  code.v = phageMask(phageGenes);
  if (joinExisting(phageIndexByCode, code, [&](PolymorphPopulation* existing) {
        existing->appendSubpopulation(emptyGenome(), size, phageGenes);
      })) {
    return false;
  }
  auto phage = std::make_unique<PhagePolymorphPopulation>(
      phageGenes, environment, SubstratesSet(), size, emptyGenome(), parent.deathRate,
      parent.increaserName, static_cast<float>(parent.getMeanCellProductivity()),
      static_cast<float>(parent.nsCapacityPerCell), static_cast<float>(parent.ssCapacityPerCell));
  phage->setCode(code);
  if (environment != nullptr) phage->flow = environment->flow;
  append(std::move(phage), Kind::PHAGE, {"lysis", {parent.popNumber}});
  return true;
}

bool PopulationSet::addNewInfectedPopulation(const PopulationGenome& genome, double infectedCells,
                                             const PolymorphPopulation& parent,
                                             const std::vector<GeneticSpectrumVector>& phageGenes,
                                             double phageCount) {
  if (infectedCells < Settings::POPULATION_MIN_SIZE) return false;
  PopulationGenome infectedGenome = genome;
  // The infected code is the host's with the phage bits in `v`, and it is kept in the same index
  // as cells.
  infectedGenome.genomeID.v = phageMask(phageGenes);
  if (joinExisting(indexByCode, infectedGenome.genomeID, [&](PolymorphPopulation* existing) {
        // An existing infected population with this code takes the cells and the phages as a
        // subpopulation.
        existing->appendSubpopulation(infectedGenome, infectedCells, phageGenes, phageCount, 1.0f);
      })) {
    return false;
  }
  auto population = std::make_unique<InfectedPolymorphPopulation>(
      phageGenes, environment, vesselSubstrates(), infectedCells, genome, parent.deathRate,
      parent.increaserName, static_cast<float>(parent.getMeanCellProductivity()),
      static_cast<float>(parent.nsCapacityPerCell), static_cast<float>(parent.ssCapacityPerCell),
      parent.relativeGrowth, 0.0, 1.0f);
  population->setCode(infectedGenome.genomeID);
  append(std::move(population), Kind::INFECTED, {"infection", {parent.popNumber}});
  return true;
}

template <typename Join>
bool PopulationSet::joinExisting(const std::map<PopulationGenomeID, int>& index,
                                 const PopulationGenomeID& code, Join join) {
  const auto existing = index.find(code);
  if (existing == index.end()) return false;
  // `at` throws if the index points past the list.
  join(populations.at(existing->second));
  return true;
}

// Populations derived during a run live in the vessel; before it exists there are no substrates.
const SubstratesSet& PopulationSet::vesselSubstrates() const {
  static const SubstratesSet none;
  // A static empty set is returned, since a reference to a temporary would dangle.
  return environment != nullptr ? environment->substrates : none;
}

void PopulationSet::adopt(std::unique_ptr<PolymorphPopulation> population, Origin origin,
                          std::shared_ptr<const PopulationGenome> foundingGenome) {
  // Unlike `append`, this keeps the population's popNumber and enters it in no code index and
  // neither the phage nor the infected list.
  populations.push_back(population.get());
  owned->push_back(std::move(population));
  origins_.push_back(std::move(origin));
  foundingGenomes_.push_back(std::move(foundingGenome));
}

void PopulationSet::append(std::unique_ptr<PolymorphPopulation> owner, Kind kind,
                           Origin origin) {
  PolymorphPopulation* population = owner.get();
  owned->push_back(std::move(owner));
  const int position = static_cast<int>(populations.size());
  // The population's number is its position in `populations`; printPopCodes shows it plus one.
  population->popNumber = position;
  populations.push_back(population);
  origins_.push_back(std::move(origin));
  // Only cell populations keep a copy of the genome they were founded with; phage and infected
  // entries are null.
  foundingGenomes_.push_back(kind == Kind::CELLS
                                 ? std::make_shared<const PopulationGenome>(population->genome)
                                 : nullptr);
  (kind == Kind::PHAGE ? phageIndexByCode : indexByCode)[population->genome.genomeID] = position;
  if (kind == Kind::INFECTED) {
    // `infectedIndex` maps a position in `populations` to the place in `infected`; `phageIndex`
    // does the same for `phages`.
    infectedIndex[position] = static_cast<int>(infected.size());
    infected.push_back(population);
  } else if (kind == Kind::PHAGE) {
    phageIndex[position] = static_cast<int>(phages.size());
    phages.push_back(population);
  }
}
