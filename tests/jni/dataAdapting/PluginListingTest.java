package dataAdapting;

import static dataAdapting.TestRun.expectEqual;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.List;

/**
 * The exports besides the run: the plug-in names listed from plugin/trophic and plugin/synthesis
 * below the working directory, and the two placeholders. The libraries to install come as system properties: microcosm.additivePlugin (ADDITIVE),
 * microcosm.gn1Plugin (GN1), microcosm.nameOnlyPlugin (WITHOUT_FACTORY, no factory) and
 * microcosm.namelessPlugin (a factory, no PluginName).
 */
public final class PluginListingTest {
    private static final Path PLUGINS = Path.of("plugin");
    private static final Path TROPHIC = PLUGINS.resolve("trophic");
    private static final Path SYNTHESIS = PLUGINS.resolve("synthesis");

    private PluginListingTest() {
    }

    public static void main(String[] args) {
        TestRun tests = new TestRun();
        tests.test("missing folders list nothing", PluginListingTest::missingFolders);
        tests.test("empty folders list nothing", PluginListingTest::emptyFolders);
        tests.test("every library with PluginName is listed, factory or not",
                PluginListingTest::installedPlugins);
        tests.test("the placeholders MPI_Init and MPI_Finalize are bound", () -> {
            JNIstarter.MPI_Init(0, 0);
            JNIstarter.MPI_Finalize();
        });
        tests.finish();
    }

    private static void missingFolders() throws IOException {
        removePlugins();
        expectEqual(null, JNIstarter.getTrophicPluginNames(), "trophic names");
        expectEqual(null, JNIstarter.getSynthPluginNames(), "synthesis names");
    }

    private static void emptyFolders() throws IOException {
        removePlugins();
        Files.createDirectories(TROPHIC);
        Files.createDirectories(SYNTHESIS);
        expectEqual(null, JNIstarter.getTrophicPluginNames(), "trophic names");
        expectEqual(null, JNIstarter.getSynthPluginNames(), "synthesis names");
    }

    private static void installedPlugins() throws IOException {
        removePlugins();
        install("microcosm.additivePlugin", TROPHIC, "additive.so");
        install("microcosm.nameOnlyPlugin", TROPHIC, "name_only.so");
        install("microcosm.namelessPlugin", TROPHIC, "nameless.so");
        install("microcosm.additivePlugin", TROPHIC, "additive.so.txt");
        install("microcosm.gn1Plugin", SYNTHESIS, "gn1.so");
        expectEqual(List.of("ADDITIVE", "WITHOUT_FACTORY"),
                sorted(JNIstarter.getTrophicPluginNames()), "trophic names");
        expectEqual(List.of("GN1"), sorted(JNIstarter.getSynthPluginNames()), "synthesis names");
    }

    // The listing order is the file system's.
    private static List<String> sorted(String[] names) {
        String[] copy = names.clone();
        Arrays.sort(copy);
        return List.of(copy);
    }

    private static void install(String property, Path folder, String fileName)
            throws IOException {
        Files.createDirectories(folder);
        Files.copy(Path.of(System.getProperty(property)), folder.resolve(fileName));
    }

    private static void removePlugins() throws IOException {
        for (Path folder : List.of(TROPHIC, SYNTHESIS)) {
            if (Files.exists(folder)) {
                try (var files = Files.list(folder)) {
                    for (Path file : files.toList()) {
                        Files.delete(file);
                    }
                }
                Files.delete(folder);
            }
        }
    }
}
