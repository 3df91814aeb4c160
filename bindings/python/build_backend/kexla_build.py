"""A build backend for the kexla package with the standard library alone: it packs the
package's Python files into a wheel (and the tree into a source archive)."""

import base64
import hashlib
import io
import os
import tarfile
import zipfile
from pathlib import Path

NAME = "kexla"
VERSION = "0.1.0"
HERE = Path(__file__).resolve().parent.parent
TAG = "py3-none-any"
DIST_INFO = f"{NAME}-{VERSION}.dist-info"

METADATA = f"""Metadata-Version: 2.1
Name: {NAME}
Version: {VERSION}
Summary: Kexla, the embeddable formula engine, from Python
Requires-Python: >=3.8
Provides-Extra: columns
Requires-Dist: numpy; extra == "columns"
Requires-Dist: pandas; extra == "columns"
Provides-Extra: dask
Requires-Dist: dask[dataframe]; extra == "dask"
Requires-Dist: distributed; extra == "dask"

"""
WHEEL = f"""Wheel-Version: 1.0
Generator: kexla_build
Root-Is-Purelib: true
Tag: {TAG}
"""


def _package_files():
    for path in sorted((HERE / NAME).rglob("*")):
        if path.is_file() and "__pycache__" not in path.parts and path.suffix != ".pyc":
            yield path.relative_to(HERE).as_posix(), path.read_bytes()


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


get_requires_for_build_editable = get_requires_for_build_wheel


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    target = Path(metadata_directory) / DIST_INFO
    target.mkdir(parents=True, exist_ok=True)
    (target / "METADATA").write_text(METADATA)
    (target / "WHEEL").write_text(WHEEL)
    return DIST_INFO


prepare_metadata_for_build_editable = prepare_metadata_for_build_wheel


def _write_wheel(wheel_directory, files):
    name = f"{NAME}-{VERSION}-{TAG}.whl"
    files = list(files) + [(f"{DIST_INFO}/METADATA", METADATA.encode()),
                           (f"{DIST_INFO}/WHEEL", WHEEL.encode())]
    record = [_record_line(n, d) for n, d in files] + [f"{DIST_INFO}/RECORD,,"]
    with zipfile.ZipFile(Path(wheel_directory) / name, "w", zipfile.ZIP_DEFLATED) as wheel:
        for entry, data in files:
            wheel.writestr(entry, data)
        wheel.writestr(f"{DIST_INFO}/RECORD", "\n".join(record) + "\n")
    return name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, _package_files())


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    # A path file that puts this source tree on sys.path.
    return _write_wheel(wheel_directory, [(f"{NAME}.pth", (str(HERE) + "\n").encode())])


def build_sdist(sdist_directory, config_settings=None):
    base = f"{NAME}-{VERSION}"
    name = f"{base}.tar.gz"
    with tarfile.open(Path(sdist_directory) / name, "w:gz") as archive:
        for entry in ["pyproject.toml", "README.md", "build_backend/kexla_build.py"]:
            archive.add(HERE / entry, arcname=f"{base}/{entry}")
        for entry, data in _package_files():
            info = tarfile.TarInfo(f"{base}/{entry}")
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        info.size = len(METADATA)
        archive.addfile(info, io.BytesIO(METADATA.encode()))
    return name
