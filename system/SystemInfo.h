#pragma once

// Starts the desktop's system information tool, detached from this program and without a
// shell; false when no such tool is installed or it could not be started.
bool StartSystemInfoTool();
