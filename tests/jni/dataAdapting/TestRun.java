package dataAdapting;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.Objects;

/**
 * Runs the named cases of one test program in this JVM, reports every failure with its reason,
 * and ends with the line "N passed, M failed" and a non-zero exit status when a case failed.
 */
final class TestRun {
    interface Case {
        void run() throws Exception;
    }

    private int passed;
    private int failed;

    void test(String name, Case body) {
        try {
            body.run();
            passed++;
            System.out.println("PASS " + name);
        } catch (AssertionError failure) {
            failed++;
            System.out.println("FAIL " + name + ": " + failure.getMessage());
        } catch (Throwable error) {
            failed++;
            System.out.println("FAIL " + name + ": unexpected " + error);
            error.printStackTrace(System.out);
        }
    }

    void finish() {
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }

    static void expect(boolean condition, String what) {
        if (!condition) {
            throw new AssertionError(what);
        }
    }

    static void expectEqual(Object expected, Object actual, String what) {
        if (!Objects.equals(expected, actual)) {
            throw new AssertionError(what + ": expected " + expected + ", got " + actual);
        }
    }

    // For numbers the result files print with 6 significant digits.
    static void expectNear(double expected, double actual, String what) {
        if (Math.abs(expected - actual) > 1e-5 * Math.abs(expected)) {
            throw new AssertionError(what + ": expected " + expected + ", got " + actual);
        }
    }

    static <T extends Throwable> T expectThrows(Class<T> type, Case body, String what)
            throws Exception {
        try {
            body.run();
        } catch (Throwable thrown) {
            if (type.isInstance(thrown)) {
                return type.cast(thrown);
            }
            throw new AssertionError(what + ": expected " + type.getName() + ", got " + thrown);
        }
        throw new AssertionError(what + ": expected " + type.getName() + ", nothing thrown");
    }

    // The declarations of a vessel with one nonspecific and one specific substrate.
    static String vessel(String volume) {
        return """
                DECLARE
                NONSPECIFIC = 1
                SPECIFIC = 1
                VOLUME = %s
                FLOW = 0.1
                SUBSTRATES_NS = 10
                SUBSTRATES_SS = 0
                COMSUB = 10
                """.formatted(volume);
    }

    // The opening lines of population 1, living on the nonspecific substrate; the block stays
    // open for more genes.
    static final String FEEDER = """
            POPULATION = 1
            SIZE = 1e6
            K_DEATH = 1e-13
            INCREASER = LIEBIG
            GENE_N = 1; allele_values: 1.0; allele_concentrations: 1
            """;

    static String[] script(String text) {
        return text.split("\n");
    }

    // Runs a script without carried-over state.
    static void run(String text) {
        JNIstarter.giveParametersToProcessor(script(text), null, null, null);
    }

    // A result file of the runs in the working directory.
    static List<String> lines(String fileName) throws IOException {
        return Files.readAllLines(Path.of(fileName));
    }

    static PostJNIbag bag() {
        return PostJNIbag.getInstance();
    }

    // Leaves a mark a run that hands results back overwrites.
    static void markResultsUnsent() {
        bag().setInitialData(-1, 0, 0, null, null, null, null, null, null, null, null, null, null,
                null, null);
        JNIstarter.setNsCaptured(null);
        JNIstarter.setSsCaptured(null);
        JNIstarter.setSsSynthesized(null);
    }
}
