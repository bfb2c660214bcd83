"""Installs the package as its users do: pip install of a copy of the checkout, without build
isolation and without an index, into a fresh virtual environment that sees the system's
packages (numpy, Dask, pytest, mypy). Usage: install_package.py SOURCE FOLDER; the environment
is FOLDER/venv, the copy FOLDER/source, removed once installed."""

import os
import shutil
import subprocess
import sys
from pathlib import Path


def main(source, folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    copy = folder / "source"
    # A copy, since pip's build writes into the tree it builds.
    shutil.copytree(source, copy, ignore=shutil.ignore_patterns(".git", "build", "build-*",
                                                                "__pycache__"))
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", folder / "venv"],
                   check=True)
    environment = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL="2", PIP_NO_INPUT="1")
    subprocess.run([folder / "venv" / "bin" / "python", "-m", "pip", "install", "--no-index",
                    "--no-build-isolation", "--no-cache-dir", "--disable-pip-version-check",
                    copy], check=True, env=environment)
    shutil.rmtree(copy)


if __name__ == "__main__":
    main(Path(sys.argv[1]), Path(sys.argv[2]))
