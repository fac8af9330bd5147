/*
 * Defines the defaults shared by every spectrum implementation, the protected base constructor
 * that derived spectra call, and the plain accessors; the allele storage and the pure virtual
 * operations are left to derived classes. The setters store values without any check, so a minimum
 * above the maximum is kept as given.
 */
#include "genetics/GeneticSpectrum.h"

#include <utility>

const float GeneticSpectrum::defaultMinAlleleValue = 0.05f;
const float GeneticSpectrum::defaultMaxAlleleValue = 100.0f;
const float GeneticSpectrum::defaultDiscrParam = 0.01f;
const float GeneticSpectrum::defaultMinConcentration = 1e-9f;

// allelesNumber starts at 0 and a derived constructor sets it once its lists are built. For GENE_P
// the given name gets a leading "P", e.g. "x" becomes "Px".
GeneticSpectrum::GeneticSpectrum(int subNum, GeneType type, const std::string& name,
                                 float minAlleleValue, float maxAlleleValue)
    : geneName(type == GENE_P ? "P" + name : name),
      geneType(type),
      minAlleleValue(minAlleleValue),
      maxAlleleValue(maxAlleleValue),
      discretisationParam(defaultDiscrParam),
      subNum(subNum),
      allelesNumber(0) {}

GeneticSpectrum::~GeneticSpectrum() = default;

void GeneticSpectrum::setMinAlleleValue(float value) { minAlleleValue = value; }

void GeneticSpectrum::setMaxAlleleValue(float value) { maxAlleleValue = value; }

void GeneticSpectrum::setDiscretisationParam(float value) { discretisationParam = value; }

void GeneticSpectrum::setGeneName(std::string name) { geneName = std::move(name); }

void GeneticSpectrum::setGeneType(GeneType type) { geneType = type; }

int GeneticSpectrum::getAllelesNumber() const { return allelesNumber; }

float GeneticSpectrum::getMinAlleleValue() const { return minAlleleValue; }

float GeneticSpectrum::getMaxAlleleValue() const { return maxAlleleValue; }

float GeneticSpectrum::getDiscretisationParam() const { return discretisationParam; }

std::string GeneticSpectrum::getGeneName() const { return geneName; }

GeneType GeneticSpectrum::getGeneType() const { return geneType; }
