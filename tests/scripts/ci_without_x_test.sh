#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Where no X server can be run, the whole-program tests skip and say why; in CI they fail, so a CI
# run that could not start Xvfb is never green. A PATH without Xvfb stands for such a machine.
# Usage: ci_without_x_test.sh PROGRAM_X11_TEST
set -uo pipefail
. "$(dirname "$0")/cannot_run.sh"
program=$1
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
reason='Xvfb is not installed'

# Outside CI: every test skips with the reason, and the run passes.
output=$(env -u CI PATH="$empty" "$program" 2>&1)
code=$?
echo "$output" | grep -E 'SKIPPED|PASSED|FAILED|not installed' | head -n 20
[ "$code" -eq 0 ] || fail "outside CI the run ended with $code"
grep -q "$reason" <<<"$output" || fail "outside CI no test says '$reason'"
grep -qE '^\[  PASSED  \] 0 tests' <<<"$output" || fail "outside CI a test ran"
grep -qE '^\[  FAILED  \]' <<<"$output" && fail "outside CI a test failed"

# In CI: every test fails with the reason, none skips, and the run fails.
output=$(CI=1 PATH="$empty" "$program" 2>&1)
code=$?
echo "$output" | grep -E 'SKIPPED|PASSED|FAILED|not installed' | head -n 20
[ "$code" -ne 0 ] || fail "in CI the run passed"
grep -q "cannot run in CI: $reason" <<<"$output" || fail "in CI no test says '$reason'"
grep -qE '^\[  (SKIPPED|PASSED) \] [1-9]' <<<"$output" && fail "in CI a test skipped or passed"
grep -qE '^\[  FAILED  \] [1-9][0-9]* tests?, listed below' <<<"$output" || fail "in CI no test failed"
echo "without Xvfb the X tests skip outside CI and fail in CI"
