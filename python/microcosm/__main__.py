"""Command line of the package: python3 -m microcosm plot FOLDER -o run.png"""

import argparse
import sys

from ._load import load
from ._plot import FORMATS


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m microcosm",
        description="Tools over the result files of microcosm runs.")
    commands = parser.add_subparsers(dest="command", required=True)
    plot = commands.add_parser(
        "plot", help="draw a run's sizes, concentrations and allele spectra",
        description="Draws the result files in FOLDER (of the runner, the Java front end or "
                    "microcosm.run) into one picture.")
    plot.add_argument("folder", metavar="FOLDER", help="folder of a run's result files")
    plot.add_argument("-o", "--output", default="run.png",
                      help=f"picture to write ({', '.join(FORMATS)}; default: run.png)")
    arguments = parser.parse_args(argv)
    try:
        load(arguments.folder).plot(arguments.output)
    except (OSError, ValueError, OverflowError) as error:
        print(f"microcosm plot: {error}", file=sys.stderr)
        return 1
    print(f"Wrote {arguments.output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
