"""microcosm: simulations of microbial communities in a chemostat, from Python.

    import microcosm
    result = microcosm.run("examples/single_population.txt", seed=1)
    result.sizes          # population sizes per iteration (pandas DataFrame)
    result.plot("run.png")

``run`` computes through libmicrocosm; ``load`` reads the result files of any earlier run.
"""

from ._load import load
from ._run import Run, RunError, RunInProgressError, run

__all__ = ["Run", "RunError", "RunInProgressError", "load", "run"]
