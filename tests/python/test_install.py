"""cmake --install puts a package that Debian's interpreter imports and runs; a package that is
not built fails to import, saying how to build it."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import EXAMPLES, ROOT


def test_the_installed_package_runs_a_script(tmp_path):
    build, cmake = os.environ.get("MICROCOSM_BUILD_DIR"), os.environ.get("MICROCOSM_CMAKE")
    if not build or not cmake:
        pytest.skip("MICROCOSM_BUILD_DIR and MICROCOSM_CMAKE name no build (CTest sets them)")
    prefix = tmp_path / "prefix"
    subprocess.run([cmake, "--install", build, "--prefix", str(prefix)], check=True,
                   capture_output=True, timeout=300)
    site = prefix / "lib" / f"python{sys.version_info.major}.{sys.version_info.minor}"
    environment = dict(os.environ, PYTHONPATH=str(site / "dist-packages"))
    code = ("import sys, microcosm; run = microcosm.run(sys.argv[1], workdir=sys.argv[2]); "
            "print(microcosm.__file__, len(run.sizes))")
    done = subprocess.run([sys.executable, "-c", code, str(EXAMPLES / "single_population.txt"),
                           str(tmp_path / "run")], env=environment, capture_output=True,
                          text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    module, rows = done.stdout.split()
    assert module.startswith(str(site)) and rows == "201"


def _import_in(folder):
    """`import microcosm` by a fresh interpreter that looks in `folder` first."""
    environment = dict(os.environ, PYTHONPATH=str(folder))
    return subprocess.run([sys.executable, "-c", "import microcosm"], env=environment,
                          capture_output=True, text=True, timeout=60)


def test_a_configured_but_unbuilt_package_fails_to_import_saying_how_to_build_it(tmp_path):
    build = os.environ.get("MICROCOSM_BUILD_DIR")
    if not build:
        pytest.skip("MICROCOSM_BUILD_DIR names no build (CTest sets it)")
    # The build folder's python/ as configuring leaves it: the module laid down beside an
    # empty package folder.
    (tmp_path / "microcosm").mkdir()
    shutil.copy(Path(build) / "python" / "microcosm.py", tmp_path)
    done = _import_in(tmp_path)
    assert done.returncode != 0
    assert "ImportError: the Python package microcosm is not built in" in done.stderr
    assert "scripts/build.sh" in done.stderr


def test_a_package_without_its_compiled_module_fails_to_import_saying_how_to_build_it(tmp_path):
    shutil.copytree(ROOT / "python" / "microcosm", tmp_path / "microcosm")
    done = _import_in(tmp_path)
    assert done.returncode != 0
    assert "compiled module _core cannot be loaded" in done.stderr
    assert "scripts/build.sh" in done.stderr
