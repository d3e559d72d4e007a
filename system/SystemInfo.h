// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Starts the desktop's system information tool, detached from this program and without a
// shell; false when no such tool is installed or it could not be started.
bool StartSystemInfoTool();
