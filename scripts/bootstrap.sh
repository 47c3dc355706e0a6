#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test tessora:
# the compilers (clang with libFuzzer for the fuzz targets), CMake, the C
# libraries, GoogleTest, the fonts that the font reader tests read when
# present, and a virtual environment
# with scikit-build-core and pytest for the newest CPython on the machine.
# Says what it installs; prints nothing when everything is present.
set -euo pipefail
source "$(dirname "$0")/common.sh"

packages=(build-essential clang libclang-rt-dev cmake ninja-build zlib1g-dev libdeflate-dev libexpat1-dev libssl-dev libgtest-dev qpdf
          fonts-dejavu-core fonts-liberation fonts-urw-base35)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing Debian packages with apt-get: ${missing[*]}"
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

PY=$(newest_python)
if [ ! -x "$VENV/bin/python" ]; then
    echo "creating the virtual environment $VENV with $PY"
    "$PY" -m venv "$VENV"
fi
python_packages=(scikit-build-core pytest ninja cmake)
missing=$("$VENV/bin/python" - "${python_packages[@]}" <<'PY'
import importlib.metadata
import sys

for name in sys.argv[1:]:
    try:
        importlib.metadata.distribution(name)
    except importlib.metadata.PackageNotFoundError:
        print(name)
PY
)
if [ -n "$missing" ]; then
    echo "installing Python packages into $VENV with pip:" $missing
    # shellcheck disable=SC2086 # one package name a line
    "$VENV/bin/python" -m pip install -q --disable-pip-version-check $missing
fi
