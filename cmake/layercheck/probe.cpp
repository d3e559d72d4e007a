// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// One include, chosen by the build: it compiles only where the layer may see that header.
#include PROBE_HEADER
