/*
 * A population runs each iteration through the environment: it adds its scan volume to the
 * environment's requests, takes offered molecules up to what its cells can hold, secretes last
 * iteration's product and synthesises anew, and grows through its processor. secreteProducts() and
 * reproduce() each set a flag, and whichever runs second calls processCapturedSubstrates(), which
 * decays the stocks, takes back part of the fresh product and clears both flags. A genome with no
 * feeding or synthesis genes leaves the vectors empty and the processor and strategy null, so
 * those steps do nothing.
 */
#include "populations/PolymorphPopulation.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "control/RunLog.h"
#include "control/Settings.h"
#include "environment/Environment.h"
#include "populations/GeneLists.h"
#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"

const float PolymorphPopulation::VOLUME_CONSUMED = 5.4e-12f;

namespace {

// Gene numbers double as substrate indices for requests and synthesis.
std::vector<int> geneNumbers(const std::vector<GeneticSpectrumVector>& genes) {
  std::vector<int> numbers;
  numbers.reserve(genes.size());
  for (const GeneticSpectrumVector& gene : genes) numbers.push_back(gene.subNum);
  return numbers;
}

// Takes the offer up to what `cells` can hold. Above that limit (after the population shrank) the
// result is negative and brings the stock back down to it.
double takeUpToCapacity(double& stock, double offered, double cells, double capacityPerCell) {
  // Example: 100 cells holding 10 each with a stock of 900 leave room 100, so an offer of 150
  // takes 100; a stock of 1100 gives room −100 and takes −100 whatever the offer.
  const double room = cells * capacityPerCell - stock;
  const double taken = offered <= room ? offered : room;
  stock += taken;
  return taken;
}

}  // namespace

PolymorphPopulation::PolymorphPopulation(Environment* env, const SubstratesSet& substrates,
                                         double size, const PopulationGenome& genome,
                                         float deathRate, std::string trophicStrategyName,
                                         float cprod, float cconsNsp, float cconsSp)
    : size(size),
      genome(genome),
      geneCount(genome.getGeneCount()),
      deathRate(deathRate),
      meanCellProductivity(cprod),
      nsCapacityPerCell(cconsNsp),
      ssCapacityPerCell(cconsSp),
      environment(env) {
  // A genome without N, S or P genes (a phage's) neither feeds nor synthesises: no substrate
  // vectors, processor or strategy. The iteration steps then have nothing to do.
  if (geneCount == 0) return;
  // The synthesis vector follows the bound environment's substrates when there is one, while the
  // capture and request vectors follow the substrates passed in.
  const SubstratesSet& vessel = env != nullptr ? env->substrates : substrates;
  capturedSS.assign(substrates.ssNumber, 0.0);
  ssRequests.assign(substrates.ssNumber, 0.0f);
  synthesized.assign(vessel.ssNumber, 0.0);
  // Without an environment the flow stays 0.
  if (env != nullptr) flow = env->flow;
  sGeneSubstrates = geneNumbers(genome.genesS);
  capturedNS.assign(substrates.nsNumber, 0.0);
  nsRequests.assign(substrates.nsNumber, 0.0f);
  nGeneSubstrates = geneNumbers(genome.genesN);
  increaserName = std::move(trophicStrategyName);
  // The processor is chosen by the trophic strategy name; reproduceMPI() goes through it.
  processor = std::make_unique<PolymorphPopulationProcessor>(increaserName);
  // The strategy comes from the genome's synthesis id; the population owns the returned instance.
  synthesisStrategy.reset(SynthesisStrategies::getInstance(genome.genomeID.ss));
}

// Capacities and productivity fall back to the run settings.
PolymorphPopulation::PolymorphPopulation(Environment* env, const SubstratesSet& substrates,
                                         double size, const PopulationGenome& genome,
                                         float deathRate, std::string increaserName)
    : PolymorphPopulation(env, substrates, size, genome, deathRate, std::move(increaserName),
                          static_cast<float>(Settings::MEAN_SPEC_SUBSTRATE_GENERATED_BY_4CELLS),
                          static_cast<float>(Settings::MAX_NONSPEC_SUBSTRATE_MOLECULES_PER_CELL),
                          static_cast<float>(Settings::MAX_SPEC_SUBSTRATE_MOLECULES_PER_CELL)) {}

PolymorphPopulation::PolymorphPopulation(Environment* env, const SubstratesSet& substrates,
                                         double size, const PopulationGenome& genome,
                                         float deathRate)
    : PolymorphPopulation(env, substrates, size, genome, deathRate,
                          IncreasersCollection::SYMBIOTIC) {}

PolymorphPopulation::~PolymorphPopulation() = default;

std::vector<GeneticSpectrumVector> PolymorphPopulation::getProdSpecGenes() const {
  return genome.genesP;
}

std::vector<double> PolymorphPopulation::getSSCaptured() const { return capturedSS; }

std::vector<double> PolymorphPopulation::getNSCaptured() const { return capturedNS; }

double PolymorphPopulation::getMeanCellProductivity() const { return meanCellProductivity; }

double PolymorphPopulation::getPopulationSize() const { return size; }

void PolymorphPopulation::setSynthesizedSubstrate(int k, double amount) {
  synthesized.at(k) = amount;
}

// Needs a bound environment. Only indices with an N or S gene get the request VOLUME_CONSUMED ×
// size; the others keep their earlier values, 0 unless set elsewhere. The whole vectors are then
// added to the environment's totals, so several populations accumulate.
void PolymorphPopulation::askEnvironmentForResources() {
  const float request = static_cast<float>(VOLUME_CONSUMED * size);
  for (int k : nGeneSubstrates) nsRequests.at(k) = request;
  for (int k : sGeneSubstrates) ssRequests.at(k) = request;
  for (std::size_t k = 0; k < ssRequests.size(); ++k) {
    environment->ssRequests.at(k) += ssRequests[k];
  }
  for (std::size_t k = 0; k < nsRequests.size(); ++k) {
    environment->nsRequests.at(k) += nsRequests[k];
  }
}

double PolymorphPopulation::captureSpecSubstrate(int k, double offered) {
  return takeUpToCapacity(capturedSS.at(k), offered, size, ssCapacityPerCell);
}

double PolymorphPopulation::captureNonSpecSubstrate(int k, double offered) {
  return takeUpToCapacity(capturedNS.at(k), offered, size, nsCapacityPerCell);
}

// What was synthesised last iteration is secreted before the strategy overwrites `synthesized`, so
// products reach the vessel one iteration late.
void PolymorphPopulation::secreteProducts() {
  for (std::size_t k = 0; k < synthesized.size(); ++k) {
    environment->substrates.addSpecSubstrateMolecules(static_cast<int>(k), synthesized[k]);
  }
  processSubstratesProduction();
  secreted = true;
  if (reproduced) processCapturedSubstrates();
}

// The community total is not used here.
void PolymorphPopulation::reproduce(double) {
  // 0 for a living population, NaN for an empty one: the value infected offspring inherit.
  relativeGrowth = static_cast<float>((size - size) / size);
  reproduced = true;
  if (secreted) processCapturedSubstrates();
}

void PolymorphPopulation::reproduceMPI(double total, std::ostream& messages) {
  // No processor, as for a phage genome, means no growth step.
  if (processor) processor->processReproduction(this, total, messages);
}

void PolymorphPopulation::reproduceMPI(double total) {
  // One stream per thread, emptied before each step: constructing a stream costs more than the
  // growth step of a small population.
  thread_local std::ostringstream messages;
  // Emptying rather than constructing keeps the buffer; anything written during this step shows as
  // a positive put position.
  messages.str(std::string());  // drops what a step that threw left
  reproduceMPI(total, messages);
  if (messages.tellp() > 0) RunLog::warnEach(messages.str());
}

void PolymorphPopulation::appendSubpopulation(const PopulationGenome&, double,
                                              const std::vector<GeneticSpectrumVector>&, double,
                                              float) {
  RunLog::warn("Wrong append subpopulation, use inherited classes: Infected or Phage");
}

void PolymorphPopulation::appendSubpopulation(const PopulationGenome&, double,
                                              const std::vector<GeneticSpectrumVector>&) {
  RunLog::warn("Wrong append subpopulation, use inherited classes: Infected or Phage");
}

const std::string& PolymorphPopulation::getGeneMap() const {
  return geneMapCache.text("Polymorph:",
                           {&genome.genesN, &genome.genesS, &genome.genesP, &genome.genesI});
}

PopulationGenome* PolymorphPopulation::getGenomePointer() { return &genome; }

bool PolymorphPopulation::canBeInfected(
    const std::vector<GeneticSpectrumVector>& phageGenes) const {
  if (genome.genesI.empty()) return true;
  const int phage = phageGenes.at(0).subNum;
  return std::none_of(genome.genesI.begin(), genome.genesI.end(),
                      [phage](const GeneticSpectrumVector& gene) { return gene.subNum == phage; });
}

void PolymorphPopulation::processSubstratesProduction() {
  if (synthesisStrategy) synthesisStrategy->synthesize(this);
}

void PolymorphPopulation::processCapturedSubstrates() {
  // Both stocks decay by the same factor each iteration.
  for (double& stock : capturedNS) stock *= Settings::DEGRADATION_VALUE;
  const std::vector<int>& consumed = genome.genomeID.c;
  for (std::size_t k = 0; k < capturedSS.size(); ++k) {
    capturedSS[k] *= Settings::DEGRADATION_VALUE;
    double kept = 0.0;
    if (std::find(consumed.begin(), consumed.end(), static_cast<int>(k)) != consumed.end()) {
      // For each substrate the genome consumes, the cells take back the fresh product up to their
      // free room; the rest stays to be secreted next iteration. Example: 10 cells × 5 = 50, stock
      // 40 after decay, 30 made: 10 kept, 20 left.
      kept = std::min(synthesized.at(k), size * ssCapacityPerCell - capturedSS[k]);
    }
    capturedSS[k] += kept;
    synthesized.at(k) -= kept;
  }
  // Clearing both flags lets the next iteration's second step trigger processing again.
  secreted = false;
  reproduced = false;
}

void PolymorphPopulation::appendSubpopulation(const PopulationGenome& other, double addedSize) {
  // The genome merge sees the size before growth.
  genome.appendGenome(other, addedSize, size);
  size += addedSize;
}

void PolymorphPopulation::setSynthesisStrategy(std::string name) {
  // The name and the genome's synthesis id are updated together, so the binary code follows the
  // strategy.
  if (name.empty()) name = "SIMPLE";
  synthesisStrategy.reset(SynthesisStrategies::getInstance(name));
  synthesisStrategyName = name;
  genome.genomeID.ss = SynthesisStrategies::getSynthStrategyID(name);
}

std::string PolymorphPopulation::doMutation(GeneType type, int subNum, float fromValue,
                                            float toValue, float concentration) {
  if (!genome.doMutation(type, subNum, fromValue, toValue, concentration)) return "";
  // The concentration is a fraction: 0.25 is reported as 25%.
  const float percent = concentration * 100.0f;
  std::ostringstream text;
  text << "Mutation: gene " << subNum << " (type " << static_cast<int>(type) << ") from "
       << static_cast<double>(fromValue) << " to " << static_cast<double>(toValue)
       << " position were transfered " << static_cast<double>(percent) << "%";
  return text.str();
}

std::vector<int> PolymorphPopulation::getSynthesizedIndices() const {
  return geneNumbers(genome.genesP);
}

void PolymorphPopulation::updatePopulation() {}

std::string PolymorphPopulation::getBinaryCode() const {
  // The code spans as many NS and SS substrates as the capture vectors hold, none for a phage
  // genome.
  return genome.genomeID.binaryCode(capturedNS.size(), capturedSS.size());
}

void PolymorphPopulation::setCode(PopulationGenomeID code) { genome.genomeID = std::move(code); }
