package dataAdapting;

import java.util.ArrayList;

/**
 * The entry into libmicrocosm, which is loaded from {@code java.library.path}. A run executes a
 * whole script on the calling thread, in the working directory, where it leaves its result files;
 * the populations' final substrate state arrives here and the recorded series in
 * {@link PostJNIbag}. The library keeps process-wide state, so runs must not overlap.
 */
public final class JNIstarter {
    static {
        System.loadLibrary("microcosm");
    }

    /** Worker threads the library may use for the populations' growth step; read by every run. */
    public static int numberOfCores = Runtime.getRuntime().availableProcessors();

    private static ArrayList<ArrayList<Float>> nsCaptured;
    private static ArrayList<ArrayList<Float>> ssCaptured;
    private static ArrayList<ArrayList<Float>> ssSynthesized;

    private JNIstarter() {
    }

    /**
     * Runs a script, one element per line. The three state lists hold, per population in
     * declaration order, the amounts of each substrate captured (nonspecific, specific) and
     * synthesised, as the previous run handed them back; with nsState null the populations start
     * afresh and the other two lists are ignored.
     *
     * @throws IllegalArgumentException when the script or one of its lines is null, or when
     *     nsState is given without the other two lists; nothing runs then
     * @throws RuntimeException with the error's text when an error ended the run; no results are
     *     handed back then
     */
    public static native void giveParametersToProcessor(String[] script,
            ArrayList<ArrayList<Float>> nsState, ArrayList<ArrayList<Float>> ssState,
            ArrayList<ArrayList<Float>> synthState);

    /** The names of the plug-ins in plugin/trophic below the working directory, or null. */
    public static native String[] getTrophicPluginNames();

    /** The names of the plug-ins in plugin/synthesis below the working directory, or null. */
    public static native String[] getSynthPluginNames();

    /** Does nothing; kept for front ends that bracket their runs with it. */
    public static native void MPI_Init(int argc, int argv);

    /** Does nothing; kept for front ends that bracket their runs with it. */
    public static native void MPI_Finalize();

    public static void setNsCaptured(ArrayList<ArrayList<Float>> captured) {
        nsCaptured = captured;
    }

    public static void setSsCaptured(ArrayList<ArrayList<Float>> captured) {
        ssCaptured = captured;
    }

    public static void setSsSynthesized(ArrayList<ArrayList<Float>> synthesized) {
        ssSynthesized = synthesized;
    }

    /** Per population, the nonspecific substrate amounts captured at the end of the last run. */
    public static ArrayList<ArrayList<Float>> getNsCaptured() {
        return nsCaptured;
    }

    /** Per population, the specific substrate amounts captured at the end of the last run. */
    public static ArrayList<ArrayList<Float>> getSsCaptured() {
        return ssCaptured;
    }

    /** Per population, the specific substrate amounts synthesised in the last iteration. */
    public static ArrayList<ArrayList<Float>> getSsSynthesized() {
        return ssSynthesized;
    }
}
