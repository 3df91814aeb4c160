"""cmake --install, then examples/ built against the installed tree with CMake and with
pkg-config, and the installed kexla."""

import glob
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

BUILD = os.environ.get("KEXLA_BUILD_DIR", "")
SOURCE = Path(os.environ.get("KEXLA_SOURCE_DIR", Path(__file__).resolve().parents[2]))
COMPILER = os.environ.get("KEXLA_C_COMPILER", "cc")
FLAGS = os.environ.get("KEXLA_EXAMPLE_FLAGS", "")

# What the example prints, line by line.
EXPECTED = ["9.5 x 4 -> 38.76", "120 x 1 -> 122.4", "without tax -> 102",
            "PRICE * (QTY -> error 2: Parenthesis expected, position "]


def run(*command, env=None, cwd=None):
    done = subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd,
                          timeout=600)
    if done.returncode != 0:
        raise AssertionError(f"{shlex.join(map(str, command))} failed ({done.returncode}):\n"
                             f"{done.stdout}\n{done.stderr}")
    return done.stdout


@unittest.skipUnless(BUILD, "KEXLA_BUILD_DIR names the build tree to install")
class Install(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(tempfile.mkdtemp(prefix="kexla-install-"))
        cls.prefix = cls.work / "prefix"
        run("cmake", "--install", BUILD, "--prefix", cls.prefix)
        # The tree is moved after installing: nothing in it may name the old place.
        moved = cls.work / "moved"
        shutil.move(cls.prefix, moved)
        cls.prefix = moved

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def check_example(self, program):
        lines = run(program).splitlines()
        self.assertEqual(len(lines), len(EXPECTED))
        for line, expected in zip(lines, EXPECTED):
            self.assertTrue(line.startswith(expected), f"{line!r} is not {expected!r}")

    def test_installed_files(self):
        for pattern in ("include/kxeval.h", "lib*/**/libkxeval.so", "lib*/**/libkxeval.so.0",
                        "bin/kexla", "lib*/**/cmake/kxeval/kxevalConfig.cmake",
                        "lib*/**/pkgconfig/kxeval.pc", "share/doc/kexla/LICENSE",
                        "share/man/man1/kexla.1", "share/doc/kexla/docs/cli.md",
                        "share/doc/kexla/CHANGELOG.md",
                        "share/doc/kexla/docs/functions.md"):
            with self.subTest(pattern=pattern):
                self.assertTrue(glob.glob(str(self.prefix / pattern), recursive=True))

    def test_installed_kexla_finds_its_library(self):
        environment = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
        out = run(self.prefix / "bin" / "kexla", "SUM(1, 2, 3)", env=environment)
        self.assertEqual(out, "6\n")

    def test_example_through_cmake(self):
        build = self.work / "cmake-build"
        run("cmake", "-S", SOURCE / "examples", "-B", build, f"-DCMAKE_PREFIX_PATH={self.prefix}",
            f"-DCMAKE_C_COMPILER={COMPILER}", f"-DCMAKE_C_FLAGS={FLAGS}",
            f"-DCMAKE_EXE_LINKER_FLAGS={FLAGS}")
        run("cmake", "--build", build)
        self.check_example(build / "host")

    def test_example_through_pkg_config(self):
        pc = glob.glob(str(self.prefix / "lib*/**/pkgconfig/kxeval.pc"), recursive=True)[0]
        environment = dict(os.environ, PKG_CONFIG_PATH=str(Path(pc).parent))
        # The version comes from the header's macros, as the CMake package's does.
        header = (self.prefix / "include" / "kxeval.h").read_text()
        version = re.search(r'#define KXEVAL_VERSION_STRING "([^"]*)"', header).group(1)
        self.assertEqual(run("pkg-config", "--modversion", "kxeval", env=environment),
                         version + "\n")
        config = glob.glob(str(self.prefix / "lib*/**/cmake/kxeval/kxevalConfigVersion.cmake"),
                           recursive=True)[0]
        self.assertIn(f'set(PACKAGE_VERSION "{version}")', Path(config).read_text())
        build = self.work / "pkg-build"
        build.mkdir()
        run("make", "-C", SOURCE / "examples", f"BUILD={build}", f"CC={COMPILER}",
            f"CFLAGS=-O2 -Wall -Werror {FLAGS}", f"LDFLAGS={FLAGS}", env=environment)
        self.check_example(build / "host")

    # A sanitized library loads only into an interpreter that preloads the sanitizer.
    @unittest.skipIf("sanitize" in FLAGS, "the library is built with the sanitizers")
    def test_installed_python_package_finds_its_library(self):
        self.check_python(self.prefix / "lib" / "python3" / "dist-packages", self.prefix)

    @unittest.skipIf("sanitize" in FLAGS, "the library is built with the sanitizers")
    def test_pip_installs_the_package_offline(self):
        target = self.work / "pip-target"
        run(sys.executable, "-m", "pip", "install", "--no-index", "--no-cache-dir",
            "--disable-pip-version-check", "--target", target, SOURCE / "bindings" / "python")
        library = glob.glob(str(self.prefix / "lib*/**/libkxeval.so.0"), recursive=True)[0]
        shutil.copy(library, target / "kexla" / "libkxeval.so")  # beside the package
        self.check_python(target, target)

    def check_python(self, path, library_root):
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("KEXLA_LIBRARY", "LD_LIBRARY_PATH")}
        environment["PYTHONPATH"] = str(path)
        out = run(sys.executable, "-c", "import kexla; print(kexla.evaluate('SUM(1, 2, 3)'), "
                  "kexla.library_path(), kexla.__file__)", env=environment, cwd=self.work)
        value, library, package = out.split()
        self.assertEqual(value, "6.0")
        self.assertTrue(Path(library).resolve().is_relative_to(library_root.resolve()), library)
        self.assertTrue(Path(package).resolve().is_relative_to(path.resolve()), package)


if __name__ == "__main__":
    unittest.main()
