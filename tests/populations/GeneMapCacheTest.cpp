#include "populations/GeneMapCache.h"

#include <limits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/Genomes.h"

namespace {

// Every change of what the line shows gives a new line; what it does not show keeps it.
TEST(GeneMapCache, GivesTheGeneMapOfTheGenesAsTheyAreNow) {
  std::vector<GeneticSpectrumVector> n = {gene(GENE_N, 0, {1.5f, 2.0f}, {0.25f, 0.75f})};
  std::vector<GeneticSpectrumVector> p = {gene(GENE_P, 1, 3.0f)};
  GeneMapCache cache;
  auto check = [&](const char* heading) {
    GeneMapCache fresh;  // formats anew
    EXPECT_EQ(cache.text(heading, {&n, &p}), fresh.text(heading, {&n, &p}));
  };
  check("Polymorph:");
  EXPECT_EQ(cache.text("Polymorph:", {&n, &p}),
            "Polymorph:\t# " + n[0].geneName + "\t(1.5, 0.25)\t(2, 0.75)\t# " + p[0].geneName +
                "\t(3, 1)");
  check("Polymorph:");
  n[0].alleleConcentrations[1] = 0.5f;  // one number of the line changes
  check("Polymorph:");
  n[0].alleleConcentrations[0] = -0.0f;
  check("Polymorph:");
  n[0].alleleConcentrations[0] = 0.0f;
  check("Polymorph:");
  n[0].alleleConcentrations[1] = std::numeric_limits<float>::quiet_NaN();
  check("Polymorph:");
  n[0].alleleValues.push_back(4.0f);
  n[0].alleleConcentrations.push_back(0.5f);
  check("Polymorph:");
  p[0].geneName = "PS2";
  check("Polymorph:");
  check("Infected:");
  std::swap(n, p);
  check("Infected:");
  p.clear();
  check("Infected:");
}

// Numbers kept from the line before are copied whole whatever the length of their text.
TEST(GeneMapCache, KeepsNumbersOfEveryLengthWhenAnotherChanges) {
  // Texts of every length from 1 to 12 characters: "1", "-1", "0.5", ... "-1.23457e-05".
  const std::vector<float> values = {1.0f,       -1.0f,       0.5f,         0.25f,
                                     0.125f,     1.2345f,     1.23457f,     0.123457f,
                                     0.0123457f, -0.0123457f, 1.23457e-5f,  -1.23457e-5f};
  std::vector<float> shares(values.size(), 0.0625f);
  std::vector<GeneticSpectrumVector> n = {gene(GENE_N, 0, values, shares)};
  GeneMapCache cache;
  cache.text("Polymorph:", {&n});
  for (std::size_t a = 0; a < values.size(); ++a) {
    n[0].alleleConcentrations[a] = 0.03125f;
    GeneMapCache fresh;
    EXPECT_EQ(cache.text("Polymorph:", {&n}), fresh.text("Polymorph:", {&n})) << a;
  }
}

}  // namespace
