#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Varkolen developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the build needs, only when one is missing.
set -euo pipefail
packages=(cmake g++ make qt6-base-dev qt6-translations-l10n libgl-dev libgtest-dev libgmock-dev)
# The plot's axes and interaction; Qt Charts' CMake package asks for Qt OpenGL's.
packages+=(qt6-charts-dev libqt6opengl6-dev)
# The screen's font.
packages+=(fonts-liberation2)
# The whole-program tests on a real X server, the install tree, the Debian package (built with
# debhelper, checked by lintian and devscripts' hardening-check) and the licence of every file.
packages+=(xvfb xdotool xauth x11-xkb-utils libx11-dev dpkg-dev file desktop-file-utils appstream lintian)
packages+=(git debhelper devscripts reuse)
# A real peer at the far end of a pty: socat makes a pty behind a link, as emulators do.
packages+=(socat)
# A screen reader's view of the whole program: the accessibility bus on a session bus of the
# test's own, read with pyatspi.
packages+=(at-spi2-core python3-pyatspi dbus-daemon dbus-bin)
# Ports on other machines: the telnet layer under RFC 2217 (through pkg-config), and ser2net, the
# RFC 2217 server the tests run in front of a pty.
packages+=(pkg-config libtelnet-dev ser2net)
# The network port's failure table runs in a network namespace of its own, lo brought up by ip.
packages+=(iproute2)
# XMODEM and YMODEM peers for the file transfers' tests.
packages+=(lrzsz)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
