#!/usr/bin/env bash
# Validates one PDF and prints the report; the exit status is the report's
# exit code (0 compliant, 2 not compliant, 1 operational failure).
#   scripts/validate.sh FILE [PROFILE]     PROFILE: PDF_A_1B, PDF_A_2U, PDF_UA_1, ...
# Without a profile, the document's own XMP identification chooses it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
[ $# -ge 1 ] || { echo "usage: scripts/validate.sh FILE [PROFILE]" >&2; exit 64; }
"$ROOT/scripts/bootstrap.sh"
"$VENV/bin/python" -m pip install -q --disable-pip-version-check "$ROOT" >/dev/null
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
