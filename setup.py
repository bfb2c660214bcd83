"""The build of the Python package hidden_lines (pyproject.toml): its extension is the CMake
project python/, which builds the module over the envelope library alone; the version is the
CMake project's, the one the program prints."""

import os
import re
import shutil
import subprocess
import sys
import sysconfig
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent
# Where setuptools builds, beside CMake's own build folders.
BUILD_BASE = Path("build") / "pip"


def project_version():
    """The version in the top CMakeLists.txt's project()."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(hidden_lines\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    """Configures and builds the extension's target, at most four jobs unless
    CMAKE_BUILD_PARALLEL_LEVEL says, and puts it into the package with the files that CMake
    writes beside it: the version and the interpreter it is built for."""

    def build_extension(self, ext):
        cmake = shutil.which("cmake")
        if cmake is None:
            sys.exit("building hidden_lines needs CMake 3.16 or later on PATH")
        build = Path(self.build_temp).resolve() / "cmake"
        configure = [cmake, "-S", ROOT / "python", "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                     f"-DPython_EXECUTABLE={sys.executable}"]
        try:
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        subprocess.run(configure, check=True)
        jobs = ([] if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ else
                ["-j", str(min(4, os.cpu_count() or 1))])
        subprocess.run([cmake, "--build", build, "--target", "hidden_lines_python", *jobs],
                       check=True)
        package = Path(self.get_ext_fullpath(ext.name)).parent
        package.mkdir(parents=True, exist_ok=True)
        built = build / "hidden_lines"
        for name in ("_envelope" + sysconfig.get_config_var("EXT_SUFFIX"), "_version.py",
                     "_built_for.py"):
            shutil.copy2(built / name, package / name)


(ROOT / BUILD_BASE).mkdir(parents=True, exist_ok=True)
setup(version=project_version(),
      ext_modules=[Extension("hidden_lines._envelope", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": str(BUILD_BASE)},
               "egg_info": {"egg_base": str(BUILD_BASE)}})
