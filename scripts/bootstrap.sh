#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test tessora:
# the compiler, CMake, the C libraries, GoogleTest, the fonts that the font
# reader tests read when present, and a virtual environment
# with scikit-build-core and pytest for the newest CPython on the machine.
set -euo pipefail
source "$(dirname "$0")/common.sh"

packages=(build-essential cmake ninja-build zlib1g-dev libdeflate-dev libexpat1-dev libssl-dev libgtest-dev qpdf
          fonts-dejavu-core fonts-liberation fonts-urw-base35)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

PY=$(newest_python)
if [ ! -x "$VENV/bin/python" ]; then
    "$PY" -m venv "$VENV"
fi
"$VENV/bin/python" -m pip install -q --disable-pip-version-check scikit-build-core pytest ninja cmake
