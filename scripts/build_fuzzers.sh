#!/usr/bin/env bash
# Compiles every libFuzzer target in build-fuzz-check/, so that a target left
# behind by a change of the library fails CI. Unoptimised and without the
# sanitizers, which only running the targets needs (fuzz/README.md says how).
# Without a clang that links libFuzzer it says so and does nothing.
set -euo pipefail
source "$(dirname "$0")/common.sh"
cd "$ROOT"

libfuzzer_clang() {
    local probe c
    probe=$(mktemp -d)
    printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
        'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' >"$probe/probe.cpp"
    for c in clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14; do
        command -v "$c" >/dev/null 2>&1 || continue
        if "$c" -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" >/dev/null 2>&1; then
            rm -rf "$probe"
            echo "$c"
            return 0
        fi
    done
    rm -rf "$probe"
    return 1
}

if ! cxx=$(libfuzzer_clang); then
    echo "skipping the fuzz targets: no clang++ that links libFuzzer (-fsanitize=fuzzer) was found"
    exit 0
fi
cc=${cxx/clang++/clang}
CXX=$cxx CC=$cc cmake -S . -B build-fuzz-check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSORA_BUILD_FUZZERS=ON \
    -DTESSORA_BUILD_PYTHON=OFF -DTESSORA_BUILD_TESTS=OFF -DTESSORA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz-check -j "$(nproc)"
