package dataAdapting;

import static dataAdapting.TestRun.FEEDER;
import static dataAdapting.TestRun.vessel;
import static dataAdapting.TestRun.bag;
import static dataAdapting.TestRun.expect;
import static dataAdapting.TestRun.expectEqual;
import static dataAdapting.TestRun.expectNear;
import static dataAdapting.TestRun.lines;
import static dataAdapting.TestRun.run;

import java.util.ArrayList;
import java.util.List;

/** What a run hands to PostJNIbag: the run description and the recorded time points. */
public final class RunResultsTest {
    private static final String VESSEL = vessel("2");

    private static final String TWO_POPULATIONS = VESSEL + FEEDER + """
            END POP
            POPULATION = 2
            SIZE = 2e6
            K_DEATH = 2e-13
            INCREASER = SYMBIOTIC
            GENE_N = 1; allele_values: 0.5; allele_concentrations: 1
            END POP
            END DECLARE
            ITERATE = 2
            """;

    private static final String PHAGE_ADDED_AFTER_TWO_TIME_POINTS = VESSEL + FEEDER + """
            END POP
            END DECLARE
            ITERATE = 1
            ADD_PHAGE = P_SIZE: 1e9; TYPE: 0
            ITERATE = 3
            """;

    private static final String THREE_GENES = """
            DECLARE
            NONSPECIFIC = 2
            SPECIFIC = 1
            VOLUME = 1
            FLOW = 0.1
            SUBSTRATES_NS = 10, 5
            SUBSTRATES_SS = 0
            COMSUB = 10, 5
            POPULATION = 1
            SIZE = 1e6
            K_DEATH = 1e-13
            INCREASER = LIEBIG
            GENE_N = 1; allele_values: 0.5, 2.0; allele_concentrations: 1, 3
            GENE_N = 2; allele_values: 1.0; allele_concentrations: 1
            GENE_S = 1; allele_values: 0.7; allele_concentrations: 2
            END POP
            END DECLARE
            """;

    private RunResultsTest() {
    }

    public static void main(String[] args) {
        TestRun tests = new TestRun();
        tests.test("three recorded time points give M = 3 and two addData calls",
                RunResultsTest::threeTimePoints);
        tests.test("the run description reaches setInitialData", RunResultsTest::description);
        tests.test("a population created after two time points is padded with zeros",
                RunResultsTest::zeroPadding);
        tests.test("per-gene lists list N, then S genes with substrates from 1",
                RunResultsTest::perGeneLists);
        tests.test("a run without populations sends M = 0 and empty lists",
                RunResultsTest::noPopulation);
        tests.test("a script without END DECLARE sends M = 0 and no vessel",
                RunResultsTest::noEndDeclare);
        tests.finish();
    }

    // The time points sent are the 2nd and 3rd lines of popSize.txt and the last two of
    // dump.substr.txt ("NS", tab, NS concentration, tab, "SS", tab, SS concentration, tab).
    private static void threeTimePoints() throws Exception {
        run(TWO_POPULATIONS);
        expectEqual(3L, bag().getTimePointCount(), "M");
        List<ArrayList<Float>> sizes = bag().getPopulationSizes();
        expectEqual(2, sizes.size(), "addData calls");
        List<String> sizeLines = lines("popSize.txt");
        List<String> substrateLines = lines("dump.substr.txt");
        for (int t = 1; t <= 2; ++t) {
            String[] recorded = sizeLines.get(t).split("\t");
            ArrayList<Float> sent = sizes.get(t - 1);
            expectEqual(2, sent.size(), "sizes at time point " + t);
            for (int k = 0; k < 2; ++k) {
                expectNear(Double.parseDouble(recorded[k]), sent.get(k),
                        "size of population " + k + " at time point " + t);
            }
            String[] dumped = substrateLines.get(substrateLines.size() - 3 + t).split("\t");
            expectNear(Double.parseDouble(dumped[1]), bag().getNsConcentrations().get(t - 1).get(0),
                    "NS concentration at time point " + t);
            expectNear(Double.parseDouble(dumped[3]), bag().getSsConcentrations().get(t - 1).get(0),
                    "SS concentration at time point " + t);
        }
    }

    private static void description() {
        run(TWO_POPULATIONS);
        PostJNIbag results = bag();
        expectEqual(2.0f, results.getVolume(), "volume");
        expectEqual(0.1f, results.getFlow(), "flow");
        expectEqual(List.of(10.0f), results.getNsInflowConcentrations(), "inflow");
        expectEqual(List.of("LIEBIG", "SYMBIOTIC"), List.of(results.getIncreaserNames()),
                "increasers");
        expectEqual(2, results.getSynthesisStrategyNames().length, "synthesis strategy names");
        expectEqual(1e-13f, results.getDeathRates()[0], "death rate of population 1");
        expectEqual(2e-13f, results.getDeathRates()[1], "death rate of population 2");
        expectEqual(0.1f, results.getFlows()[1], "flow told to population 2");
    }

    private static void zeroPadding() {
        run(PHAGE_ADDED_AFTER_TWO_TIME_POINTS);
        expectEqual(5L, bag().getTimePointCount(), "M");
        List<ArrayList<Float>> sizes = bag().getPopulationSizes();
        expectEqual(4, sizes.size(), "addData calls");
        for (ArrayList<Float> sizesAt : sizes) {
            expectEqual(2, sizesAt.size(), "values per time point");
        }
        expectEqual(0.0f, sizes.get(0).get(1), "phage at time point 1");
        expect(sizes.get(1).get(1) > 0, "phage at time point 2 is " + sizes.get(1).get(1));
        expect(sizes.get(0).get(0) > 0, "population 1 at time point 1 is " + sizes.get(0).get(0));
    }

    private static void perGeneLists() {
        run(THREE_GENES);
        PostJNIbag results = bag();
        expectEqual(List.of(List.of(0, 0, 1)), results.getGeneTypes(), "gene types");
        expectEqual(List.of(List.of(1, 2, 1)), results.getGeneSubstrates(), "gene substrates");
        expectEqual(List.of(List.of(List.of(0.5f, 2.0f), List.of(1.0f), List.of(0.7f))),
                results.getAlleleValues(), "allele values");
        expectEqual(List.of(List.of(List.of(0.25f, 0.75f), List.of(1.0f), List.of(1.0f))),
                results.getAlleleConcentrations(), "allele concentrations");
        expectEqual(1L, results.getTimePointCount(), "M");
        expectEqual(0, results.getPopulationSizes().size(), "addData calls");
    }

    private static void noPopulation() {
        run(VESSEL + "END DECLARE\nITERATE = 2\n");
        PostJNIbag results = bag();
        expectEqual(0L, results.getTimePointCount(), "M");
        expectEqual(0, results.getIncreaserNames().length, "increaser names");
        expectEqual(0, results.getDeathRates().length, "death rates");
        expectEqual(List.of(), results.getGeneTypes(), "gene types");
        expectEqual(0, results.getPopulationSizes().size(), "addData calls");
        expectEqual(2.0f, results.getVolume(), "volume");
    }

    private static void noEndDeclare() {
        run(VESSEL + "ITERATE = 2\n");
        PostJNIbag results = bag();
        expectEqual(0L, results.getTimePointCount(), "M");
        expectEqual(0.0f, results.getVolume(), "volume");
        expectEqual(0.0f, results.getFlow(), "flow");
        expectEqual(0, results.getPopulationSizes().size(), "addData calls");
    }
}
