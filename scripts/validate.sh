#!/usr/bin/env bash
# Validates one PDF and prints the report; the exit status is the report's
# exit code (0 compliant, 2 not compliant, 1 operational failure).
#   scripts/validate.sh FILE [PROFILE]     PROFILE: PDF_A_1B, PDF_A_2U, PDF_UA_1, ...
# Without a profile, the document's own XMP identification chooses it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
[ $# -ge 1 ] || { echo "usage: scripts/validate.sh FILE [PROFILE]" >&2; exit 64; }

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
    "$ROOT/scripts/bootstrap.sh"
    "$VENV/bin/python" -m pip install -q --disable-pip-version-check --no-build-isolation \
        -C build-dir="$ROOT/build-validate" "$ROOT" >/dev/null
    echo "$hash" >"$stamp"
fi
exec "$VENV/bin/python" - "$@" <<'PY'
import sys
import _tessora

path = sys.argv[1]
profile = getattr(_tessora.ValidationProfile, sys.argv[2].upper()) if len(sys.argv) > 2 else None
try:
    report = _tessora.validate_pdf(path, profile)
except _tessora.ValidationError as error:
    print(f"error: {error}", file=sys.stderr)
    sys.exit(1)
print(report)
sys.exit(report.exit_code())
PY
