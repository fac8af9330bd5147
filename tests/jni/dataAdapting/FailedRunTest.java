package dataAdapting;

import static dataAdapting.TestRun.FEEDER;
import static dataAdapting.TestRun.vessel;
import static dataAdapting.TestRun.bag;
import static dataAdapting.TestRun.expect;
import static dataAdapting.TestRun.expectEqual;
import static dataAdapting.TestRun.expectThrows;
import static dataAdapting.TestRun.lines;
import static dataAdapting.TestRun.markResultsUnsent;
import static dataAdapting.TestRun.run;

import java.util.List;

/** An error that ends a run reaches Java as an exception and leaves the JVM fit for more runs. */
public final class FailedRunTest {
    private static final String DECLARATIONS =
            vessel("1") + FEEDER + "END POP\nEND DECLARE\nITERATE = 1\n";

    // There is one population only.
    private static final String BAD_POPULATION_NUMBER = DECLARATIONS
            + "MUTATION = POP: 5; GENE_TYPE: N; SUB_NUM: 0; FROM: 1; TO: 2; COUNT: 0.1\n";

    private FailedRunTest() {
    }

    public static void main(String[] args) {
        TestRun tests = new TestRun();
        tests.test("a bad population number throws RuntimeException and sends nothing",
                FailedRunTest::failedRun);
        tests.test("a run after a failed one succeeds", FailedRunTest::runAfterFailure);
        tests.finish();
    }

    private static void failedRun() throws Exception {
        markResultsUnsent();
        RuntimeException error = expectThrows(RuntimeException.class,
                () -> run(BAD_POPULATION_NUMBER), "the run");
        expectEqual(RuntimeException.class, error.getClass(), "exception class");
        List<String> log = lines("log.txt");
        String failure = log.get(log.size() - 1);
        expect(failure.startsWith("Error! The run stopped at script line")
                        && failure.endsWith("): " + error.getMessage()),
                "message \"" + error.getMessage() + "\" against log line \"" + failure + "\"");
        expectEqual(-1L, bag().getTimePointCount(), "M");
        expectEqual(null, JNIstarter.getNsCaptured(), "NS captured");
    }

    private static void runAfterFailure() throws Exception {
        expectThrows(RuntimeException.class, () -> run(BAD_POPULATION_NUMBER), "the failing run");
        run(DECLARATIONS);
        expectEqual(2L, bag().getTimePointCount(), "M");
        expectEqual(1, bag().getPopulationSizes().size(), "addData calls");
        expectEqual(1, JNIstarter.getNsCaptured().size(), "populations with NS captured");
    }
}
