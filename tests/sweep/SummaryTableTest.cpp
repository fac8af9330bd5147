/*
 * Checks how SummaryTable lays out its CSV text. The header holds the fixed columns, the varied
 * keys given to the constructor, an optional case column with its keys, per-population and
 * per-substrate columns counted from the entries rows supply, one fired/refused pair per event
 * name, and one column per population for each requested iteration. Rows end in CRLF. Fields
 * holding commas, quotes or line breaks are quoted with inner quotes doubled, absent entries stay
 * empty, and seconds are written with three decimals.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sweep/SummaryTable.h"

namespace {

TEST(SummaryTable, QuotesFieldsThatNeedItAndPadsMissingColumns) {
  // The constructor's list sets the varied-key columns that come after variant and seed, in the
  // given order.
  SummaryTable table({"COMSUB", "P1.INCREASER"});
  SummaryRow first;
  first.variant = "1";
  first.seed = "3";
  // The comma forces quoting: the row holds "5, 3" in quotes, not two fields.
  first.values = {"5, 3", "LIEBIG"};
  first.status = "warnings";
  first.iterations = "200";
  first.warnings = "1";
  // Embedded quotes come out doubled, "0,2" becoming ""0,2"" inside the quoted field.
  first.firstWarning = "Warning! Script line 3: FLOW: cannot read \"0,2\" (line ignored)";
  first.sizes = {"1e+06", "2.5"};
  first.nonspecific = {"4.9", "3"};
  first.specific = {"0"};
  // An empty entry for P1 stays an empty cell while P2 still gets 120, so positions are kept per
  // population.
  first.extinct = {"", "120"};
  first.settled = "yes";
  first.settleIteration = "150";
  first.lastChange = "2e-05";
  // Each pair is {fired, refused}. The header lists mutation before transfer although transfer was
  // set first, so event columns follow name order.
  first.events["transfer"] = {2, 1};
  first.events["mutation"] = {3, 0};
  // Rounded to three decimals: 1.23456 is written 1.235.
  first.seconds = 1.23456;
  table.add(first);
  SummaryRow second;
  second.variant = "2";
  second.values = {"10", "THROWING"};
  // This row sets no sizes or events, yet it gets empty cells in all 21 columns the first row
  // brought in, so every row has the header's width.
  second.seconds = 0.5;
  // No status is set; with the error the row's status comes out as failed, and the line break
  // stays inside the quoted field.
  second.error = "exit status 1: the \"growth\" model failed,\nbadly";
  table.add(second);
  std::ostringstream out;
  table.write(out);
  EXPECT_EQ(out.str(),
            "variant,seed,COMSUB,P1.INCREASER,status,iterations,warnings,first_warning,final_P1,"
            "final_P2,final_NS1,final_NS2,final_SS1,extinct_P1,extinct_P2,settled,"
            "settle_iteration,last_change,mutation_fired,mutation_refused,transfer_fired,"
            "transfer_refused,alive_P1,alive_P2,invasion_rate_P1,invasion_rate_P2,community,"
            "seconds,error\r\n"
            "1,3,\"5, 3\",LIEBIG,warnings,200,1,\"Warning! Script line 3: FLOW: cannot read "
            "\"\"0,2\"\" (line ignored)\",1e+06,2.5,4.9,3,0,,120,yes,150,2e-05,3,0,2,1,,,,,,1.235,\r\n"
            "2,,10,THROWING,failed,,,,,,,,,,,,,,,,,,,,,,,0.500,\"exit status 1: the \"\"growth\"\" model "
            "failed,\nbadly\"\r\n");
  EXPECT_EQ(table.size(), 2u);
  // Only the second row, written with status failed, is counted.
  EXPECT_EQ(table.failedCount(), 1u);
}

TEST(SummaryTable, TheCaseAndItsKeysFollowTheVariedKeys) {
  // The second list names case keys. They follow a case column placed right after the varied keys.
  SummaryTable table({"FLOW"}, {"P1.SIZE", "P2.SIZE"});
  SummaryRow row;
  row.variant = "3";
  row.seed = "1";
  row.values = {"0.1"};
  row.caseNumber = "2";
  row.caseValues = {"1e6", "0"};
  // Neither status nor error is set here, and the written status is still failed.
  row.seconds = 2;
  table.add(row);
  std::ostringstream out;
  table.write(out);
  EXPECT_EQ(out.str(),
            "variant,seed,FLOW,case,P1.SIZE,P2.SIZE,status,iterations,warnings,first_warning,"
            "settled,settle_iteration,last_change,community,seconds,error\r\n"
            "3,1,0.1,2,1e6,0,failed,,,,,,,,2.000,\r\n");
}

TEST(SummaryTable, PopulationOutcomesFollowTheEventCountsPerPopulationAndRequestedIteration) {
  // The third list names iterations. Each one adds a column per population, P1@0,P2@0 then
  // P1@500,P2@500.
  SummaryTable table({"FLOW"}, {}, {0, 500});
  SummaryRow row;
  row.variant = "1";
  row.values = {"0.1"};
  row.status = "ok";
  row.sizes = {"5", "0"};
  row.extinct = {"", "77"};
  row.events["cell_addition"] = {2, 0};
  row.alive = {"true", "false"};
  row.invasionRate = {"", "-inf"};
  // The inner lists match the iterations: iteration 0 has sizes, while the empty list for 500
  // leaves both of its cells empty.
  row.sizesAt = {{"1000000", "0"}, {}};
  row.community = "N1 + N1+I1";
  row.seconds = 1;
  table.add(row);
  std::ostringstream out;
  table.write(out);
  EXPECT_EQ(out.str(),
            "variant,seed,FLOW,status,iterations,warnings,first_warning,final_P1,final_P2,"
            "extinct_P1,extinct_P2,settled,settle_iteration,last_change,cell_addition_fired,"
            "cell_addition_refused,alive_P1,alive_P2,invasion_rate_P1,invasion_rate_P2,P1@0,P2@0,"
            "P1@500,P2@500,community,seconds,error\r\n"
            "1,,0.1,ok,,,,5,0,,77,,,,2,0,true,false,,-inf,1000000,0,,,N1 + N1+I1,1.000,\r\n");
}

TEST(SummaryTable, WithoutRowsHoldsTheHeaderAlone) {
  std::ostringstream out;
  // With no rows no per-population, substrate or event columns exist, so only the fixed columns
  // and FLOW are written.
  SummaryTable({"FLOW"}).write(out);
  EXPECT_EQ(out.str(),
            "variant,seed,FLOW,status,iterations,warnings,first_warning,settled,settle_iteration,"
            "last_change,community,seconds,error\r\n");
}

}  // namespace
