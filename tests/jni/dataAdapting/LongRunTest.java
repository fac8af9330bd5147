package dataAdapting;

import static dataAdapting.TestRun.bag;
import static dataAdapting.TestRun.expectEqual;
import static dataAdapting.TestRun.run;

import java.util.ArrayList;
import java.util.List;

/**
 * A long run with many populations: the lists of every time point reach PostJNIbag. Run under
 * -Xcheck:jni, it shows that the boundary holds only a handful of local references at a time.
 */
public final class LongRunTest {
    private static final int ITERATIONS = 20000;
    // Ten distinct genomes: every single N gene and every pair of them over four substrates.
    private static final int[][] GENES = {{1}, {2}, {3}, {4}, {1, 2}, {1, 3}, {1, 4}, {2, 3},
        {2, 4}, {3, 4}};

    private LongRunTest() {
    }

    public static void main(String[] args) {
        TestRun tests = new TestRun();
        tests.test(ITERATIONS + " iterations of " + GENES.length + " populations",
                LongRunTest::longRun);
        tests.finish();
    }

    private static void longRun() {
        run(script());
        expectEqual(ITERATIONS + 1L, bag().getTimePointCount(), "M");
        List<ArrayList<Float>> sizes = bag().getPopulationSizes();
        expectEqual(ITERATIONS, sizes.size(), "addData calls");
        expectEqual(ITERATIONS, bag().getNsConcentrations().size(), "NS rows");
        for (int t = 0; t < ITERATIONS; ++t) {
            expectEqual(GENES.length, sizes.get(t).size(), "sizes at time point " + (t + 1));
            expectEqual(4, bag().getNsConcentrations().get(t).size(),
                    "NS concentrations at time point " + (t + 1));
        }
    }

    private static String script() {
        StringBuilder text = new StringBuilder("""
                DECLARE
                NONSPECIFIC = 4
                SPECIFIC = 1
                VOLUME = 1
                FLOW = 0.1
                SUBSTRATES_NS = 10, 10, 10, 10
                SUBSTRATES_SS = 0
                COMSUB = 10, 10, 10, 10
                """);
        for (int p = 0; p < GENES.length; ++p) {
            text.append("POPULATION = ").append(p + 1).append('\n')
                    .append("SIZE = 1e6\nK_DEATH = 1e-13\nINCREASER = LIEBIG\n");
            for (int gene : GENES[p]) {
                text.append("GENE_N = ").append(gene)
                        .append("; allele_values: 1.0; allele_concentrations: 1\n");
            }
            text.append("END POP\n");
        }
        return text.append("END DECLARE\nITERATE = ").append(ITERATIONS).append('\n').toString();
    }
}
