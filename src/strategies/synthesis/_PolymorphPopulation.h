#pragma once

#include <vector>

#include "MicrocosmExport.h"
#include "genetics/GeneticSpectrumVector.h"

// The view of a population that synthesis strategies work through. Plug-ins compiled against
// this header rely on the order of its virtual operations.
class MICROCOSM_EXPORT _PolymorphPopulation {
 public:
  virtual ~_PolymorphPopulation() = default;
  // A copy of the production (GENE_P) genes, in genome order.
  virtual std::vector<GeneticSpectrumVector> getProdSpecGenes() const = 0;
  // Molecules of every specific substrate the population holds.
  virtual std::vector<double> getSSCaptured() const = 0;
  // Molecules of every nonspecific substrate the population holds.
  virtual std::vector<double> getNSCaptured() const = 0;
  // Production constant of one cell.
  virtual double getMeanCellProductivity() const = 0;
  // Number of cells.
  virtual double getPopulationSize() const = 0;
  // Molecules of specific substrate k made this iteration; k is range-checked
  // (std::out_of_range). They are secreted in the population's next secretion step.
  virtual void setSynthesizedSubstrate(int k, double amount) = 0;
};
