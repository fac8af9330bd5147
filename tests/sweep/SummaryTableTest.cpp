#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "sweep/SummaryTable.h"

namespace {

TEST(SummaryTable, QuotesFieldsThatNeedItAndPadsMissingColumns) {
  SummaryTable table({"COMSUB", "P1.INCREASER"});
  SummaryRow first;
  first.variant = "1";
  first.seed = "3";
  first.values = {"5, 3", "LIEBIG"};
  first.ok = true;
  first.iterations = "200";
  first.sizes = {"1e+06", "2.5"};
  first.nonspecific = {"4.9", "3"};
  first.specific = {"0"};
  first.seconds = 1.23456;
  table.add(first);
  SummaryRow second;
  second.variant = "2";
  second.values = {"10", "THROWING"};
  second.seconds = 0.5;
  second.error = "exit status 1: the \"growth\" model failed,\nbadly";
  table.add(second);
  std::ostringstream out;
  table.write(out);
  EXPECT_EQ(out.str(),
            "variant,seed,COMSUB,P1.INCREASER,status,iterations,final_P1,final_P2,final_NS1,"
            "final_NS2,final_SS1,seconds,error\r\n"
            "1,3,\"5, 3\",LIEBIG,ok,200,1e+06,2.5,4.9,3,0,1.235,\r\n"
            "2,,10,THROWING,failed,,,,,,,0.500,\"exit status 1: the \"\"growth\"\" model "
            "failed,\nbadly\"\r\n");
  EXPECT_EQ(table.size(), 2u);
  EXPECT_EQ(table.failedCount(), 1u);
}

TEST(SummaryTable, WithoutRowsHoldsTheHeaderAlone) {
  std::ostringstream out;
  SummaryTable({"FLOW"}).write(out);
  EXPECT_EQ(out.str(), "variant,seed,FLOW,status,iterations,seconds,error\r\n");
}

}  // namespace
