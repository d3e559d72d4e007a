# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the test scripts. A test that cannot run here for want of a tool skips (exit 77) and
# says why; in CI (CI set, as every CI service and .ci/run set it) it fails instead.
cannot_run() {
  if [ -n "${CI:-}" ]; then
    echo "FAIL: cannot run in CI: $*"
    exit 1
  fi
  echo "SKIP: $*"
  exit 77
}
need() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || cannot_run "$tool is not installed (tools/install-deps.sh installs it)"
  done
}
fail() { echo "FAIL: $*"; exit 1; }
