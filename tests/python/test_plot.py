"""Pictures of a run: written in every format, with the series they should hold."""

import os
import subprocess
import sys

import matplotlib.colors as mcolors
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
    labels = [f"{name} {genes}" for name, genes in zip(names, phage_run.populations["genes"])]
    assert labels == ["P1 N1", "P2 N1+I1", "P3 V1", "P4 N1+V1"]
    assert [line.get_label() for line in sizes.get_lines()][:len(names)] == labels
    assert sizes.get_yscale() == "log"
    assert sizes.get_ylabel() == "population size (cells)"
    assert ns.get_ylabel() == "concentration (mmol/L)" and ns.get_yscale() == "linear"
    assert sizes.get_xlabel() == "time (iterations)"
    event_iterations = set(phage_run.events["iteration"])
    assert len(sizes.get_lines()) == len(names) + len(event_iterations)
    assert [line.get_label() for line in ns.get_lines()] == list(phage_run.ns.columns)
    assert [line.get_label() for line in ss.get_lines()] == list(phage_run.ss.columns)
    assert [a.get_title(loc="left") for a in spectra] == labels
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


def test_event_lines_are_coloured_by_kind_with_a_legend(tmp_path):
    folder = tmp_path / "events"
    folder.mkdir()
    (folder / "popSize.txt").write_text("".join(f"{1e6 * (i + 1):g}\t\n" for i in range(31)))
    (folder / "events.csv").write_text(
        "iteration,kind,trigger,population,gene,from,to,share,new_population,applied,reason\n"
        "10,transfer,random,1,P1,,,0.01,2,yes,\n20,gene_loss,script,1,N1,,,0.5,3,yes,\n"
        "25,gene_loss,script,1,N1,,,0.5,,no,no such gene\n")
    sizes = _panels(microcosm.load(folder).plot(tmp_path / "events.png"))[0]
    events = sizes.get_lines()[1:]
    assert [line.get_xdata()[0] for line in events] == [20, 10]  # refused events are not drawn
    assert mcolors.to_hex(events[0].get_color()) != mcolors.to_hex(events[1].get_color())
    legend = [t.get_text() for t in sizes.get_legend().get_texts()]
    assert legend == ["P1", "gene loss (1)", "transfer (1)"]


def test_scales_stay_put_unless_asked(phage_run):
    flat = phage_run.plot(size_scale="linear", concentration_scale="log")
    sizes, ns, _, _ = _panels(flat)
    assert (sizes.get_yscale(), ns.get_yscale()) == ("linear", "log")
    with pytest.raises(ValueError, match="size_scale must be 'log' or 'linear'"):
        phage_run.plot(size_scale="symlog")


def test_a_run_without_spectra_says_so(tmp_path):
    program = os.environ.get("MICROCOSM_RUNNER")
    if not program:
        pytest.skip("MICROCOSM_RUNNER names no runner (CTest sets it)")
    subprocess.run([program, "-C", str(tmp_path), "--no-spectra",
                    str(EXAMPLES / "single_population.txt")], check=True, capture_output=True)
    spectra = _panels(microcosm.load(tmp_path).plot(tmp_path / "bare.png"))[3]
    assert [t.get_text() for t in spectra[0].texts] == ["no spectra recorded"]
