"""Pictures of a run: written in every format, with the series they should hold."""

import subprocess
import sys

import pytest

import microcosm
from conftest import EXAMPLES, community_lines

MAGIC = {".png": b"\x89PNG", ".svg": b"<?xml", ".pdf": b"%PDF"}


@pytest.fixture(scope="module")
def phage_run(tmp_path_factory):
    return microcosm.run(EXAMPLES / "phage_community.txt",
                         workdir=tmp_path_factory.mktemp("phage"))


def _panels(figure):
    """The axes of sizes, NS, SS and the per-population spectra panels, by their titles."""
    axes = [a for a in figure.get_axes() if a.get_visible() and a.get_title(loc="left")]
    return axes[0], axes[1], axes[2], axes[3:]


@pytest.mark.parametrize("suffix", sorted(MAGIC))
def test_the_picture_is_written_in_the_format_of_its_extension(phage_run, tmp_path, suffix):
    path = tmp_path / f"run{suffix}"
    phage_run.plot(path)
    assert path.read_bytes().startswith(MAGIC[suffix])


def test_the_figure_holds_every_series(phage_run):
    sizes, ns, ss, spectra = _panels(phage_run.plot())
    names = list(phage_run.sizes.columns)
    assert [line.get_label() for line in sizes.get_lines()][:len(names)] == names
    assert sizes.get_yscale() == "log"
    event_iterations = set(phage_run.events["iteration"])
    assert len(sizes.get_lines()) == len(names) + len(event_iterations)
    assert [line.get_label() for line in ns.get_lines()] == list(phage_run.ns.columns)
    assert [line.get_label() for line in ss.get_lines()] == list(phage_run.ss.columns)
    assert [a.get_title(loc="left") for a in spectra] == names
    first = spectra[0]
    assert [t.get_text() for t in first.get_yticklabels()] == ["N1"]
    assert len(first.collections) == 1  # one allele: one stacked area
    line = sizes.get_lines()[0]
    assert list(line.get_ydata()) == list(phage_run.sizes["P1"])


def test_twenty_populations_get_a_panel_each_and_a_legend_beside_the_data(tmp_path):
    result = microcosm.run(lines=community_lines(20, 2, 30), workdir=tmp_path)
    figure = result.plot(tmp_path / "twenty.png")
    sizes, _, _, spectra = _panels(figure)
    assert len(spectra) == 20
    # Two N genes of two alleles and an immunity gene of one.
    assert all(len(panel.collections) == 2 * 2 + 1 for panel in spectra)
    figure.canvas.draw()
    legend = sizes.get_legend().get_window_extent()
    assert legend.x0 >= sizes.get_window_extent().x1  # beside the plot, not over the data


def test_the_command_line_draws_a_result_folder(phage_run, tmp_path):
    path = tmp_path / "cli.svg"
    done = subprocess.run([sys.executable, "-m", "microcosm", "plot", str(phage_run.workdir),
                           "-o", str(path)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert path.read_bytes().startswith(MAGIC[".svg"])
    wrong = subprocess.run([sys.executable, "-m", "microcosm", "plot", str(phage_run.workdir),
                            "-o", str(tmp_path / "run.gif")], capture_output=True, text=True)
    assert wrong.returncode == 1 and "use one of .png, .svg, .pdf" in wrong.stderr
    assert not (tmp_path / "run.gif").exists()
