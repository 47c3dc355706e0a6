#!/usr/bin/env bash
# Validates PDF files and folders and prints their reports; builds and
# installs the _tessora module into .venv on the first run. The arguments,
# output and exit statuses are those of scripts/validate.py (--help):
#   scripts/validate.sh FILE [PROFILE]
#   scripts/validate.sh [--profile PROFILE] [--json] [--recursive] PATH...
set -euo pipefail
source "$(dirname "$0")/common.sh"

# Help needs no module: answer it before any build.
for arg in "$@"; do
    [ "$arg" != -- ] || break
    if [ "$arg" = -h ] || [ "$arg" = --help ]; then set -- --help; break; fi
done
if [ $# -eq 0 ] || [ "$1" = --help ]; then
    PY="$VENV/bin/python"
    [ -x "$PY" ] || PY=$(newest_python)
    exec "$PY" "$ROOT/scripts/validate.py" "$@"
fi

# The module is built once and reused while everything the build reads is
# unchanged; a stamp beside the installed module holds the hash of those files.
# A changed source rebuilds incrementally in build-validate/.
sources_hash() {
    (cd "$ROOT" && find src data cmake CMakeLists.txt pyproject.toml -type f -print0 |
        LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum | cut -d' ' -f1)
}
stamp="$VENV/tessora-module.sha256"
hash=$(sources_hash)
if [ "$(cat "$stamp" 2>/dev/null)" != "$hash" ] || ! "$VENV/bin/python" -c 'import _tessora' 2>/dev/null; then
    rm -f "$stamp"
    # Standard output stays the reports' alone (--json readers parse it).
    "$ROOT/scripts/bootstrap.sh" >&2
    build_dir="$ROOT/build-validate"
    if [ -d "$build_dir" ]; then
        echo "rebuilding the _tessora module: its sources changed" >&2
    else
        echo "building the _tessora module, first run only, a few minutes" >&2
    fi
    mkdir -p "$build_dir"
    log="$build_dir/pip-install.log"
    if ! "$VENV/bin/python" -m pip install --disable-pip-version-check --no-build-isolation \
            -C build-dir="$build_dir" "$ROOT" >"$log" 2>&1; then
        echo "error: building the _tessora module failed; pip's whole output is in $log, its last lines:" >&2
        tail -n 30 "$log" >&2
        exit 1
    fi
    echo "$hash" >"$stamp"
fi
exec "$VENV/bin/python" "$ROOT/scripts/validate.py" "$@"
