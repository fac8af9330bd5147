#pragma once

#include <string>

#include "MicrocosmExport.h"
#include "genetics/GeneType.h"

// The allele spectrum of one gene: which allele values the cells of a population carry and in
// which shares. Plug-ins are compiled against this class, so the order of its virtual functions
// and fields is part of the library's binary interface.
class MICROCOSM_EXPORT GeneticSpectrum {
 public:
  static const float defaultMinAlleleValue;
  static const float defaultMaxAlleleValue;
  static const float defaultDiscrParam;
  static const float defaultMinConcentration;

  virtual void addAllele(float value, float concentration, bool flag) = 0;
  virtual void addSpectrum(const GeneticSpectrum& other, float weight, bool flag) = 0;
  virtual void doMutation(float fromValue, float toValue, float concentration) = 0;
  virtual ~GeneticSpectrum();
  virtual void setMinAlleleValue(float value);
  virtual void setMaxAlleleValue(float value);
  virtual void setDiscretisationParam(float value);
  virtual void setGeneName(std::string name);
  virtual void setGeneType(GeneType type);
  virtual int getAllelesNumber() const;
  virtual float getMinAlleleValue() const;
  virtual float getMaxAlleleValue() const;
  // Throws std::out_of_range when the spectrum has no alleles.
  virtual float getMostPresentedAlleleValue() const = 0;
  virtual float getDiscretisationParam() const;
  virtual std::string getGeneName() const;
  virtual GeneType getGeneType() const;

  // A production gene (GENE_P) is named after its substrate with a leading "P".
  std::string geneName;
  GeneType geneType;
  float minAlleleValue;
  float maxAlleleValue;
  // Two values that differ by at most this much are the same allele.
  float discretisationParam;
  // Zero-based number of the gene within its type; for N, S and P genes, the substrate it acts on.
  int subNum;
  // How many alleles the spectrum was built with; mutations and merges leave it as it is.
  int allelesNumber;

 protected:
  GeneticSpectrum(int subNum, GeneType type, const std::string& name, float minAlleleValue,
                  float maxAlleleValue);
};
