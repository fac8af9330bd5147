/*
 * Keeps one gene map line and records the genes, allele counts and numbers it shows, with each
 * number's text offset and length. text compares the request with these records: showsGenes checks
 * names and allele counts, showsNumbers checks the value bits. It returns the line untouched or
 * has compose rebuild it. When the genes match, writeShown copies each unchanged number's text out
 * of the previous line.
 */
#include "populations/GeneMapCache.h"

#include <cstring>
#include <utility>

#include "control/NumberText.h"

namespace {

// Compared bit for bit: a NaN share shows as before, and -0 does not pass for 0.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// "\t(value, share)", at most this long.
constexpr std::size_t kLongestAllele = 6 + 2 * kLongestNumberText;

char* writeText(char* out, const char* text, std::size_t length) {
  std::memcpy(out, text, length);
  return out + length;
}

// A number's text (at most kLongestNumberText bytes) in two overlapping copies of fixed size,
// which the compiler makes moves of its own instead of a call: a line copies hundreds of them.
char* writeNumberText(char* out, const char* text, std::size_t length) {
  static_assert(kLongestNumberText <= 16, "two copies of 8 bytes cover a number's text");
  // Example, length 11: bytes 0 to 7 and bytes 3 to 10 are copied, overlapping on 3 to 7. Length 5
  // copies 0 to 3 and 1 to 4.
  if (length >= 8) {
    std::memcpy(out, text, 8);
    std::memcpy(out + length - 8, text + length - 8, 8);
  } else if (length >= 4) {
    std::memcpy(out, text, 4);
    std::memcpy(out + length - 4, text + length - 4, 4);
  } else {
    for (std::size_t i = 0; i < length; ++i) out[i] = text[i];
  }
  return out + length;
}

}  // namespace

const std::string& GeneMapCache::text(const char* heading, Lists lists) {
  const bool sameGenes = filled && showsGenes(heading, lists);
  // Short-circuiting runs showsNumbers only once the genes match, so numbers then holds exactly
  // two entries per allele for it to index.
  if (!sameGenes || !showsNumbers(lists)) compose(heading, lists, sameGenes);
  return line;
}

bool GeneMapCache::showsNumbers(Lists lists) const {
  std::size_t number = 0;
  for (const std::vector<GeneticSpectrumVector>* genes : lists) {
    for (const GeneticSpectrumVector& shown : *genes) {
      for (std::size_t a = 0; a < shown.alleleValues.size(); ++a) {
        // The value is read before the share, in the same order compose writes them.
        if (!sameBits(numbers[number++], shown.alleleValues[a]) ||
            !sameBits(numbers[number++], shown.alleleConcentrations.at(a))) {
          return false;
        }
      }
    }
  }
  return true;
}

bool GeneMapCache::showsGenes(const char* heading, Lists lists) const {
  if (shownHeading != heading) return false;
  std::size_t gene = 0;
  for (const std::vector<GeneticSpectrumVector>* genes : lists) {
    for (const GeneticSpectrumVector& shown : *genes) {
      if (gene == geneNames.size() || geneNames[gene] != shown.geneName ||
          alleleCounts[gene] != shown.alleleValues.size()) {
        return false;
      }
      ++gene;
    }
  }
  // Rejects a line that shows more genes than the lists hold.
  return gene == geneNames.size();
}

// Written through a pointer into room made beforehand: a line has hundreds of pieces.
void GeneMapCache::compose(const char* heading, Lists lists, bool sameGenes) {
  // After the swap, previous holds the last line's text, so writeShown can copy from it at the
  // recorded offsets.
  std::swap(line, previous);
  line.assign(heading);
  if (!sameGenes) {
    shownHeading = heading;
    geneNames.clear();
    alleleCounts.clear();
    numbers.clear();
    numberStarts.clear();
    numberLengths.clear();
  }
  std::size_t number = 0;
  for (const std::vector<GeneticSpectrumVector>* genes : lists) {
    for (const GeneticSpectrumVector& gene : *genes) {
      line += "\t# ";
      line += gene.geneName;
      const std::size_t alleles = gene.alleleValues.size();
      if (!sameGenes) {
        geneNames.push_back(gene.geneName);
        alleleCounts.push_back(alleles);
        numbers.resize(numbers.size() + 2 * alleles);
        numberStarts.resize(numbers.size());
        numberLengths.resize(numbers.size());
      }
      const std::size_t start = line.size();
      line.resize(start + alleles * kLongestAllele);
      char* out = &line[start];
      for (std::size_t a = 0; a < alleles; ++a) {
        out = writeText(out, "\t(", 2);
        out = writeShown(out, gene.alleleValues[a], number++, sameGenes);
        out = writeText(out, ", ", 2);
        out = writeShown(out, gene.alleleConcentrations.at(a), number++, sameGenes);
        *out++ = ')';
      }
      line.resize(static_cast<std::size_t>(out - line.data()));
    }
  }
  filled = true;
}

char* GeneMapCache::writeShown(char* out, float value, std::size_t index, bool sameGenes) {
  const char* lineStart = line.data();
  char* end;
  // Bit equality makes the text at the recorded place in the previous line exactly what formatting
  // would give.
  if (sameGenes && sameBits(numbers[index], value)) {
    end = writeNumberText(out, previous.data() + numberStarts[index], numberLengths[index]);
  } else {
    end = writeNumber(out, value);
  }
  numbers[index] = value;
  // The offset is stored relative to the line's start rather than as a pointer, since the buffer
  // can move when the line is later resized or swapped.
  numberStarts[index] = static_cast<std::uint32_t>(out - lineStart);
  numberLengths[index] = static_cast<std::uint8_t>(end - out);
  return end;
}
