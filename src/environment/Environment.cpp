/*
 * Runs one iteration of the vessel. Populations scan substrates, and giveSubstrates() offers each
 * population molecules from the current concentrations and removes what was taken. Secretion,
 * reproduction and infection follow, and updateEnvironment() then applies inflow and washout
 * before buffers pin their concentrations. The request vectors are shared state: populations fill
 * them each iteration and giveSubstrates() zeroes them.
 */
#include "environment/Environment.h"


#include "control/RunLog.h"
#include "control/Settings.h"
#include "populations/PolymorphPopulation.h"
#include "populations/PopulationSet.h"

Environment::Environment(PopulationSet* populations, const SubstratesSet& substrates, float flow,
                         std::vector<float>& inflowNS, float totalVolume)
    : populations(populations),
      substrates(substrates),
      ssRequests(substrates.ssNumber, 0.0f),
      nsRequests(substrates.nsNumber, 0.0f),
      flow(flow),
      inflowNS(inflowNS),
      totalVolume(totalVolume) {
  populations->setEnvironment(this, false);
}

void Environment::doIteration() {
  populations->askEnvironmentForResourcesAll();
  giveSubstrates();
  populations->secreteProductsAll();
  // Reproduction gets the total population size read after resources were handed out and products
  // secreted.
  populations->reproduceAll(populations->getTotalPopulationSize());
  populations->infectionProcess();
  // Renewal comes last, so buffered concentrations are the ones the next iteration starts from.
  updateEnvironment();
}

namespace {

// Offers every substrate a population scans to it and adds up what it takes.
template <typename Capture>
void offerSubstrates(const std::vector<float>& requests, double ratio,
                     const std::vector<float>& concentrations, std::vector<double>& taken,
                     Capture capture) {
  for (std::size_t k = 0; k < requests.size(); ++k) {
    const float request = requests[k];
    // Requests below the zero threshold get no offer, and their substrate gets no capture call.
    if (request < Settings::EPSYLON) continue;
    // The molecules in the scanned volume: concentration times volume times MILLI_COEFFIENCY times
    // Avogadro's number. Concentration 2 and request 5 at ratio 0.5 give 2 × 2.5 × 0.001 × N_A.
    const double offer = concentrations.at(k) * (request * ratio * SubstratesSet::MILLI_COEFFIENCY *
                                                 Settings::N_AVOGADRO);
    // at() throws if a population lists more substrates than the vessel holds.
    taken.at(k) += capture(static_cast<int>(k), offer);
  }
}

}  // namespace

void Environment::giveSubstrates() {
  // The demand for nonspecific substrate 0 stands for the whole scanned volume; when the
  // populations scan more than the vessel holds, every scanned volume shrinks alike. A vessel
  // without nonspecific substrates has no such measure and offers the scanned volumes in full.
  const float scanned = nsRequests.empty() ? 0.0f : nsRequests[0];
  // Volume 10 with 20 scanned gives 0.5. With 8 scanned the ratio stays 1, because the condition
  // is false.
  const double ratio = scanned > 0 && scanned >= totalVolume - Settings::EPSYLON
                           ? static_cast<double>(totalVolume) / scanned
                           : 1.0;
  // Cleared every iteration, because the sums below only add.
  ssTaken_.assign(ssRequests.size(), 0.0);
  nsTaken_.assign(nsRequests.size(), 0.0);
  // Concentrations fall only after this loop, so every population's offer uses the concentrations
  // at the start of the iteration.
  for (PolymorphPopulation* population : populations->populations) {
    offerSubstrates(population->ssRequests, ratio, substrates.ssConcentrations, ssTaken_,
                    [population](int k, double offer) {
                      return population->captureSpecSubstrate(k, offer);
                    });
    offerSubstrates(population->nsRequests, ratio, substrates.nsConcentrations, nsTaken_,
                    [population](int k, double offer) {
                      return population->captureNonSpecSubstrate(k, offer);
                    });
  }
  for (std::size_t k = 0; k < ssTaken_.size(); ++k) {
    substrates.giveSpecSubstrateMoleculesToCells(static_cast<int>(k), ssTaken_[k]);
    // Zeroed here, so the next iteration's requests start from nothing.
    ssRequests[k] = 0;
  }
  for (std::size_t k = 0; k < nsTaken_.size(); ++k) {
    substrates.giveNonSpecSubstrateMoleculesToCells(static_cast<int>(k), nsTaken_[k]);
    nsRequests[k] = 0;
  }
}

void Environment::updateEnvironment() {
  // Without flow there is nothing to renew; the vessel says so once, not every iteration.
  if (flow < Settings::EPSYLON) {
    if (!stillVesselReported) {
      RunLog::warn("Warning! The flow is 0: the vessel is neither fed nor washed out");
      stillVesselReported = true;
    }
  } else {
    substrates.emulateNonSpecSubstratesFlow(inflowNS, flow);
  }
  // Runs even with no flow, when a part of 0 leaves the concentrations unchanged.
  substrates.leakSpecSubstrateByFlow(flow);
  // Applied after inflow and washout, so a buffered substrate ends each iteration at exactly its
  // held value.
  for (const auto& [k, concentration] : buffers) substrates.rawSetSpecConcentration(k, concentration);
}

void Environment::setFlow(float f) {
  flow = f;
  // A new flow of 0 is reported again, even if an earlier one was.
  stillVesselReported = false;
  populations->flowChangedAll(f);
}

void Environment::setTotalVolume(float v) {
  // Refused volumes leave both this total and the substrate set's volume unchanged.
  if (v < Settings::EPSYLON) {
    RunLog::warn("Warning! Total volume is too small (nothing done)");
    return;
  }
  totalVolume = v;
  // Kept equal to the substrates' volume, which sets how many molecules a concentration stands
  // for.
  substrates.volume = v;
}

void Environment::setSsRequests(std::vector<float> requests) { ssRequests = std::move(requests); }

void Environment::setNsRequests(std::vector<float> requests) { nsRequests = std::move(requests); }

void Environment::setBuffer(std::string kind, int k, float c) {
  // Every kind other than "N" is treated as a specific substrate.
  if (kind == "N") return;
  if (k < 0 || k >= substrates.ssNumber) {
    RunLog::warn("Environment::setBuffer : non correct number of substrate: ", k);
    return;
  }
  // Setting a substrate that is already buffered replaces its held concentration.
  buffers[k] = c;
}

void Environment::deleteBuffer(std::string kind, int k) {
  if (kind == "N") return;
  if (k < 0 || k >= substrates.ssNumber) {
    RunLog::warn("Environment::deleteBuffer : non correct number of substrate: ", k);
    return;
  }
  // Removing a substrate that has no buffer does nothing.
  buffers.erase(k);
}

void Environment::infectionProcess() { populations->infectionProcess(); }

void Environment::accumulatePhages(std::vector<GeneticSpectrumVector>& phageGenes, double size,
                                   int source) {
  if (populations->addPhagePopulation(phageGenes, size, this)) {
    // The origin is recorded only when the set reports a population added, and it goes to the last
    // index.
    populations->setOrigin(populations->size() - 1, {"lysis", {source}});
  }
}
