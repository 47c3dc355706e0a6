# Shared by the scripts: the project root and the Python the build uses.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
VENV="$ROOT/.venv"

# The newest CPython from 3.11 to 3.14 on this machine.
newest_python() {
    local best="" best_minor=0 c minor
    for c in python3.14 python3.13 python3.12 python3.11 python3 \
             /root/.pyenv/versions/3.1[1-4]*/bin/python3 /usr/local/bin/python3.1[1-4] /usr/bin/python3.1[1-4]; do
        minor=$("$c" -c 'import sys; v=sys.version_info; print(v.minor if v.major==3 and 11<=v.minor<=14 else 0)' 2>/dev/null) || continue
        if [ -n "$minor" ] && [ "$minor" -gt "$best_minor" ]; then best="$c"; best_minor=$minor; fi
    done
    [ -n "$best" ] || { echo "no CPython 3.11 to 3.14 found" >&2; return 1; }
    command -v "$best" 2>/dev/null || echo "$best"
}

# Runs a command, then prints how long it took as "time <stage>: <n> s", so
# that a slow stage shows in the CI log; answers the command's status.
timed() {
    local stage=$1 start=$SECONDS status=0
    shift
    "$@" || status=$?
    echo "time $stage: $((SECONDS - start)) s"
    return $status
}
