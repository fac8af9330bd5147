"""microcosm: simulations of microbial communities in a chemostat, from Python.

    import microcosm
    result = microcosm.run("examples/single_population.txt", seed=1)
    result.sizes          # population sizes per iteration (pandas DataFrame)
    result.plot("run.png")

``run`` computes through libmicrocosm; ``resume`` goes on with a runner's run from its
checkpoint; ``load`` reads the result files of any earlier run;
``load_sweep`` reads the summary of a microcosm-sweep folder and its runs on demand.
"""

try:
    from . import _core  # noqa: F401
except ImportError as error:
    raise ImportError(f"microcosm's compiled module _core cannot be loaded ({error}); in a "
                      "source checkout, build the package with scripts/build.sh") from error

from ._load import load
from ._result import Run
from ._run import (CheckpointError, MicrocosmWarning, RunError, RunInProgressError,
                   RunInterrupted, resume, run)
from ._sweep import Sweep, load_sweep

__all__ = ["CheckpointError", "MicrocosmWarning", "Run", "RunError", "RunInProgressError",
           "RunInterrupted", "Sweep", "load", "load_sweep", "resume", "run"]
