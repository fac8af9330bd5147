#include "genetics/PopulationGenome.h"

#include <climits>
#include <cstddef>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "strategies/synthesis/SynthesisStrategies.h"
#include "strategies/trophic/IncreasersCollection.h"
#include "support/CerrCapture.h"

namespace {

using Floats = std::vector<float>;
using Genes = std::vector<GeneticSpectrumVector>;
using Numbers = std::vector<unsigned int>;

// Builds a gene with one allele of value 1 at concentration 1 unless told otherwise. Its name is
// 'g' followed by the number, and the genome may add a prefix to it.
GeneticSpectrumVector gene(GeneType type, int subNum, Floats values = {1.0f},
                           Floats concentrations = {1.0f}) {
  return GeneticSpectrumVector(subNum, values, concentrations, type, "g" + std::to_string(subNum));
}

// Leaves v at its default of zero, so comparing a genome's code with this also checks that v stays
// zero.
PopulationGenomeID code(int ts, int ss, int n, std::vector<int> c, int d, int i) {
  PopulationGenomeID id;
  id.ts = ts;
  id.ss = ss;
  id.n = n;
  id.c = std::move(c);
  id.d = d;
  id.i = i;
  return id;
}

// Gene numbers come out in list order, which is insertion order and not sorted.
std::vector<int> numbersOf(const Genes& genes) {
  std::vector<int> numbers;
  for (const GeneticSpectrumVector& g : genes) numbers.push_back(g.subNum);
  return numbers;
}

// Code, then every gene of every list with its name and alleles: what "unchanged" means.
std::string describe(const PopulationGenome& genome) {
  std::ostringstream text;
  text << genome.genomeID;
  // Lists are visited in the order N, S, P, I. Each allele value is paired with the concentration
  // at the same index.
  for (const Genes* genes : {&genome.genesN, &genome.genesS, &genome.genesP, &genome.genesI}) {
    text << "\n|";
    for (const GeneticSpectrumVector& g : *genes) {
      text << ' ' << g.subNum << ' ' << g.geneName << " {";
      for (std::size_t k = 0; k < g.alleleValues.size(); ++k) {
        text << ' ' << g.alleleValues[k] << ':' << g.alleleConcentrations[k];
      }
      text << " }";
    }
  }
  return text.str();
}

class PopulationGenomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Swallows whatever the registry setup writes to std::cerr, for the life of this scope.
    CerrCapture quiet;
    IncreasersCollection::initCollection();
    SynthesisStrategies::initStrategies();
  }

  // N genes 0 and 2, S genes 3 and 1, P gene 0, I gene 4.
  static PopulationGenome declared() {
    return PopulationGenome(1, 0, {gene(GENE_N, 0), gene(GENE_N, 2)},
                            {gene(GENE_S, 3), gene(GENE_S, 1)}, {gene(GENE_P, 0)},
                            {gene(GENE_I, 4)});
  }
};

// ---------------------------------------------------------------------------------------------
// Construction

TEST_F(PopulationGenomeTest, CodeSummarisesTheDeclaredGenes) {
  PopulationGenome genome = declared();
  EXPECT_EQ(genome.genomeID, code(1, 0, 5, {1, 3}, 1, 16));
  EXPECT_EQ(genome.genomeID.v, 0);
  EXPECT_EQ(genome.getGeneCount(), 5);
  EXPECT_EQ(numbersOf(genome.genesN), std::vector<int>({0, 2}));
  EXPECT_EQ(numbersOf(genome.genesS), std::vector<int>({3, 1}));
  // The P gene's name gains a 'P' in front of the given 'g0'.
  EXPECT_EQ(genome.genesP.front().geneName, "Pg0");
}

TEST_F(PopulationGenomeTest, StrategyNamesBecomeRegistryRanksAndEmptyNamesTheDefaults) {
  const struct {
    const char* trophic;
    const char* synthesis;
    int ts;
    int ss;
  } cases[] = {{"LIEBIG", "SIMPLE", 4, 0}, {"", "", 12, 0}, {"SYMBIOTIC", "", 12, 0}};
  for (const auto& c : cases) {
    PopulationGenome genome(c.trophic, c.synthesis, {gene(GENE_N, 1)}, {}, {}, {});
    EXPECT_EQ(genome.genomeID, code(c.ts, c.ss, 2, {}, 0, 0)) << c.trophic;
  }
}

TEST_F(PopulationGenomeTest, ConstructorLeavesOutRepeatsAndNumbersTheCodeCannotHold) {
  CerrCapture capture;
  PopulationGenome genome(
      0, 0, {gene(GENE_N, 0), gene(GENE_N, 31), gene(GENE_N, -1), gene(GENE_N, 0, {2.0f})},
      {gene(GENE_S, 40), gene(GENE_S, -1)}, {gene(GENE_P, 30)}, {gene(GENE_I, 31)});
  // Messages follow the order of the lists and of the genes within them, so the repeat is reported
  // after the range failures listed before it.
  EXPECT_EQ(capture.text(),
            "Can't add gene: type = 0, num = 31 (numbers of this type of gene run from 0 to 30)\n"
            "Can't add gene: type = 0, num = -1 (numbers of this type of gene run from 0 to 30)\n"
            "Already has such gene: type = 0, num = 0\n"
            "Can't add gene: type = 1, num = -1 (numbers of this type of gene run from 0 to "
            "2147483647)\n"
            "Can't add gene: type = 3, num = 31 (numbers of this type of gene run from 0 to 30)\n");
  EXPECT_EQ(genome.genomeID, code(0, 0, 1, {40}, 1 << 30, 0));
  ASSERT_EQ(genome.genesN.size(), 1u);
  // The first copy of a repeated number wins: its single allele is 1.0, not the repeat's 2.0.
  EXPECT_EQ(genome.genesN[0].alleleValues, Floats({1.0f}));
  EXPECT_TRUE(genome.genesI.empty());
}

// ---------------------------------------------------------------------------------------------
// Type selection and per-gene queries

TEST_F(PopulationGenomeTest, ListAccessSendsEveryTypeButNSAndPToTheFourthList) {
  PopulationGenome genome = declared();
  const struct {
    int type;
    const Genes* list;
  } cases[] = {{0, &genome.genesN}, {1, &genome.genesS},  {2, &genome.genesP}, {3, &genome.genesI},
               {4, &genome.genesI}, {-1, &genome.genesI}, {9, &genome.genesI}};
  for (const auto& c : cases) {
    const GeneType type = static_cast<GeneType>(c.type);
    EXPECT_EQ(genome.getGenesVectorPointer(type), c.list) << c.type;
    EXPECT_EQ(genome.getNumOfGenes(type), static_cast<int>(c.list->size())) << c.type;
    EXPECT_EQ(numbersOf(genome.getGenesVector(type)), numbersOf(*c.list)) << c.type;
    // The pointer must be the address of the list's own first element, not of a copy.
    EXPECT_EQ(genome.getSpectrumRawPointer(type, 0), &c.list->front()) << c.type;
  }
}

TEST_F(PopulationGenomeTest, SpectrumAtAPositionOutsideTheListIsOutOfRange) {
  PopulationGenome genome = declared();
  // Here the second argument is a position, not a gene number: position 1 of S {3, 1} holds gene
  // 1.
  EXPECT_EQ(genome.getSpectrumRaw(GENE_S, 1).subNum, 1);
  EXPECT_THROW(genome.getSpectrumRaw(GENE_N, 2), std::out_of_range);
  EXPECT_THROW(genome.getSpectrumRaw(GENE_N, -1), std::out_of_range);
  EXPECT_THROW(genome.getSpectrumRawPointer(GENE_V, 1), std::out_of_range);
}

TEST_F(PopulationGenomeTest, PerGeneQueriesReadTheGeneOfThatNumberWhereverItStands) {
  // Gene 0 stands second in the list, so these queries must look genes up by number.
  PopulationGenome genome(
      0, 0, {gene(GENE_N, 2, {5.0f}), gene(GENE_N, 0, {1.0f, 2.0f, 3.0f}, {0.2f, 0.5f, 0.3f})}, {},
      {}, {});
  EXPECT_EQ(genome.getAllelesNumber(GENE_N, 0), 3);
  EXPECT_EQ(genome.getAllelesNumber(GENE_N, 2), 1);
  EXPECT_EQ(genome.getAlleleValue(GENE_N, 0, 1, 1), 3.0f);
  EXPECT_EQ(genome.getAlleleValue(GENE_N, 0, 0, 0), 1.0f);
  // 2.0 carries the highest concentration, 0.5.
  EXPECT_EQ(genome.getMostPresentedAlleleValue(GENE_N, 0), 2.0f);
}

TEST_F(PopulationGenomeTest, PerGeneQueriesReturnMinusTwoForAnUnknownTypeAndMinusOneForNoGene) {
  const struct {
    std::function<float(PopulationGenome&)> query;
    float result;
    const char* message;
  } cases[] = {
      {[](PopulationGenome& g) { return g.getAllelesNumber(GENE_V, 4); }, -2.0f,
       "PopulationGenome::getAllelesNumber: No such type of gene: type = 4\n"},
      {[](PopulationGenome& g) { return g.getAllelesNumber(GENE_N, 1); }, -1.0f,
       "PopulationGenome::getAllelesNumber: No such gene: type = 0, num = 1\n"},
      {[](PopulationGenome& g) { return g.getAlleleValue(GENE_V, 4, 0, 0); }, -2.0f,
       "No such type of gene: type = 4\n"},
      {[](PopulationGenome& g) { return g.getAlleleValue(GENE_P, 3, 0, 0); }, -1.0f,
       "No such gene: type = 2, num = 3\n"},
      {[](PopulationGenome& g) { return g.getMostPresentedAlleleValue(GeneType(-1), 0); }, -2.0f,
       "No such type of gene: type = -1\n"},
      {[](PopulationGenome& g) { return g.getMostPresentedAlleleValue(GENE_I, 0); }, -1.0f,
       "No such gene: type = 3, num = 0\n"},
  };
  PopulationGenome genome = declared();
  for (const auto& c : cases) {
    CerrCapture capture;
    // getAllelesNumber's int result is compared through the float field, which holds -2 and -1
    // exactly.
    EXPECT_EQ(c.query(genome), c.result) << c.message;
    EXPECT_EQ(capture.text(), c.message);
  }
}

TEST_F(PopulationGenomeTest, MutationAddsTheAlleleToTheGeneOfThatNumberOnly) {
  PopulationGenome genome = declared();
  // Worked: the new allele 3.0 joins the existing 1.0, and the concentrations 0.8 and 0.2 are 1
  // and 0.25 rescaled so that they sum to one.
  genome.doMutation(GENE_S, 1, 1.0f, 3.0f, 0.25f);
  EXPECT_EQ(genome.genesS[1].alleleValues, Floats({1.0f, 3.0f}));
  EXPECT_EQ(genome.genesS[1].alleleConcentrations, Floats({0.8f, 0.2f}));
  // S gene 3, first in the list, is left untouched.
  EXPECT_EQ(genome.genesS[0].alleleValues, Floats({1.0f}));

  const std::string before = describe(genome);
  CerrCapture capture;
  genome.doMutation(GENE_V, 4, 1.0f, 3.0f, 0.25f);  // the fourth list holds gene 4
  genome.doMutation(GENE_N, 1, 1.0f, 3.0f, 0.25f);
  EXPECT_EQ(capture.text(), "No such type of gene: type = 4\nNo such gene: type = 0, num = 1\n");
  // Both refusals leave every gene and the code exactly as they were.
  EXPECT_EQ(describe(genome), before);
}

// ---------------------------------------------------------------------------------------------
// Adding and deleting genes

TEST_F(PopulationGenomeTest, CodeFollowsEveryAdditionAndDeletion) {
  const struct {
    bool add;
    GeneType type;
    int subNum;
    int n;
    std::vector<int> c;
    int d;
    int i;
  } steps[] = {
      {true, GENE_S, 2, 5, {1, 2, 3}, 1, 16},
      {true, GENE_N, 30, 1073741829, {1, 2, 3}, 1, 16},
      {false, GENE_N, 0, 1073741828, {1, 2, 3}, 1, 16},
      {true, GENE_I, 0, 1073741828, {1, 2, 3}, 1, 17},
      {false, GENE_S, 3, 1073741828, {1, 2}, 1, 17},
      {false, GENE_P, 0, 1073741828, {1, 2}, 0, 17},
      {true, GENE_P, 5, 1073741828, {1, 2}, 32, 17},
      {false, GENE_N, 2, 1073741824, {1, 2}, 32, 17},
      {false, GENE_S, 1, 1073741824, {2}, 32, 17},
      {true, GENE_S, 31, 1073741824, {2, 31}, 32, 17},
      {true, GENE_S, 0, 1073741824, {0, 2, 31}, 32, 17},
      {false, GENE_I, 4, 1073741824, {0, 2, 31}, 32, 1},
      {true, GENE_N, 0, 1073741825, {0, 2, 31}, 32, 1},
  };
  PopulationGenome genome = declared();
  CerrCapture quiet;
  for (const auto& s : steps) {
    if (s.add) {
      genome.addNewGene(s.type, s.subNum, {1.0f}, {1.0f});
    } else {
      // deleteGene takes a gene number: deleting S 3 while the S list is {3, 1, 2} removes gene 3,
      // so c loses 3.
      genome.deleteGene(s.type, s.subNum);
    }
    EXPECT_EQ(genome.genomeID, code(1, 0, s.n, s.c, s.d, s.i))
        << (s.add ? "add " : "delete ") << s.type << ' ' << s.subNum;
  }
  EXPECT_EQ(numbersOf(genome.genesN), std::vector<int>({30, 0}));
  EXPECT_EQ(numbersOf(genome.genesS), std::vector<int>({2, 31, 0}));
  EXPECT_EQ(numbersOf(genome.genesP), std::vector<int>({5}));
  EXPECT_EQ(numbersOf(genome.genesI), std::vector<int>({0}));
  EXPECT_EQ(genome.getGeneCount(), 6);
}

TEST_F(PopulationGenomeTest, AddedGeneIsNamedAsTransferred) {
  PopulationGenome genome = declared();
  // Concentrations 1 and 3 are divided by their sum, 4, giving 0.25 and 0.75.
  genome.addNewGene(GENE_P, 5, {1.0f, 2.0f}, {1.0f, 3.0f});
  genome.addNewGene(GENE_N, 1, {4.0f}, {1.0f});
  const GeneticSpectrumVector& added = genome.genesP.back();
  // P genes again get a 'P' in front of the generated name.
  EXPECT_EQ(added.geneName, "PType 2, sub 5 (TRANSFERED)");
  EXPECT_EQ(added.geneType, GENE_P);
  EXPECT_EQ(added.alleleValues, Floats({1.0f, 2.0f}));
  EXPECT_EQ(added.alleleConcentrations, Floats({0.25f, 0.75f}));
  EXPECT_EQ(genome.genesN.back().geneName, "Type 0, sub 1 (TRANSFERED)");
}

TEST_F(PopulationGenomeTest, AddingIsRefusedForKnownGenesUnknownTypesAndUnrepresentableNumbers) {
  const struct {
    int type;
    int subNum;
    const char* message;
  } cases[] = {
      {1, 3, "Already has such gene: type = 1, num = 3\n"},
      {4, 0, "No such type of gene: type = 4\n"},
      {0, 31,
       "Can't add gene: type = 0, num = 31 (numbers of this type of gene run from 0 to 30)\n"},
      {2, -1,
       "Can't add gene: type = 2, num = -1 (numbers of this type of gene run from 0 to 30)\n"},
      {3, 31,
       "Can't add gene: type = 3, num = 31 (numbers of this type of gene run from 0 to 30)\n"},
      {1, -1,
       "Can't add gene: type = 1, num = -1 (numbers of this type of gene run from 0 to "
       "2147483647)\n"},
  };
  for (const auto& c : cases) {
    PopulationGenome genome = declared();
    const std::string before = describe(genome);
    CerrCapture capture;
    genome.addNewGene(static_cast<GeneType>(c.type), c.subNum, {2.0f}, {1.0f});
    EXPECT_EQ(capture.text(), c.message);
    // describe() covers the names and alleles of all four lists, so a match shows that no partial
    // change happened.
    EXPECT_EQ(describe(genome), before) << c.message;
  }
}

TEST_F(PopulationGenomeTest, AddingGenesRefusesRepeatsAndLeavesTheArgumentsListingTheAddedGenes) {
  PopulationGenome genome = declared();
  // The outer index is the gene type, 0 to 3, and each number pairs with the value at the same
  // index. The N list names 1 twice, 31 out of range, and 2, which is already present.
  std::vector<Numbers> subNums = {{1, 31, 1, 2}, {3, 5}, {7}, {0}};
  std::vector<Floats> values = {{0.5f, 0.6f, 0.7f, 0.9f}, {1.5f, 2.5f}, {4.5f}, {3.5f}};
  CerrCapture capture;
  genome.addNewGenes(subNums, values);
  EXPECT_EQ(capture.text(),
            "Can't add gene: type = 0, num = 31 (numbers of this type of gene run from 0 to 30)\n"
            "Already has such gene: type = 0, num = 1\n"
            "Already has such gene: type = 0, num = 2\n"
            "Already has such gene: type = 1, num = 3\n");
  // Refused numbers are erased from the arguments, together with their values, so the caller is
  // left with the genes actually added.
  EXPECT_EQ(subNums, std::vector<Numbers>({{1}, {5}, {7}, {0}}));
  EXPECT_EQ(values, std::vector<Floats>({{0.5f}, {2.5f}, {4.5f}, {3.5f}}));
  // Gene 1 once: n is 0b111, not the 0b1001 a repeated 2^1 would carry into.
  EXPECT_EQ(genome.genomeID, code(1, 0, 7, {1, 3, 5}, 129, 17));
  EXPECT_EQ(numbersOf(genome.genesN), std::vector<int>({0, 2, 1}));
  const GeneticSpectrumVector& added = genome.genesN.back();
  EXPECT_EQ(added.geneName, "Type 0, sub 1 mult_transf");
  EXPECT_EQ(added.alleleValues, Floats({0.5f}));
  // Genes added this way carry one allele at concentration 1.
  EXPECT_EQ(added.alleleConcentrations, Floats({1.0f}));
  EXPECT_EQ(genome.genesP.back().geneName, "PType 2, sub 7 mult_transf");
  EXPECT_EQ(genome.genesI.back().geneType, GENE_I);
}

TEST_F(PopulationGenomeTest, AddingGenesBeyondTheFourTypesOrWithoutValuesIsOutOfRange) {
  // A non-empty fifth list, a number with no value beside it, and a numbers list with no values
  // list each throw before anything is added. The genome and the numbers stay as they were, even
  // where list 0 on its own was valid.
  const struct {
    std::vector<Numbers> subNums;
    std::vector<Floats> values;
  } cases[] = {
      {{{1}, {}, {}, {}, {0}}, {{0.5f}, {}, {}, {}, {1.0f}}},
      {{{1, 5}}, {{0.5f}}},
      {{{}, {5}}, {{}}},
  };
  for (const auto& c : cases) {
    PopulationGenome genome = declared();
    const std::string before = describe(genome);
    std::vector<Numbers> subNums = c.subNums;
    std::vector<Floats> values = c.values;
    EXPECT_THROW(genome.addNewGenes(subNums, values), std::out_of_range);
    EXPECT_EQ(describe(genome), before);
    EXPECT_EQ(subNums, c.subNums);
  }
  // An empty fifth list is accepted, and values are needed only for the lists that hold numbers. N
  // 1 is added, so n = 5 + 2 = 7.
  PopulationGenome genome = declared();
  std::vector<Numbers> emptyFifth = {{1}, {}, {}, {}, {}};
  std::vector<Floats> values = {{0.5f}};
  genome.addNewGenes(emptyFifth, values);
  EXPECT_EQ(genome.genomeID.n, 7);
}

TEST_F(PopulationGenomeTest, DeletingReportsTheGeneOneBased) {
  // Messages show the number plus one; INT_MAX prints as 2147483648, so the addition does not
  // wrap.
  const struct {
    int type;
    int subNum;
    const char* message;
    bool deleted;
  } cases[] = {
      {0, 0, "Deleting gene: type = 0, num = 1\n", true},
      {0, 7, "No such gene: type = 0 subNum = 8\n", false},
      {0, INT_MAX, "No such gene: type = 0 subNum = 2147483648\n", false},
      {4, 4, "No such type of gene: type = 4\n", false},
  };
  for (const auto& c : cases) {
    PopulationGenome genome = declared();
    const std::string before = describe(genome);
    CerrCapture capture;
    genome.deleteGene(static_cast<GeneType>(c.type), c.subNum);
    EXPECT_EQ(capture.text(), c.message);
    EXPECT_EQ(describe(genome) != before, c.deleted) << c.message;
  }
}

TEST_F(PopulationGenomeTest, DeletingGenesLeavesTheArgumentsListingTheDeletedGenes) {
  PopulationGenome genome = declared();
  Numbers n = {0, 5, 0};
  Numbers s = {1};
  Numbers p = {3};
  Numbers i = {4, UINT_MAX};
  CerrCapture capture;
  genome.deleteGenes(n, s, p, i);
  // Requests are reported in list order N, S, P, I, and within a list in the order given, with
  // each number shown one higher.
  EXPECT_EQ(capture.text(),
            "Deleting gene: type = 0, num = 1\n"
            "Can't delete gene: type = 0, num = 6 (not in genome)\n"
            "Can't delete gene: type = 0, num = 1 (not in genome)\n"
            "Deleting gene: type = 1, num = 2\n"
            "Can't delete gene: type = 2, num = 4 (not in genome)\n"
            "Deleting gene: type = 3, num = 5\n"
            "Can't delete gene: type = 3, num = 4294967296 (not in genome)\n");
  // Only the numbers actually deleted stay in the arguments. p ends empty because gene 3 was never
  // in the P list.
  EXPECT_EQ(n, Numbers({0}));
  EXPECT_EQ(s, Numbers({1}));
  EXPECT_EQ(p, Numbers());
  EXPECT_EQ(i, Numbers({4}));
  // Worked: N 2 alone gives n = 4, S 3 alone gives c = {3}, P 0 keeps d = 1, and i drops from 16
  // to 0.
  EXPECT_EQ(genome.genomeID, code(1, 0, 4, {3}, 1, 0));
  EXPECT_EQ(numbersOf(genome.genesN), std::vector<int>({2}));
}

TEST_F(PopulationGenomeTest, GeneNumbersOfAStretchWithinTheList) {
  PopulationGenome genome(0, 0,
                          {gene(GENE_N, 5), gene(GENE_N, 0), gene(GENE_N, 9), gene(GENE_N, 2)}, {},
                          {}, {gene(GENE_I, 7)});
  // Start and size count positions in list order, not gene numbers: positions 1 and 2 of N {5, 0,
  // 9, 2} hold 0 and 9.
  const struct {
    int type;
    unsigned int start;
    unsigned int partSize;
    Numbers numbers;
  } stretches[] = {
      {0, 1, 2, {0, 9}}, {0, 0, 4, {5, 0, 9, 2}}, {0, 2, 0, {}}, {3, 0, 1, {7}}, {4, 0, 1, {}},
  };
  for (const auto& c : stretches) {
    CerrCapture capture;
    EXPECT_EQ(genome.getGenesNumbers(static_cast<GeneType>(c.type), c.start, c.partSize), c.numbers)
        << c.type << ' ' << c.start << ' ' << c.partSize;
    EXPECT_EQ(capture.text(), "");
  }
}

TEST_F(PopulationGenomeTest, GeneNumbersOfAStretchBeyondTheListAreRefused) {
  PopulationGenome genome(
      0, 0, {gene(GENE_N, 5), gene(GENE_N, 0), gene(GENE_N, 9), gene(GENE_N, 2)}, {}, {}, {});
  const std::string prefix = "PopulationGenome::getGenesNumbers: ";
  // A stretch is refused, with one message and an empty result, when start plus size passes the
  // gene count. It is also refused when start is not below the count, even for a zero size or an
  // empty list.
  const struct {
    int type;
    unsigned int start;
    unsigned int partSize;
    std::string message;
  } cases[] = {
      {0, 3, 2,
       "exceeding chromosome length: part size 2 + start position 3 greater than "
       "total number of genes 4\n"},
      // start + partSize would wrap around to 0
      {0, 1, UINT_MAX,
       "exceeding chromosome length: part size 4294967295 + start position 1 "
       "greater than total number of genes 4\n"},
      {0, 4, 0, "start position 4 greater than total number of genes 4\n"},
      {1, 0, 0, "start position 0 greater than total number of genes 0\n"},
  };
  for (const auto& c : cases) {
    CerrCapture capture;
    EXPECT_EQ(genome.getGenesNumbers(static_cast<GeneType>(c.type), c.start, c.partSize),
              Numbers());
    EXPECT_EQ(capture.text(), prefix + c.message);
  }
}

// ---------------------------------------------------------------------------------------------
// Merging and reducing

TEST_F(PopulationGenomeTest, AppendedSpectraAreWeightedByGroupSize) {
  // appendGenome takes the other genome's size before this one's. Worked: sizes 3 and 1 give the
  // own allele 3 / 4 = 0.75 and the joined allele 1 / 4 = 0.25. With an other size of 0 the other
  // allele is not added, and with this size 0 the own allele stays listed at concentration 0.
  const struct {
    double thisSize;
    double otherSize;
    Floats values;
    Floats concentrations;
  } cases[] = {
      {3.0, 1.0, {1.0f, 2.0f}, {0.75f, 0.25f}},
      {1.0, 1.0, {1.0f, 2.0f}, {0.5f, 0.5f}},
      {0.0, 5.0, {1.0f, 2.0f}, {0.0f, 1.0f}},
      {2.0, 0.0, {1.0f}, {1.0f}},  // no cells join
      {0.0, 0.0, {1.0f}, {1.0f}},
  };
  for (const auto& c : cases) {
    PopulationGenome genome(0, 0, {gene(GENE_N, 0, {1.0f})}, {}, {}, {});
    const PopulationGenome other(0, 0, {gene(GENE_N, 0, {2.0f})}, {}, {}, {});
    genome.appendGenome(other, c.otherSize, c.thisSize);
    EXPECT_EQ(genome.genesN[0].alleleValues, c.values) << c.thisSize << " + " << c.otherSize;
    EXPECT_EQ(genome.genesN[0].alleleConcentrations, c.concentrations)
        << c.thisSize << " + " << c.otherSize;
  }
}

// Gene transfer appends genes at the end, so equal codes can list the same genes in other orders.
TEST_F(PopulationGenomeTest, AppendingPairsGenesByNumberInEveryList) {
  // Each list of other holds the same numbers in a different order. The merge must pair genes by
  // number and keep this genome's list order.
  PopulationGenome genome(0, 0, {gene(GENE_N, 0, {1.0f}), gene(GENE_N, 2, {5.0f})},
                          {gene(GENE_S, 3, {1.0f}), gene(GENE_S, 1, {5.0f})},
                          {gene(GENE_P, 0, {1.0f})}, {gene(GENE_I, 4, {1.0f})});
  const PopulationGenome other(0, 0, {gene(GENE_N, 2, {6.0f}), gene(GENE_N, 0, {2.0f})},
                               {gene(GENE_S, 1, {6.0f}), gene(GENE_S, 3, {2.0f})},
                               {gene(GENE_P, 0, {2.0f})}, {gene(GENE_I, 4, {2.0f})});
  genome.appendGenome(other, 1.0, 1.0);
  const Floats half = {0.5f, 0.5f};
  for (const Genes* genes : {&genome.genesN, &genome.genesS}) {
    // The own allele comes first, then the joined one, for N and S alike.
    EXPECT_EQ((*genes)[0].alleleValues, Floats({1.0f, 2.0f}));
    EXPECT_EQ((*genes)[1].alleleValues, Floats({5.0f, 6.0f}));
    EXPECT_EQ((*genes)[1].alleleConcentrations, half);
  }
  EXPECT_EQ(numbersOf(genome.genesN), std::vector<int>({0, 2}));
  EXPECT_EQ(genome.genesP[0].alleleValues, Floats({1.0f, 2.0f}));
  EXPECT_EQ(genome.genesI[0].alleleConcentrations, half);
}

TEST_F(PopulationGenomeTest, AppendingIsRefusedForDifferentCodesOrGeneSets) {
  // A difference in any field of the code refuses the merge, v included.
  const char* differentIDs = "Can't append: genomes have different IDs (nothing is done)\n";
  const struct {
    std::function<void(PopulationGenome&)> change;
    const char* message;
  } cases[] = {
      {[](PopulationGenome& g) { g.genomeID.c = {1}; }, differentIDs},  // {1} against {1, 3}
      {[](PopulationGenome& g) { g.genomeID.ts = 2; }, differentIDs},
      {[](PopulationGenome& g) { g.genomeID.v = 1; }, differentIDs},
      {[](PopulationGenome& g) { g.genesN[1].subNum = 1; },
       "Can't append: genomes have different genes (nothing is done)\n"},
      {[](PopulationGenome& g) { g.genesI.clear(); },
       "Can't append: genomes have different genes (nothing is done)\n"},
  };
  // The gene changes leave other's code as it was built, so the gene sets are compared on their
  // own once the codes match.
  for (const auto& c : cases) {
    PopulationGenome genome = declared();
    PopulationGenome other = declared();
    c.change(other);
    const std::string before = describe(genome);
    CerrCapture capture;
    genome.appendGenome(other, 1.0, 1.0);
    EXPECT_EQ(capture.text(), c.message);
    EXPECT_EQ(describe(genome), before);
  }
}

TEST_F(PopulationGenomeTest, MonomorphicGenomeKeepsTheMostPresentedAlleleOfEveryGene) {
  PopulationGenome genome(4, 0, {gene(GENE_N, 0, {1.0f, 2.0f}, {0.3f, 0.7f})},
                          {gene(GENE_S, 1, {1.0f, 2.0f, 3.0f}, {0.4f, 0.4f, 0.2f})},
                          {gene(GENE_P, 0, {1.0f, 2.0f}, {0.9f, 0.1f})},
                          {gene(GENE_I, 2, {3.0f, 4.0f}, {0.1f, 0.9f})});
  genome.genomeID.v = 3;
  // The most concentrated allele of each gene survives, at concentration 1: 0.7 picks 2, the tie
  // at 0.4 picks the first value, 1, and 0.9 picks 1 and 4.
  const PopulationGenome expected(4, 0, {gene(GENE_N, 0, {2.0f})}, {gene(GENE_S, 1, {1.0f})},
                                  {GeneticSpectrumVector(0, {1.0f}, {1.0f}, GENE_P, "Pg0")},
                                  {gene(GENE_I, 2, {4.0f})});
  const PopulationGenome reduced = genome.getMostPresentedMonomorphicGenome();
  EXPECT_EQ(describe(reduced), describe(expected));
  // Building the reduced genome adds another 'P' to the P gene's name, just as building expected
  // does to 'Pg0'.
  EXPECT_EQ(reduced.genesP[0].geneName, "PPg0");
  EXPECT_EQ(reduced.genomeID, code(4, 0, 1, {1}, 1, 4));
  // For these genes the stochastic reduction is expected to give the same result as the
  // most-presented one.
  EXPECT_EQ(describe(genome.getStochasticMonomorphicGenome()), describe(expected));
}

}  // namespace
