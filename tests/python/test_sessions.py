"""Many runs in one process give what separate processes give; runs take turns."""

import threading

import pytest

import microcosm
from conftest import EXAMPLES, community_lines, result_files, script_file

SETS_PARAMETERS = EXAMPLES / "stochastic_evolution.txt"  # sets MUT_DENSITY = 1e6


def _with_line(tmp_path, script, extra, name):
    """The script with one more declaration line right after DECLARE."""
    lines = script.read_text().split("\n")
    at = next(i for i, line in enumerate(lines) if line.strip().upper() == "DECLARE") + 1
    return script_file(tmp_path, lines[:at] + [extra] + lines[at:], name)


def test_every_run_starts_from_the_defaults(runner, tmp_path):
    scripts = [SETS_PARAMETERS, _with_line(tmp_path, EXAMPLES / "single_population.txt",
                                           "MIN_POP_SIZE = 1e9", "extinct.txt"),
               EXAMPLES / "phage_community.txt", SETS_PARAMETERS,
               EXAMPLES / "single_population.txt"]
    for k, script in enumerate(scripts):
        own = microcosm.run(script, workdir=tmp_path / f"package{k}")
        alone = runner(script, tmp_path / f"runner{k}")
        assert result_files(own.workdir) == result_files(alone), script.name


def test_inherited_settings_carry_the_previous_scripts_values(runner, tmp_path):
    microcosm.run(SETS_PARAMETERS, workdir=tmp_path / "first")
    unset = tmp_path / "unset.txt"
    unset.write_text(SETS_PARAMETERS.read_text().replace("MUT_DENSITY = 1e6\n", ""))
    inherited = microcosm.run(unset, workdir=tmp_path / "inherited", inherit_settings=True)
    expected = runner(SETS_PARAMETERS, tmp_path / "runner")
    assert result_files(inherited.workdir) == result_files(expected)
    fresh = microcosm.run(unset, workdir=tmp_path / "fresh")
    assert result_files(fresh.workdir) == result_files(runner(unset, tmp_path / "runner2"))
    assert result_files(fresh.workdir) != result_files(expected)


def test_a_repeated_run_inheriting_settings_repeats_its_files(tmp_path):
    first = microcosm.run(SETS_PARAMETERS, workdir=tmp_path / "a", inherit_settings=True)
    second = microcosm.run(SETS_PARAMETERS, workdir=tmp_path / "b", inherit_settings=True)
    assert result_files(first.workdir) == result_files(second.workdir)


def test_seed_and_threads(tmp_path):
    one = microcosm.run(SETS_PARAMETERS, workdir=tmp_path / "one", seed=5, threads=1)
    other = microcosm.run(SETS_PARAMETERS, workdir=tmp_path / "other", seed=6)
    assert (one.seed, other.seed) == (5, 6)
    assert "Random seed: 5\n" in one.log
    assert not one.sizes.equals(other.sizes)
    # 29 populations of 17 * 17 genotypes: enough for the growth to run on several threads.
    assert 29 * 17 ** 2 >= 8192
    community = community_lines(29, 17, 3)
    community[-1] = "S_ITERATE = 3"
    single = microcosm.run(lines=community, workdir=tmp_path / "single", seed=5, threads=1)
    double = microcosm.run(lines=community, workdir=tmp_path / "double", seed=5, threads=2)
    assert result_files(single.workdir) == result_files(double.workdir)
    unseeded = [line for line in SETS_PARAMETERS.read_text().split("\n")
                if not line.startswith("RANDOM_SEED")]
    clock = microcosm.run(lines=unseeded, workdir=tmp_path / "clock")
    again = microcosm.run(lines=unseeded, workdir=tmp_path / "again", seed=clock.seed)
    assert isinstance(clock.seed, int)
    assert again.sizes.equals(clock.sizes)


def test_a_second_run_while_one_computes_is_refused(tmp_path):
    """The first run releases the interpreter while it computes: this thread can poll its
    files and ask for a second run, which must be refused and leave the first one intact."""
    script = script_file(tmp_path, community_lines(8, 12, 3000))
    outcome = {}
    worker = threading.Thread(
        target=lambda: outcome.setdefault("run", microcosm.run(script, workdir=tmp_path / "a")))
    worker.start()
    sizes = tmp_path / "a" / "popSize.txt"
    while worker.is_alive() and not (sizes.exists() and sizes.stat().st_size > 0):
        pass
    refused = worker.is_alive()
    if refused:
        with pytest.raises(microcosm.RunInProgressError, match="in progress"):
            microcosm.run(script, workdir=tmp_path / "b")
    worker.join()
    assert refused, "the first run ended before the second could be asked for"
    assert not (tmp_path / "b" / "popSize.txt").exists()
    alone = microcosm.run(script, workdir=tmp_path / "c")
    assert outcome["run"].sizes.equals(alone.sizes)
