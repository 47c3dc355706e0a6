#!/usr/bin/env bash
# Runs one fuzz target from build-fuzz/ with the options of the README table,
# its corpus in fuzz/corpus-<target>/ and crashes in fuzz/artifacts/, and
# prints the line of the README's run table: CPU seconds, executions and
# corpus files.
#   fuzz/run.sh content 600
set -uo pipefail
cd "$(dirname "$0")/.."
target=$1
seconds=${2:-600}
case $target in
    raw_bytes | load | prepare | pipeline) seeds=(fuzz/seeds/prepare fuzz/seeds/raw_bytes); options=(-max_len=16384 -dict=fuzz/pdf.dict) ;;
    validate) seeds=(fuzz/seeds/validate); options=(-max_len=16384 -dict=fuzz/pdf.dict) ;;
    content) seeds=(fuzz/seeds/content); options=(-max_len=4096 -dict=fuzz/pdf.dict) ;;
    xmp) seeds=(fuzz/seeds/xmp); options=(-max_len=8192 -dict=fuzz/xml.dict) ;;
    xml | xfa) seeds=(fuzz/seeds/$target); options=(-max_len=4096 -dict=fuzz/xml.dict) ;;
    cmap | tounicode) seeds=(fuzz/seeds/$target); options=(-max_len=4096 -dict=fuzz/cmap.dict) ;;
    *) seeds=(fuzz/seeds/$target); options=(-max_len=4096) ;;
esac
corpus=fuzz/corpus-$target
mkdir -p "$corpus" fuzz/artifacts
log=fuzz/artifacts/$target.log
/usr/bin/time -f "cpu %U %S" -o "$log.time" build-fuzz/fuzz/${target}_fuzzer "$corpus" "${seeds[@]}" "${options[@]}" \
    -timeout=10 -rss_limit_mb=2048 -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=fuzz/artifacts/$target- >"$log" 2>&1
status=$?
cpu=$(awk '/^cpu/ {printf "%.0f", $2 + $3}' "$log.time")
runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
echo "| \`${target}_fuzzer\` | ${cpu} s | ${runs:-?} | $(ls "$corpus" | wc -l) | exit $status |"
