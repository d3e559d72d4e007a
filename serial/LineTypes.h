// SPDX-FileCopyrightText: The Varkolen developers
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The line's types and tables, shared by the component, its event thread and the control-block
// rules: enumerations, their value tables, sets of them, the event masks and the control block.
#include <cstdint>
#include <initializer_list>

enum TBaudrate : uint8_t {
    br50, br100, br110, br150, br200, br300, br600, br1200, br2400, br4800,
    br9600, br14400, br19200, br38400, br56000, br57600, br115200, br128000, br256000
};
enum TParity : uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum TStopbits : uint8_t { sb10, sb15, sb20 };
enum TDatabits : uint8_t { da4, da5, da6, da7, da8 };
enum TFlowControl : uint8_t { fcNone, fcCTS, fcDTR, fcSoftware, fcDefault };
// Where DTR or RTS stands once the port is open: as the flow control's rule sets it, or raised or
// lowered whatever the rule, where the flow control does not drive that line.
enum TLineAtOpen : uint8_t { loFlow, loRaised, loLowered };
enum TCommOption : uint8_t { coParityCheck, coDsrSensitivity, coIgnoreXOff, coErrorChar, coNullStrip };
enum TCommEventType : uint8_t {
    evBreak, evCts, evDsr, evError, evRing, evRlsd, evRxChar, evRxFlag, evTxEmpty
};

constexpr int BaudRateCount = 19;
constexpr int DataBitsCount = 5;
constexpr int ParityCount = 5;
constexpr int StopBitsCount = 3;
constexpr int FlowControlCount = 5;
constexpr int LineAtOpenCount = 3;
constexpr int CommOptionCount = 5;
constexpr int CommEventTypeCount = 9;

extern const uint32_t BaudRateValues[BaudRateCount];
extern const uint8_t DataBitValues[DataBitsCount];
extern const uint8_t ParityCodes[ParityCount];
extern const uint8_t StopBitCodes[StopBitsCount];
extern const uint32_t OptionMasks[CommOptionCount];
// The port's event-mask bit of each TCommEventType; the event thread's bits are these.
inline constexpr uint32_t EventMasks[CommEventTypeCount] = {0x0040, 0x0008, 0x0010, 0x0080, 0x0100,
                                                            0x0020, 0x0001, 0x0002, 0x0004};
// Shown in the status bar and stored in the settings file.
extern const char* const ParityLetters[ParityCount];   // "n", "o", "e", "m", "s"
extern const char* const StopBitTexts[StopBitsCount];  // "1", "1,5", "2"

// A set of an enumeration, bit n standing for the member of ordinal n.
template <typename E, typename Bits>
class TSet {
public:
    constexpr TSet() = default;
    constexpr TSet(std::initializer_list<E> Members)
    {
        for (E M : Members)
            FBits = static_cast<Bits>(FBits | Bit(M));
    }
    static constexpr TSet FromBits(Bits Value)
    {
        TSet S;
        S.FBits = Value;
        return S;
    }
    constexpr Bits ToBits() const { return FBits; }
    constexpr bool Contains(E M) const { return (FBits & Bit(M)) != 0; }
    constexpr bool Empty() const { return FBits == 0; }
    void Include(E M) { FBits = static_cast<Bits>(FBits | Bit(M)); }
    void Exclude(E M) { FBits = static_cast<Bits>(FBits & ~Bit(M)); }
    constexpr bool operator==(const TSet& Other) const { return FBits == Other.FBits; }
    constexpr bool operator!=(const TSet& Other) const { return FBits != Other.FBits; }

private:
    static constexpr Bits Bit(E M) { return static_cast<Bits>(Bits(1) << static_cast<int>(M)); }
    Bits FBits = 0;
};

using TCommEventTypes = TSet<TCommEventType, uint16_t>;
using TCommOptions = TSet<TCommOption, uint8_t>;

// The device control block: the line settings as one record, with the flag word's bits below.
struct TControlBlock {
    uint32_t BaudRate = 0;
    uint32_t Flags = 0;
    uint16_t XonLim = 0;
    uint16_t XoffLim = 0;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
    uint8_t XonChar = 0;
    uint8_t XoffChar = 0;
    uint8_t ErrorChar = 0;
    uint8_t EofChar = 0;
    uint8_t EvtChar = 0;
};

namespace DcbFlag {
constexpr uint32_t Binary = 0x0001;
constexpr uint32_t Parity = 0x0002;
constexpr uint32_t OutxCtsFlow = 0x0004;
constexpr uint32_t OutxDsrFlow = 0x0008;
constexpr uint32_t DtrControlMask = 0x0030;
constexpr uint32_t DtrControlEnable = 0x0010;
constexpr uint32_t DtrControlHandshake = 0x0020;
constexpr uint32_t DsrSensitivity = 0x0040;
constexpr uint32_t TXContinueOnXoff = 0x0080;
constexpr uint32_t OutX = 0x0100;
constexpr uint32_t InX = 0x0200;
constexpr uint32_t ErrorChar = 0x0400;
constexpr uint32_t Null = 0x0800;
constexpr uint32_t RtsControlMask = 0x3000;
constexpr uint32_t RtsControlEnable = 0x1000;
constexpr uint32_t RtsControlHandshake = 0x2000;
} // namespace DcbFlag
