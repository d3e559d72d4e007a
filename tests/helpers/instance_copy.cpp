// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for one running copy of the program, for the instance marker tests: it probes as
// the program entry does, then holds its own marker with a non-zero value (its process id) as
// the main window does. It prints the probe's answer, answers "value" with the marker's current
// value and "spawn" with the process id of a program it starts and leaves running, and ends when
// its input closes.
#include "ipc/IPCThrd.h"
#include "base/Exception.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <spawn.h>
#include <string>
#include <unistd.h>

extern char** environ;

int main()
{
    try {
        const int OtherInstanceRunning = ProbeOtherInstance();
        TSharedMem Marker(QString::fromLatin1(InstanceMarkerName), InstanceMarkerSize);
        const uint32_t Handle = static_cast<uint32_t>(getpid());
        std::memcpy(Marker.View(), &Handle, sizeof Handle);
        std::cout << OtherInstanceRunning << std::endl;
        std::string Line;
        while (std::getline(std::cin, Line)) {
            if (Line == "value") {
                uint32_t Value;
                std::memcpy(&Value, Marker.View(), sizeof Value);
                std::cout << Value << std::endl;
            } else if (Line == "spawn") {
                char Program[] = "sleep";
                char Seconds[] = "300";
                char* Arguments[] = {Program, Seconds, nullptr};
                pid_t Child = 0;
                if (posix_spawnp(&Child, Program, nullptr, nullptr, Arguments, environ) != 0)
                    Child = 0;
                std::cout << Child << std::endl;
            }
        }
        return 0;
    } catch (const Exception& E) {
        std::cerr << E.what() << std::endl;
        return 2;
    }
}
