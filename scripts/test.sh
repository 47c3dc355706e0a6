#!/usr/bin/env bash
# Configures, builds and runs every suite: the GoogleTest suites through ctest
# and the pytest suites against the freshly built extension module.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  ASan + UBSan build in build-sanitize/
# With CI=true a compiler warning fails the build.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

build_dir=build
run=normal
extra=()
if [ "${1:-}" = "--sanitize" ]; then
    build_dir=build-sanitize
    run=sanitized
    extra=(-DTESSORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DTESSORA_BUILD_BENCH=OFF)
fi

if [ "${CI:-}" = true ]; then
    extra+=(-DTESSORA_WERROR=ON)
else
    extra+=(-DTESSORA_WERROR=OFF)
fi

PY="$VENV/bin/python"
[ -x "$PY" ] || { echo "run scripts/bootstrap.sh first" >&2; exit 1; }

build() {
    cmake -S . -B "$build_dir" -G Ninja -DPython3_EXECUTABLE="$PY" "${extra[@]}" >/dev/null &&
        cmake --build "$build_dir" -j "$(nproc)"
}
timed "build ($run)" build
(cd "$build_dir" && timed "ctest ($run)" ctest --output-on-failure -j "$(nproc)")

module_dir="$ROOT/$build_dir/src/python"
pytest_env=(PYTHONPATH="$module_dir")
if [ "$build_dir" = build-sanitize ]; then
    pytest_env+=(LD_PRELOAD="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
                 ASAN_OPTIONS=detect_leaks=0)
fi
[ -d tests/python ] || exit 0
set +e
timed "pytest ($run)" env "${pytest_env[@]}" "$PY" -m pytest -q tests/python
status=$?
set -e
# 5 means no Python tests were collected, which is not a failure of the suite.
if [ $status -ne 0 ] && [ $status -ne 5 ]; then exit $status; fi
