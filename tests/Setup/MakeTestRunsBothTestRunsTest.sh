#!/usr/bin/env bash
# `make test` runs every test, then the bridge's tests in their optimised
# build: a failure in the first run must not keep the second from running,
# and either failing fails `make test`, at the end. Checked with a stand-in
# ctest that records where it ran and fails as told; the builds before it are
# taken as done (make -o).
set -euo pipefail
root=${1:?usage: MakeTestRunsBothTestRunsTest.sh <source folder>}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build/test" "$work/build/bridge-asan"
cat >"$work/bin/ctest" <<'STANDIN'
#!/usr/bin/env bash
echo "$(basename "$PWD")" >>"$CTEST_LOG"
[[ " ${FAILING_RUNS:-} " != *" $(basename "$PWD") "* ]]
STANDIN
chmod +x "$work/bin/ctest"

failures=0
# Runs `make test` with the runs named in $1 failing; checks its status ($2)
# and that both runs ran, in order.
check() {
  local failing=$1 expected=$2 status=0
  : >"$work/log"
  PATH="$work/bin:$PATH" CTEST_LOG="$work/log" FAILING_RUNS="$failing" \
    make -s -C "$root" -o build-test -o build-bridge-asan BUILD_DIR="$work/build" test >/dev/null 2>&1 || status=$?
  local ran
  ran=$(tr '\n' ' ' <"$work/log")
  if [[ "$ran" != "test bridge-asan " ]]; then
    echo "FAIL: with '$failing' failing, the runs were: '$ran'" >&2
    failures=$((failures + 1))
  fi
  if [[ ($expected == pass && $status -ne 0) || ($expected == fail && $status -eq 0) ]]; then
    echo "FAIL: with '$failing' failing, make test ended with status $status" >&2
    failures=$((failures + 1))
  fi
}

check "" pass
check "test" fail
check "bridge-asan" fail
check "test bridge-asan" fail

[[ $failures -eq 0 ]] || exit 1
echo "make test runs both test runs and fails when either fails"
