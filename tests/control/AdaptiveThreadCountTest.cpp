#include "control/AdaptiveThreadCount.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Short fallbacks, so that a test walks through several of them.
AdaptiveThreadCount::Tuning shortTuning() {
  AdaptiveThreadCount::Tuning tuning;
  tuning.firstFallback = 2;
  tuning.longestFallback = 8;
  tuning.renewEvery = 4;
  tuning.warmUpRegions = 0;
  return tuning;
}

// Runs `count` regions of one unit of work each, every one taking `seconds(threads)`; returns
// the threads chosen for each.
template <typename Seconds>
std::vector<int> regions(AdaptiveThreadCount& chooser, int allowed, int count, Seconds seconds,
                         const AdaptiveThreadCount::FreeCores& freeCores = nullptr) {
  std::vector<int> chosen;
  for (int i = 0; i < count; ++i) {
    const int threads = chooser.threadsFor(allowed, freeCores);
    chosen.push_back(threads);
    chooser.record(threads, 1, seconds(threads));
  }
  return chosen;
}

// On one thread a region takes 1 s; on several, 1 / threads s, or 50 s when a thread waits.
double fast(int threads) { return 1.0 / threads; }
double waiting(int threads) { return threads > 1 ? 50.0 : 1.0; }

}  // namespace

TEST(AdaptiveThreadCount, FirstRegionOnEveryThreadAllowedSecondOnOneThenTheFasterWay) {
  AdaptiveThreadCount fastThreads(shortTuning());
  EXPECT_EQ(regions(fastThreads, 4, 5, fast), (std::vector<int>{4, 1, 4, 4, 4}));
  AdaptiveThreadCount waitingThreads(shortTuning());
  EXPECT_EQ(regions(waitingThreads, 4, 5, waiting), (std::vector<int>{4, 1, 1, 1, 2}));
}

// A first region on several threads as slow as waiting ones is a warm-up: it decides nothing.
TEST(AdaptiveThreadCount, TheWarmUpRegionsAreNotJudged) {
  AdaptiveThreadCount::Tuning tuning = shortTuning();
  tuning.warmUpRegions = 2;
  AdaptiveThreadCount chooser(tuning);
  int calls = 0;
  auto slowWarmUps = [&calls](int threads) { return ++calls <= 2 ? waiting(threads) : fast(threads); };
  EXPECT_EQ(regions(chooser, 4, 6, slowWarmUps), (std::vector<int>{4, 4, 4, 1, 4, 4}));
}

TEST(AdaptiveThreadCount, FallbacksDoubleWhileRegionsWaitUpToTheLongest) {
  AdaptiveThreadCount chooser(shortTuning());
  // After the region that gives the comparison, runs of 2, 4, 8, 8 regions on one thread between
  // the tries on two.
  const std::vector<int> expected = {2, 1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 1,
                                     1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2};
  EXPECT_EQ(regions(chooser, 2, static_cast<int>(expected.size()), waiting), expected);
}

TEST(AdaptiveThreadCount, WorthwhileRegionsShortenTheNextFallback) {
  AdaptiveThreadCount chooser(shortTuning());
  regions(chooser, 2, 9, waiting);  // the next fallback would last 8 regions
  // Two worthwhile regions halve it back to 2.
  int calls = 0;
  auto thenWaiting = [&calls](int threads) {
    return ++calls <= 2 ? fast(threads) : waiting(threads);
  };
  EXPECT_EQ(regions(chooser, 2, 6, thenWaiting), (std::vector<int>{2, 2, 2, 1, 1, 2}));
}

TEST(AdaptiveThreadCount, TimesCompareAsCostPerUnitOfWork) {
  AdaptiveThreadCount chooser(shortTuning());
  chooser.record(1, 100, 1.0);
  // Three times the work in twice the time is worthwhile; the same work in 0.9 times is not.
  EXPECT_EQ(chooser.threadsFor(2), 2);
  chooser.record(2, 300, 2.0);
  EXPECT_EQ(chooser.threadsFor(2), 2);
  chooser.record(2, 100, 0.9);
  EXPECT_EQ(chooser.threadsFor(2), 1);
}

struct Boundary {
  double parallelSeconds;
  int next;
};

class WorthwhileBoundary : public testing::TestWithParam<Boundary> {};

TEST_P(WorthwhileBoundary, SeveralThreadsStayWhileTheyTakeAtMostTheWorthwhileShare) {
  AdaptiveThreadCount::Tuning tuning = shortTuning();
  tuning.worthwhile = 0.75;
  AdaptiveThreadCount chooser(tuning);
  chooser.record(1, 1, 1.0);
  chooser.record(2, 1, GetParam().parallelSeconds);
  EXPECT_EQ(chooser.threadsFor(2), GetParam().next);
}

INSTANTIATE_TEST_SUITE_P(AdaptiveThreadCount, WorthwhileBoundary,
                         testing::Values(Boundary{0.5, 2}, Boundary{0.75, 2},
                                         Boundary{0.7500001, 1}, Boundary{40.0, 1}));

TEST(AdaptiveThreadCount, AfterAWaitTheNextTryHasHalfTheThreads) {
  AdaptiveThreadCount chooser(shortTuning());
  // Eight threads wait, four too; two are fast.
  auto twoFast = [](int threads) { return threads > 2 ? 50.0 : fast(threads); };
  EXPECT_EQ(regions(chooser, 8, 9, twoFast), (std::vector<int>{8, 1, 1, 1, 4, 1, 1, 1, 1}));
  EXPECT_EQ(regions(chooser, 8, 3, twoFast), (std::vector<int>{2, 2, 2}));
}

TEST(AdaptiveThreadCount, RenewsItsOneThreadTimeAndTriesMoreThreadsFromTimeToTime) {
  AdaptiveThreadCount chooser(shortTuning());
  auto twoFast = [](int threads) { return threads > 2 ? 50.0 : fast(threads); };
  regions(chooser, 8, 2, twoFast);
  // 8 threads wait: the comparison and two more regions on one thread; 4 wait: four on one.
  regions(chooser, 8, 2 + 1 + 4, twoFast);
  // Four worthwhile regions on two threads, one on one thread, then a try with four.
  EXPECT_EQ(regions(chooser, 8, 7, twoFast), (std::vector<int>{2, 2, 2, 2, 1, 4, 1}));
}

TEST(AdaptiveThreadCount, AsksForFreeCoresOnlyBeforeATryAndUsesNoMore) {
  AdaptiveThreadCount chooser(shortTuning());
  int asked = 0;
  auto threeFree = [&asked] {
    ++asked;
    return 3;
  };
  EXPECT_EQ(regions(chooser, 4, 4, fast, threeFree), (std::vector<int>{3, 1, 3, 3}));
  EXPECT_EQ(asked, 1);
  // The renewal after four worthwhile regions ends in a try, which asks again.
  EXPECT_EQ(regions(chooser, 4, 3, fast, threeFree), (std::vector<int>{3, 1, 3}));
  EXPECT_EQ(asked, 2);
}

TEST(AdaptiveThreadCount, TooFewFreeCoresRefuseATryForTheFirstFallbackOnly) {
  AdaptiveThreadCount chooser(shortTuning());
  int free = 1;
  int asked = 0;
  auto freeCores = [&] {
    ++asked;
    return free;
  };
  // Refused at regions 1, 3, 5, ...: runs of 2 regions on one thread, each counting the refused
  // one, however often the cores are busy.
  EXPECT_EQ(regions(chooser, 2, 14, fast, freeCores), std::vector<int>(14, 1));
  EXPECT_EQ(asked, 7);
  free = 2;
  EXPECT_EQ(regions(chooser, 2, 2, fast, freeCores), (std::vector<int>{2, 2}));
  EXPECT_EQ(asked, 8);
}

TEST(AdaptiveThreadCount, NeverMoreThreadsThanAllowed) {
  AdaptiveThreadCount chooser(shortTuning());
  EXPECT_EQ(regions(chooser, 1, 3, fast), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(regions(chooser, 3, 2, fast), (std::vector<int>{3, 3}));
  EXPECT_EQ(regions(chooser, 2, 2, fast), (std::vector<int>{2, 2}));
}

TEST(AdaptiveThreadCount, RegionsWithoutWorkTeachNothing) {
  AdaptiveThreadCount chooser(shortTuning());
  chooser.record(4, 0, 50.0);
  chooser.record(1, 0, 0.0);
  EXPECT_EQ(chooser.threadsFor(4), 4);
}

TEST(AdaptiveThreadCount, RunTimesTheRegionItRunsAndPassesTheThreads) {
  AdaptiveThreadCount chooser(shortTuning());
  std::vector<int> seen;
  for (int i = 0; i < 2; ++i) chooser.run(3, 1, [&seen](int threads) { seen.push_back(threads); });
  EXPECT_EQ(seen, (std::vector<int>{3, 1}));
}
