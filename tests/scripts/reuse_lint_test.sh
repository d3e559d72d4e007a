#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Every file of the checkout states its licence and copyright, in a header or in .reuse/dep5.
# Usage: reuse_lint_test.sh SOURCE_DIR
set -euo pipefail
. "$(dirname "$0")/cannot_run.sh"
need reuse
reuse --root "$1" lint || fail "reuse lint"
