// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The instance marker: a small block of memory that every running copy of the program maps under
// one name. A copy that finds a value other than 0 in it at start-up knows another copy runs.
//
// The block is a file in a folder that only the user can enter (the runtime folder when it is the
// user's own, else one of the user's making), mapped shared. Nothing another user (or root) put
// in the way is opened or stops the start: such a folder or file is passed over for the next. Each holder keeps a shared
// lock on it; a copy that can lock it exclusively holds it alone, so whatever the file still
// holds is left over from copies that have ended (however they ended) and is cleared.
#include <QString>
#include <cstdint>

inline constexpr char InstanceMarkerName[] = "CLIENT_DIRECTORY";
inline constexpr int32_t InstanceMarkerSize = 4;

// Owns one system handle (here a file descriptor) and closes it when destroyed.
class THandledObject {
public:
    THandledObject() = default;
    THandledObject(const THandledObject&) = delete;
    THandledObject& operator=(const THandledObject&) = delete;
    virtual ~THandledObject();

    // -1 when there is none (0 is a valid descriptor).
    int Handle() const { return FHandle; }

protected:
    int FHandle = -1;
};

// One named block of shared memory, made (all zeros) or opened, and mapped for reading and
// writing. A failure raises Exception "Error creating shared memory <Name> (<errno>)", followed
// by a line in Polish with the reason and what to do.
class TSharedMem : public THandledObject {
public:
    TSharedMem(const QString& Name, int32_t Size);
    ~TSharedMem() override;

    void* View() const { return FView; }

private:
    void* FView = nullptr;
    int32_t FSize = 0;
};

// 1 when another copy holds the marker with a value other than 0, else 0: the value the program
// entry keeps in OtherInstanceRunning.
int ProbeOtherInstance();
