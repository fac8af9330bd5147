"""cmake --install puts a package that Debian's interpreter imports and runs."""

import os
import subprocess
import sys

import pytest

from conftest import EXAMPLES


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
