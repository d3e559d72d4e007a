// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Synchronisation objects of the serial driver. An event is an eventfd: signalled while its
// counter is non-zero, so it can be waited on with poll() beside a device.
#include <cstdint>
#include <mutex>

enum TWaitOutcome : uint8_t { woSignaled = 0, woTimeout = 1, woAbandoned = 2, woError = 3 };

class THandleObject {
public:
    THandleObject() = default;
    THandleObject(const THandleObject&) = delete;
    THandleObject& operator=(const THandleObject&) = delete;
    virtual ~THandleObject();

    int Handle() const { return FHandle; }
    uint32_t LastError() const { return FLastError; }

protected:
    int FHandle = -1;
    uint32_t FLastError = 0;
};

class TEvent : public THandleObject {
public:
    static constexpr uint32_t Infinite = 0xFFFFFFFF;

    // Timeout in milliseconds; Infinite waits without limit.
    TWaitOutcome WaitSignal(uint32_t Timeout);
    void SetEvent();
    void ResetEvent();
};

// Unnamed, manual-reset, starts unsignalled.
class TSimpleEvent : public TEvent {
public:
    TSimpleEvent();
};

class TCriticalSection {
public:
    void Enter() { FSection.lock(); }
    void Leave() { FSection.unlock(); }

private:
    std::mutex FSection;
};
