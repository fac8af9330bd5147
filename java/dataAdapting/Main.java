package dataAdapting;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.StringJoiner;

/**
 * Runs a script file through libmicrocosm in the working directory, which receives the result
 * files, and prints a summary of what the run handed back.
 * Usage: {@code java -Djava.library.path=<folder of libmicrocosm.so> -jar microcosm.jar SCRIPT}
 */
public final class Main {
    private Main() {
    }

    public static void main(String[] args) {
        if (args.length != 1) {
            System.err.println("Usage: java -Djava.library.path=<folder of libmicrocosm.so>"
                    + " -jar microcosm.jar SCRIPT");
            System.exit(2);
        }
        try {
            JNIstarter.giveParametersToProcessor(readScript(Path.of(args[0])), null, null, null);
        } catch (IOException e) {
            System.err.println("Cannot read the script: " + e);
            System.exit(2);
        } catch (RuntimeException e) {
            System.err.println("The run failed: " + e.getMessage());
            System.exit(1);
        }
        printSummary(PostJNIbag.getInstance());
    }

    // Lines too short to hold a key are dropped as the runner drops them, so that log.txt names
    // the same line indices.
    private static String[] readScript(Path file) throws IOException {
        return Files.readAllLines(file).stream().filter(line -> line.length() >= 3)
                .toArray(String[]::new);
    }

    private static void printSummary(PostJNIbag results) {
        String[] increasers = results.getIncreaserNames();
        System.out.printf("%d time points, volume %g, flow %g, %d populations%n",
                results.getTimePointCount(), results.getVolume(), results.getFlow(),
                increasers.length);
        List<ArrayList<Float>> sizes = results.getPopulationSizes();
        List<Float> last = sizes.isEmpty() ? List.of() : sizes.get(sizes.size() - 1);
        for (int k = 0; k < increasers.length; ++k) {
            String size = k < last.size() ? String.format("%g", last.get(k)) : "not recorded";
            System.out.printf("P%d (%s, %s): final size %s, genes %s%n", k + 1, increasers[k],
                    results.getSynthesisStrategyNames()[k], size,
                    genes(results.getGeneTypes().get(k), results.getGeneSubstrates().get(k)));
        }
        System.out.println("Result files are in " + Path.of("").toAbsolutePath());
    }

    // Genes as the script names them: type letter and substrate number, e.g. "N1 N2 S1".
    private static String genes(List<Integer> types, List<Integer> substrates) {
        StringJoiner names = new StringJoiner(" ");
        for (int g = 0; g < types.size(); ++g) {
            names.add("NSP".charAt(types.get(g)) + substrates.get(g).toString());
        }
        return names.toString();
    }
}
