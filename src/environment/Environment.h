#pragma once

#include <map>
#include <string>
#include <vector>

#include "MicrocosmExport.h"
#include "environment/SubstratesSet.h"
#include "genetics/GeneticSpectrumVector.h"

class PopulationSet;

// The flow-through vessel: its substrates, the flow (share of the volume renewed per
// iteration), the inflow medium, the volume each substrate is scanned for in the current
// iteration, and buffers holding specific substrates at fixed concentrations.
// doIteration() performs one step of the whole community. Not thread-safe.
class MICROCOSM_EXPORT Environment {
 public:
  // Copies the substrates and the inflow; tells the set (not its populations) about itself.
  Environment(PopulationSet* populations, const SubstratesSet& substrates, float flow,
              std::vector<float>& inflowNS, float totalVolume);
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

  // Requests, distribution, secretion, reproduction, infection and renewal by the flow.
  void doIteration();
  void giveSubstrates();
  void updateEnvironment();
  // Also tells every population.
  void setFlow(float f);
  void setTotalVolume(float v);
  void setSsRequests(std::vector<float> requests);
  void setNsRequests(std::vector<float> requests);
  // Holds specific substrate k at concentration c from the end of the next iteration on; kind
  // "N" is ignored (nonspecific substrates cannot be buffered).
  void setBuffer(std::string kind, int k, float c);
  void deleteBuffer(std::string kind, int k);
  void infectionProcess();
  // Phages released by lysed cells join the community.
  // `source` is the position of the lysed population the particles come from.
  void accumulatePhages(std::vector<GeneticSpectrumVector>& phageGenes, double size, int source);

  PopulationSet* populations;  // not owned
  SubstratesSet substrates;
  std::vector<float> ssRequests;  // volumes, zero between iterations
  std::vector<float> nsRequests;
  std::map<int, float> buffers;  // specific substrate -> concentration held
  float flow;
  std::vector<float> inflowNS;
  float totalVolume;
  bool stillVesselReported = false;  // a flow of 0 has been reported since it was set

 private:
  std::vector<double> ssTaken_;      // molecules taken per substrate in giveSubstrates
  std::vector<double> nsTaken_;
};
