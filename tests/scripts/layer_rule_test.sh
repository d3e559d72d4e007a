#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the probes of cmake/layercheck: each that reaches up a layer must fail to compile, and
# the control that reaches down must compile. A probe fails only where its header is not found.
set -uo pipefail
build=$1
status=0
probe() {
  local name=$1 expect=$2
  if cmake --build "$build" --target "varkolen_probe_$name" >"$build/probe_$name.log" 2>&1; then
    got=compiles
  elif grep -q "No such file or directory" "$build/probe_$name.log"; then
    got=fails
  else
    got="fails for another reason"
  fi
  if [ "$got" != "$expect" ]; then
    echo "varkolen_probe_$name $got, expected: $expect (see $build/probe_$name.log)"
    status=1
  fi
}
for name in serial_console serial_ui serial_widgets storage_ui screen_console macros_console \
    dialogs_macros session_widgets session_screen plot_model_serial plot_model_widgets \
    plot_console; do
  probe "$name" fails
done
probe serial_base compiles
exit $status
