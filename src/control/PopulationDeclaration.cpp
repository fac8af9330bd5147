/*
 * Collects one POPULATION or PHAGE block of a script line by line and turns it into a genome.
 * readLine drops comment lines and keys the block does not read, then hands gene lines to
 * readGene, strategy names to the two name fields and numbers to readValue. Each gene line is
 * split on ';': readGeneNumber checks the number and the allele parts fill value and concentration
 * lists. genome() builds a PopulationGenome from the collected genes and names, and
 * describesViableCells judges that built genome. A bad line or gene is warned about through RunLog
 * and skipped, and reading goes on.
 */
#include "control/PopulationDeclaration.h"

#include <algorithm>
#include <iterator>

#include "control/AsciiText.h"
#include "control/RunLog.h"
#include "control/ScriptLine.h"
#include "control/ScriptNumber.h"
#include "control/Settings.h"
#include "strategies/trophic/IncreasersCollection.h"

namespace {


// Immunity and virulence genes are bits of the genome code, which holds numbers 1 to 31.
constexpr int kMaxBitGeneNumber = 31;

// Indexed by GeneType. readLine's loop and blockKeys both rely on this order matching GENE_N to
// GENE_V.
const char* const kGeneKeys[] = {"GENE_N", "GENE_S", "GENE_P", "GENE_I", "GENE_V"};

// The keys of one value in a block; a phage block reads the first alone.
const char* const kValueKeys[] = {"SIZE",     "K_DEATH",   "CPROD",      "CCONS_NSP",
                                  "CCONS_SP", "INCREASER", "SYNTHESIZER"};

void skipGene(unsigned int index, const std::string& key, int number, const std::string& reason) {
  RunLog::warn("Warning! Script line ", index, ": ", key, " ", number, " skipped (", reason, ")");
}

// Reads the comma list after the last ':' of an allele part; false names the unreadable token.
bool readAlleleList(const std::string& part, std::vector<float>& target, std::string& unreadable) {
  // When the part has no ':', rfind gives npos and npos + 1 wraps to 0, so the whole part is read
  // as the list.
  const std::string list = AsciiText::trimmed(part.substr(part.rfind(':') + 1));
  // An empty list adds nothing and counts as read; readGene's later size checks decide whether
  // that is acceptable.
  if (list.empty()) return true;
  std::string token;
  bool readable = true;
  // `readable` holds the result for the latest token, and on failure `token` holds the text that
  // is reported.
  AsciiText::forEachPiece(list, ",", [&](std::size_t start, std::size_t count) {
    token.assign(list, start, count);
    float value = 0;
    readable = ScriptNumber::readFloat(token, value);
    if (readable) target.push_back(value);
    return readable;
  });
  if (!readable) unreadable = token;
  return readable;
}

}  // namespace

// Static, so one limit is shared by every declaration in the process.
double PopulationDeclaration::maxGenotypes = 1e9;

// The C* values start from the Settings defaults and keep them unless a line overrides them. Both
// strategy lines start at the block line.
PopulationDeclaration::PopulationDeclaration(const SubstratesSet& substrates, bool phage,
                                             unsigned int blockLine)
    : cprod(static_cast<float>(Settings::MEAN_SPEC_SUBSTRATE_GENERATED_BY_4CELLS)),
      cconsNsp(static_cast<float>(Settings::MAX_NONSPEC_SUBSTRATE_MOLECULES_PER_CELL)),
      cconsSp(static_cast<float>(Settings::MAX_SPEC_SUBSTRATE_MOLECULES_PER_CELL)),
      trophicLine(blockLine),
      synthesisLine(blockLine),
      substrates_(substrates),
      phage_(phage),
      blockLine_(blockLine) {}

std::vector<std::string> PopulationDeclaration::blockKeys(bool phage) {
  // A phage block reads only SIZE and GENE_V. A cell block reads every value key and GENE_N to
  // GENE_I, because the end pointer stops before GENE_V.
  if (phage) return {kValueKeys[0], kGeneKeys[GENE_V]};
  std::vector<std::string> keys(std::begin(kValueKeys), std::end(kValueKeys));
  keys.insert(keys.end(), kGeneKeys, kGeneKeys + GENE_V);
  return keys;
}

std::vector<std::string> PopulationDeclaration::keys() {
  // Unlike blockKeys, this list covers both block kinds and the two end lines.
  std::vector<std::string> names(std::begin(kGeneKeys), std::end(kGeneKeys));
  names.insert(names.end(), std::begin(kValueKeys), std::end(kValueKeys));
  names.insert(names.end(), {"END POP", "END PHAGE"});
  return names;
}

void PopulationDeclaration::readLine(const std::string& text, unsigned int index) {
  if (!text.empty() && text[0] == '/') return;
  ScriptLine line(text, false);
  // Built once and then shared by every call.
  static const std::vector<std::string> cellKeys = blockKeys(false);
  static const std::vector<std::string> phageKeys = blockKeys(true);
  const std::vector<std::string>& keys = phage_ ? phageKeys : cellKeys;
  if (std::find(keys.begin(), keys.end(), line.key) == keys.end()) return;  // not a block key
  if (line.valueHoldsEquals) return ScriptLine::warnUnreadable(index, line.key, line.value);
  for (int type = GENE_N; type <= GENE_V; ++type) {
    // A gene line gets the whole raw text, since its allele parts follow ';' separators.
    if (line.key == kGeneKeys[type]) return readGene(static_cast<GeneType>(type), line.key, text, index);
  }
  if (line.key == "INCREASER" || line.key == "SYNTHESIZER") {
    const bool trophic = line.key == "INCREASER";
    (trophic ? trophicName_ : synthesisName_) =
        AsciiText::upperCased(AsciiText::trimmed(line.value));
    (trophic ? trophicLine : synthesisLine) = index;
    return;
  }
  // Only SIZE, K_DEATH, CPROD, CCONS_NSP and CCONS_SP reach this point, because the earlier filter
  // and returns have removed every other key.
  if (!readValue(line.key, line.value)) ScriptLine::warnUnreadable(index, line.key, line.value);
}

bool PopulationDeclaration::readValue(const std::string& key, const std::string& value) {
  if (key == "SIZE") return ScriptNumber::readDouble(value, size);
  if (key == "K_DEATH") return ScriptNumber::readDouble(value, deathRate);
  if (key == "CPROD") return ScriptNumber::readFloat(value, cprod);
  if (key == "CCONS_NSP") return ScriptNumber::readFloat(value, cconsNsp);
  // Any other key falls through to CCONS_SP, which holds only because readLine filters the keys
  // first.
  return ScriptNumber::readFloat(value, cconsSp);
}

void PopulationDeclaration::readGene(GeneType type, const std::string& key,
                                     const std::string& text, unsigned int index) {
  const std::vector<std::string> parts = AsciiText::split(text, ";");
  int number = 0;
  if (!readGeneNumber(type, key, parts[0], index, number)) return;
  // Index 0 holds the allele values and index 1 the concentrations.
  std::vector<float> lists[2];  // allele values, allele concentrations
  for (std::size_t p = 1; p < parts.size(); ++p) {
    const std::string part = AsciiText::trimmed(parts[p]);
    // Prefixes are matched ignoring case. A part named twice appends to the same list.
    const int list = AsciiText::startsWithIgnoringCase(part, "allele_values")           ? 0
                     : AsciiText::startsWithIgnoringCase(part, "allele_concentrations") ? 1
                                                                                         : -1;
    if (list < 0) {
      // The gene is built from what was read before the malformed part.
      RunLog::warn("Wrong alleles distribution description. Break.");
      break;
    }
    std::string unreadable;
    if (!readAlleleList(part, lists[list], unreadable)) {
      return skipGene(index, key, number, "cannot read allele value \"" + unreadable + "\"");
    }
  }
  if (lists[0].empty()) return skipGene(index, key, number, "no allele values");
  // For example, "allele_values: 1,2,3; allele_concentrations: 0.5,0.5" gives 3 against 2, so the
  // gene is skipped.
  if (lists[0].size() != lists[1].size()) {
    return skipGene(index, key, number,
                    std::to_string(lists[0].size()) + " allele values but " +
                        std::to_string(lists[1].size()) + " concentrations");
  }
  std::vector<GeneticSpectrumVector>& list = genes[type];
  // Script numbers start at 1 and subNum at 0. Within a block the first declaration of a subNum is
  // kept and later ones are skipped.
  const int subNum = number - 1;
  if (std::any_of(list.begin(), list.end(),
                  [subNum](const GeneticSpectrumVector& gene) { return gene.subNum == subNum; })) {
    return skipGene(index, key, number, "declared twice in this block");
  }
  list.emplace_back(subNum, lists[0], lists[1], type, geneName(type, subNum));
}

bool PopulationDeclaration::readGeneNumber(GeneType type, const std::string& key,
                                           const std::string& numberPart, unsigned int index,
                                           int& number) const {
  const std::string::size_type equals = numberPart.find('=');
  // Only the text after the first '=' is read; a part with no '=' gives empty text.
  const std::string text = equals == std::string::npos ? "" : numberPart.substr(equals + 1);
  if (!ScriptNumber::readInt(text, number)) {
    RunLog::warn("Warning! Script line ", index, ": cannot read the gene number of ", key, " from \"", text, "\" (gene skipped)");
    return false;
  }
  const int substrateCount = type == GENE_N ? substrates_.nsNumber : substrates_.ssNumber;
  const int highest = type == GENE_S ? substrateCount
                      : type == GENE_I || type == GENE_V
                          ? kMaxBitGeneNumber
                          : std::min(substrateCount, kMaxBitGeneNumber);
  if (number < 1 || number > highest) {
    const std::string bitGenes =
        number > kMaxBitGeneNumber && type != GENE_S
            ? " (numbers of N, P, I and V genes run from 1 to " + std::to_string(kMaxBitGeneNumber) + ")"
            : "";
    RunLog::warn("Warning! Script line ", index, ": ", key, " number ", number, " is outside 1 to ",
                 highest, bitGenes, " (gene skipped)");
    return false;
  }
  return true;
}

std::string PopulationDeclaration::geneName(GeneType type, int subNum) const {
  switch (type) {
    case GENE_N:
      return substrates_.getNonSpecSubstrateName(subNum);
    case GENE_S:
    case GENE_P:
      return substrates_.getSpecSubstrateName(subNum);
    case GENE_I:
      return "Immune " + std::to_string(subNum);
    case GENE_V:
      break;
  }
  // Reached for GENE_V and for any value outside the switch.
  return "Virus " + std::to_string(subNum);
}

// Judged on the genome actually built, which may have refused genes the block listed.
bool PopulationDeclaration::describesViableCells(const PopulationGenome& genome) const {
  if (genome.getGeneCount() == 0) {
    RunLog::warn("Warning! Script line ", blockLine_, ": the population has no N, S or P gene and could neither feed nor grow"
                 " (population not created)");
    return false;
  }
  // Only N and S allele counts multiply. For example, two N genes of 1000 alleles and one S gene
  // of 2 give 2e6 genotypes.
  double genotypes = 1;  // a product of many allele counts may exceed any integer
  for (GeneType type : {GENE_N, GENE_S}) {
    for (const GeneticSpectrumVector& gene : genome.getGenesVector(type)) {
      genotypes *= gene.alleleValues.size();
    }
  }
  if (genotypes > maxGenotypes) {
    RunLog::warn("Warning! Script line ", blockLine_, ": the population has ", genotypes, " genotypes, more than ", maxGenotypes, " (population not created)");
    return false;
  }
  return true;
}

PopulationGenome PopulationDeclaration::genome() const {
  return PopulationGenome(trophicName(), synthesisName(), genes[GENE_N], genes[GENE_S],
                          genes[GENE_P], genes[GENE_I]);
}

std::string PopulationDeclaration::trophicName() const {
  // An empty name means the block named no strategy, so the default applies.
  return trophicName_.empty() ? IncreasersCollection::SYMBIOTIC : trophicName_;
}

std::string PopulationDeclaration::synthesisName() const {
  return synthesisName_.empty() ? "SIMPLE" : synthesisName_;
}
