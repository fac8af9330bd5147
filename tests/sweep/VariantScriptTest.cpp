/*
 * Checks how VariantScript rewrites a script for one variant. Each assignment must replace the
 * declaration line where the key stands, or be inserted before the block's end or before END
 * DECLARE. Every {NAME} placeholder must be filled wherever it stands. check() refuses keys the
 * script cannot take, with a reason or a suggestion in the message. The remaining tests cover
 * canonical key names, reading declared values under their alias spellings, the script's seed, and
 * refusing a script that lacks DECLARE or END DECLARE.
 */
#include <stdexcept>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sweep/VariantScript.h"

namespace {

using Lines = std::vector<std::string>;

// The preamble line before DECLARE and the commented FLOW do not count as declarations, and
// neither does the FLOW command after END DECLARE. INFLOW_NS is a spelling of COMSUB. The
// population block spans indices 8–11 and the phage block 12–15, the latter closed by a mixed-case
// line with trailing spaces. END DECLARE sits at index 16.
const Lines kScript = {
    "preamble FLOW = 9",
    "DECLARE",
    "NONSPECIFIC = 1",
    "SPECIFIC = 0",
    "VOLUME = 1",
    "// FLOW = 3",
    "INFLOW_NS = 10",
    "RANDOM_SEED = 42",
    "POPULATION = 1",
    "SIZE = 1e6",
    "GENE_N = 1; allele_values: 1; allele_concentrations: 1",
    "END POP",
    "PHAGE = 2",
    "SIZE = 10",
    "GENE_V = 1; allele_values: 1; allele_concentrations: 1",
    "End Phage  ",
    "END DECLARE",
    "FLOW = 0.5",
    "ITERATE = 10",
};

// The script with line `index` replaced, or new lines inserted before it.
Lines replaced(std::size_t index, const std::string& line) {
  Lines lines = kScript;
  lines[index] = line;
  return lines;
}

Lines inserted(std::size_t index, const Lines& added) {
  Lines lines = kScript;
  lines.insert(lines.begin() + index, added.begin(), added.end());
  return lines;
}

// One rewrite: its test name, the assignments to apply, and the lines expected back.
struct RewriteCase {
  const char* name;
  std::vector<Assignment> assignments;
  Lines expected;
};

void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }

class Rewrite : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Rewrite, SetsTheKeyWhereTheParserReadsIt) {
  const VariantScript script(kScript);
  // Every key is checked first, so a case whose key check() refuses fails here rather than in
  // with().
  for (const Assignment& a : GetParam().assignments) script.check(a.key);
  EXPECT_EQ(script.with(GetParam().assignments), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Rewrite,
    ::testing::Values(
        RewriteCase{"NoAssignment", {}, kScript},
        // Missing in the declarations (comments, the preamble and commands do not count).
        RewriteCase{"AddedBeforeEndDeclare", {{"flow", "0.2"}}, inserted(16, {"FLOW = 0.2"})},
        RewriteCase{"AliasReplaced", {{"COMSUB", "5, 3"}}, replaced(6, "COMSUB = 5, 3")},
        RewriteCase{"SeedReplaced", {{"RANDOM_SEED", "7"}}, replaced(7, "RANDOM_SEED = 7")},
        RewriteCase{"PopulationKeyReplaced", {{"P1.SIZE", "2e6"}}, replaced(9, "SIZE = 2e6")},
        RewriteCase{"PopulationKeyAdded",
                    {{"p1.increaser", "LIEBIG"}},
                    inserted(11, {"INCREASER = LIEBIG"})},
        RewriteCase{"PhageKeyReplaced", {{"P2.SIZE", "20"}}, replaced(13, "SIZE = 20")},
        RewriteCase{"TwoAddedInOrder",
                    {{"FLOW", "0.2"}, {"BETA_MEAN_NS", "0.3"}},
                    inserted(16, {"FLOW = 0.2", "BETA_MEAN_NS = 0.3"})}),
    [](const auto& info) { return std::string(info.param.name); });

class RefusedKey : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(RefusedKey, IsNamedWithTheReason) {
  const VariantScript script(kScript);
  // The message must name both the refused key and the reason.
  try {
    script.check(GetParam().first);
    FAIL() << GetParam().first << " accepted";
  } catch (const std::invalid_argument& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(GetParam().first), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().second), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RefusedKey,
    ::testing::Values(std::make_pair("FLOWS", "(did you mean FLOW?)"),
                      std::make_pair("ITERATE", "neither a declaration key"),
                      std::make_pair("POPULATION", "neither a declaration key"),
                      std::make_pair("SIZE", "neither a declaration key"),
                      std::make_pair("RANDOM_SEEED", "(did you mean RANDOM_SEED?)"),
                      std::make_pair("P3.SIZE", "no population or phage 3"),
                      std::make_pair("P1.GENE_N", "gene lines cannot be varied"),
                      std::make_pair("P1.FLOW", "not a key of a population block"),
                      std::make_pair("P2.K_DEATH", "not a key of a phage block"),
                      std::make_pair("P1.SIZ", "(did you mean SIZE?)")));

// {C} appears in a declaration and in a command, and {STEPS} in two commands, so a single value
// must fill every place.
const Lines kPlaceholders = {"DECLARE",    "COMSUB = {C}, 5", "POPULATION = 1",
                             "SIZE = {N0}", "END POP",        "END DECLARE",
                             "ITERATE = {STEPS}", "MUTATION = 1:{C}:2", "ITERATE = {STEPS}"};

TEST(VariantScript, FillsPlaceholdersWhereverTheyStand) {
  const VariantScript script(kPlaceholders);
  // Each placeholder is listed once, however often it appears.
  EXPECT_EQ(script.placeholders(), (Lines{"C", "N0", "STEPS"}));
  for (const char* name : {"C", "N0", "STEPS"}) EXPECT_NO_THROW(script.check(name));
  // The assignments come in any order. FLOW is not declared, so it is inserted before END DECLARE,
  // while every placeholder is filled in place.
  EXPECT_EQ(script.with({{"STEPS", "40"}, {"C", "7"}, {"N0", "1e6"}, {"FLOW", "0.3"}}),
            (Lines{"DECLARE", "COMSUB = 7, 5", "POPULATION = 1", "SIZE = 1e6", "END POP",
                   "FLOW = 0.3", "END DECLARE", "ITERATE = 40", "MUTATION = 1:7:2",
                   "ITERATE = 40"}));
  // Placeholders are named exactly as in braces.
  EXPECT_THROW(script.check("steps"), std::invalid_argument);
}

// A placeholder is a name (a letter or '_' first, then letters, digits, '_') in braces.
TEST(VariantScript, FindsOnlyNamesInBracesAsPlaceholders) {
  // Repeats are listed once, and {X} is found even inside double braces. In "{Y{Z}" only Z is
  // closed by its own brace. A digit first, a hyphen, empty braces or an unclosed brace make no
  // name.
  const std::pair<const char*, Lines> cases[] = {
      {"// {A} {_b2} {A}", {"A", "_b2"}}, {"// {{X}} {Y{Z}", {"X", "Z"}},
      {"// {1a} {a-b} {} {open", {}},      {"// {x}}{", {"x"}}};
  for (const auto& [line, names] : cases) {
    EXPECT_EQ(VariantScript({"DECLARE", line, "END DECLARE"}).placeholders(), names) << line;
  }
}

TEST(VariantScript, GivesEveryKeyOneNameWhateverItsSpelling) {
  const VariantScript script(kPlaceholders);
  // Aliases share one canonical name, and P01 becomes P1. Lower case is upper-cased, while a
  // placeholder's canonical name keeps its braces.
  EXPECT_EQ(script.canonical("COMSUB"), script.canonical("inflow_ns"));
  EXPECT_EQ(script.canonical("MIN_P_SIZE"), script.canonical("MIN_POPULATION_SIZE"));
  EXPECT_NE(script.canonical("FLOW"), script.canonical("COMSUB"));
  EXPECT_EQ(script.canonical("P01.SIZE"), "P1.SIZE");
  EXPECT_EQ(script.canonical("p1.size"), "P1.SIZE");
  EXPECT_EQ(script.canonical("STEPS"), "{STEPS}");
}

TEST(VariantScript, ReadsADeclaredValueUnderAnyOfItsSpellings) {
  const VariantScript script({"DECLARE", "MIN_P_SIZE = 20", "POPULATION = 1", "SIZE = 5",
                              "END POP", "END DECLARE"});
  // The value declared under MIN_P_SIZE is found through the alias MIN_POP_SIZE. A key the script
  // does not declare gives an empty string.
  EXPECT_EQ(script.declared("MIN_POP_SIZE"), "20");
  EXPECT_EQ(script.declared("FLOW"), "");
}

TEST(VariantScript, NamesTheScriptSeed) {
  EXPECT_EQ(VariantScript(kScript).seed(), "42");
  // A script that declares no RANDOM_SEED has an empty seed.
  EXPECT_EQ(VariantScript({"DECLARE", "END DECLARE"}).seed(), "");
}

TEST(VariantScript, RefusesAScriptWithoutADeclarationSection) {
  // A script needs both DECLARE and END DECLARE; missing either one throws.
  EXPECT_THROW(VariantScript({"DECLARE", "FLOW = 1"}), std::invalid_argument);
  EXPECT_THROW(VariantScript({"FLOW = 1", "END DECLARE"}), std::invalid_argument);
}

}  // namespace
