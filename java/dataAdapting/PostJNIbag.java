package dataAdapting;

import java.util.ArrayList;
import java.util.List;

/**
 * Receives the results of a run from libmicrocosm: {@link #setInitialData} once per run with the
 * run's description, then {@link #addData} once for every recorded time point after the first.
 * Keeps what the last run sent.
 */
public final class PostJNIbag {
    private static final PostJNIbag INSTANCE = new PostJNIbag();

    private long timePointCount;
    private float volume;
    private float flow;
    private ArrayList<Float> nsInflowConcentrations;
    private String[] increaserNames;
    private String[] synthesisStrategyNames;
    private float[] deathRates;
    private float[] flows;
    private float[] nsCapacitiesPerCell;
    private float[] ssCapacitiesPerCell;
    private float[] meanCellProductivities;
    private ArrayList<ArrayList<Integer>> geneSubstrates;
    private ArrayList<ArrayList<Integer>> geneTypes;
    private ArrayList<ArrayList<ArrayList<Float>>> alleleValues;
    private ArrayList<ArrayList<ArrayList<Float>>> alleleConcentrations;
    private final List<ArrayList<Float>> populationSizes = new ArrayList<>();
    private final List<ArrayList<Float>> nsConcentrations = new ArrayList<>();
    private final List<ArrayList<Float>> ssConcentrations = new ArrayList<>();

    private PostJNIbag() {
    }

    public static PostJNIbag getInstance() {
        return INSTANCE;
    }

    /**
     * The description of a run; forgets the time points of the previous one. Per-population
     * arrays and lists are in population order; per-gene lists list a population's N genes, then
     * its S genes, then its P genes, with gene substrates numbered from 1 and gene types 0 (N),
     * 1 (S) and 2 (P).
     */
    public void setInitialData(long timePointCount, float volume, float flow,
            ArrayList<Float> nsInflowConcentrations, String[] increaserNames,
            String[] synthesisStrategyNames, float[] deathRates, float[] flows,
            float[] nsCapacitiesPerCell, float[] ssCapacitiesPerCell,
            float[] meanCellProductivities, ArrayList<ArrayList<Integer>> geneSubstrates,
            ArrayList<ArrayList<Integer>> geneTypes,
            ArrayList<ArrayList<ArrayList<Float>>> alleleValues,
            ArrayList<ArrayList<ArrayList<Float>>> alleleConcentrations) {
        this.timePointCount = timePointCount;
        this.volume = volume;
        this.flow = flow;
        this.nsInflowConcentrations = nsInflowConcentrations;
        this.increaserNames = increaserNames;
        this.synthesisStrategyNames = synthesisStrategyNames;
        this.deathRates = deathRates;
        this.flows = flows;
        this.nsCapacitiesPerCell = nsCapacitiesPerCell;
        this.ssCapacitiesPerCell = ssCapacitiesPerCell;
        this.meanCellProductivities = meanCellProductivities;
        this.geneSubstrates = geneSubstrates;
        this.geneTypes = geneTypes;
        this.alleleValues = alleleValues;
        this.alleleConcentrations = alleleConcentrations;
        populationSizes.clear();
        nsConcentrations.clear();
        ssConcentrations.clear();
    }

    /** One recorded time point: every population's size and the substrate concentrations. */
    public void addData(ArrayList<Float> populationSizes, ArrayList<Float> nsConcentrations,
            ArrayList<Float> ssConcentrations) {
        this.populationSizes.add(populationSizes);
        this.nsConcentrations.add(nsConcentrations);
        this.ssConcentrations.add(ssConcentrations);
    }

    /** The number of time points the run recorded, the first one (not sent) included. */
    public long getTimePointCount() {
        return timePointCount;
    }

    public float getVolume() {
        return volume;
    }

    public float getFlow() {
        return flow;
    }

    public ArrayList<Float> getNsInflowConcentrations() {
        return nsInflowConcentrations;
    }

    public String[] getIncreaserNames() {
        return increaserNames;
    }

    public String[] getSynthesisStrategyNames() {
        return synthesisStrategyNames;
    }

    public float[] getDeathRates() {
        return deathRates;
    }

    public float[] getFlows() {
        return flows;
    }

    public float[] getNsCapacitiesPerCell() {
        return nsCapacitiesPerCell;
    }

    public float[] getSsCapacitiesPerCell() {
        return ssCapacitiesPerCell;
    }

    public float[] getMeanCellProductivities() {
        return meanCellProductivities;
    }

    public ArrayList<ArrayList<Integer>> getGeneSubstrates() {
        return geneSubstrates;
    }

    public ArrayList<ArrayList<Integer>> getGeneTypes() {
        return geneTypes;
    }

    public ArrayList<ArrayList<ArrayList<Float>>> getAlleleValues() {
        return alleleValues;
    }

    public ArrayList<ArrayList<ArrayList<Float>>> getAlleleConcentrations() {
        return alleleConcentrations;
    }

    /** Per time point from the second on, every population's size (0 before it existed). */
    public List<ArrayList<Float>> getPopulationSizes() {
        return populationSizes;
    }

    /** Per time point from the second on, the nonspecific substrate concentrations. */
    public List<ArrayList<Float>> getNsConcentrations() {
        return nsConcentrations;
    }

    /** Per time point from the second on, the specific substrate concentrations. */
    public List<ArrayList<Float>> getSsConcentrations() {
        return ssConcentrations;
    }
}
