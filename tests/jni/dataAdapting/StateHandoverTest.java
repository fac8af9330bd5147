package dataAdapting;

import static dataAdapting.TestRun.FEEDER;
import static dataAdapting.TestRun.vessel;
import static dataAdapting.TestRun.expect;
import static dataAdapting.TestRun.expectEqual;
import static dataAdapting.TestRun.expectThrows;
import static dataAdapting.TestRun.markResultsUnsent;
import static dataAdapting.TestRun.run;
import static dataAdapting.TestRun.script;

import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

/** The substrate state a run hands back, carried into the next run, and refused arguments. */
public final class StateHandoverTest {
    private static final String DECLARATIONS = vessel("1") + FEEDER
            + "GENE_P = 1; allele_values: 1.0; allele_concentrations: 1\nEND POP\nEND DECLARE\n";

    // Without iterations the populations end with the state they started with.
    private static final String NO_ITERATIONS = DECLARATIONS;

    private StateHandoverTest() {
    }

    public static void main(String[] args) {
        TestRun tests = new TestRun();
        tests.test("the final state of a run starts the next one",
                StateHandoverTest::stateCarriedOver);
        tests.test("with nsState null the other two lists are ignored",
                StateHandoverTest::nsStateNull);
        tests.test("nsState without ssState is refused and nothing runs",
                StateHandoverTest::partialStateRefused);
        tests.test("a null script or script line is refused", StateHandoverTest::nullScript);
        tests.finish();
    }

    private static void stateCarriedOver() {
        run(DECLARATIONS + "ITERATE = 20\n");
        ArrayList<ArrayList<Float>> ns = JNIstarter.getNsCaptured();
        ArrayList<ArrayList<Float>> ss = JNIstarter.getSsCaptured();
        ArrayList<ArrayList<Float>> synthesized = JNIstarter.getSsSynthesized();
        expect(ns.get(0).get(0) > 0, "NS captured after 20 iterations is " + ns);
        expect(synthesized.get(0).get(0) > 0, "SS synthesised after 20 iterations is " + synthesized);

        JNIstarter.giveParametersToProcessor(script(NO_ITERATIONS), ns, ss, synthesized);
        expectEqual(ns, JNIstarter.getNsCaptured(), "NS captured");
        expectEqual(ss, JNIstarter.getSsCaptured(), "SS captured");
        expectEqual(synthesized, JNIstarter.getSsSynthesized(), "SS synthesised");
    }

    private static void nsStateNull() {
        JNIstarter.giveParametersToProcessor(script(NO_ITERATIONS), null, table(4.25f),
                table(6.0f));
        expectEqual(table(0.0f), JNIstarter.getNsCaptured(), "NS captured");
        expectEqual(table(0.0f), JNIstarter.getSsCaptured(), "SS captured");
        expectEqual(table(0.0f), JNIstarter.getSsSynthesized(), "SS synthesised");
    }

    private static void partialStateRefused() throws Exception {
        Files.deleteIfExists(Path.of("popSize.txt"));
        markResultsUnsent();
        expectThrows(IllegalArgumentException.class,
                () -> JNIstarter.giveParametersToProcessor(script(NO_ITERATIONS), table(1.0f),
                        null, table(1.0f)),
                "ssState null");
        expect(!Files.exists(Path.of("popSize.txt")), "a run started");
        expectEqual(null, JNIstarter.getNsCaptured(), "NS captured after the refusal");
        expectEqual(-1L, PostJNIbag.getInstance().getTimePointCount(), "M after the refusal");
    }

    private static void nullScript() throws Exception {
        expectThrows(IllegalArgumentException.class,
                () -> JNIstarter.giveParametersToProcessor(null, null, null, null), "null script");
        expectThrows(IllegalArgumentException.class,
                () -> JNIstarter.giveParametersToProcessor(new String[] {"DECLARE", null}, null,
                        null, null),
                "null line");
    }

    // A state list of one population with one substrate.
    private static ArrayList<ArrayList<Float>> table(float value) {
        return new ArrayList<>(List.of(new ArrayList<>(List.of(value))));
    }
}
