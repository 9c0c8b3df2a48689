#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

// The identity of the serial control as its hosts know it: registration ids,
// dispatch ids, the enumerations of its type library and the help texts of
// its members. Late-bound callers and property-browsing tools read it here.
namespace Varro6TypeInfo {

inline constexpr const char* TypeLibraryName = "Varro6Ctl";
inline constexpr const char* TypeLibraryId = "{4B7E93AD-61C2-4F0D-A83B-2E9C5D71F046}";
inline constexpr const char* ClassId = "{4B7E93AF-61C2-4F0D-A83B-2E9C5D71F046}";
inline constexpr const char* InterfaceId = "{4B7E93AE-61C2-4F0D-A83B-2E9C5D71F046}";
inline constexpr const char* EventInterfaceId = "{4B7E93B6-61C2-4F0D-A83B-2E9C5D71F046}";
inline constexpr const char* ProgId = "Varro6Ctl.Varro6";
inline constexpr const char* InterfaceName = "_Varro6";
inline constexpr const char* EventInterfaceName = "__Varro6";

// Dispatch ids of _Varro6 and of the event interface __Varro6.
enum Dispid : std::int32_t
{
    DISPID_SendSpoolSize = 0x68030000,
    DISPID_TxTimeOut = 0x68030001,
    DISPID_CommError = 0x68030002,
    DISPID_ReceiveSpoolSize = 0x68030003,
    DISPID_ReceiveReqSize = 0x68030004,
    DISPID_RTSEnable = 0x68030005,
    DISPID_HandShaking = 0x68030006,
    DISPID_ParityBit = 0x68030007,
    DISPID_StopBitLen = 0x68030008,
    DISPID_DataLen = 0x68030009,
    DISPID_BaudRate = 0x6803000A,
    DISPID_PortNumber = 0x6803000B,
    DISPID_ReceiveSpoolClear = 0x6003000C,
    DISPID_SendSpoolClear = 0x6003000D,
    DISPID_ReceiveGetByte = 0x6003000E,
    DISPID_SendPutByte = 0x6003000F,
    DISPID_SendStart = 0x60030010,
    DISPID_PortOpen = 0x60030016,
    DISPID_PortClose = 0x60030017,
    DISPID_OnComm = 1,
};

enum PortNumList : std::int32_t
{
    Port1 = 1,
    Port2,
    Port3,
    Port4,
    Port5,
    Port6,
    Port7,
    Port8
};
enum BaudList : std::int32_t
{
    Baud_150bps = 150,
    Baud_300bps = 300,
    Baud_600bps = 600,
    Baud_1200bps = 1200,
    Baud_1800bps = 1800,
    Baud_2400bps = 2400,
    Baud_4800bps = 4800,
    Baud_7200bps = 7200,
    Baud_9600bps = 9600,
    Baud_14400bps = 14400,
    Baud_19200bps = 19200,
    Baud_38400bps = 38400,
    Baud_56Kbps = 57344,
};
enum DatalenList : std::int32_t
{
    Data7bit = 7,
    Data8bit = 8
};
enum StopBitList : std::int32_t
{
    Onebit = 0,
    Onefivebit = 1,
    Twobit = 2
};
enum ParityBitList : std::int32_t
{
    NO_parity = 0,
    ODD_parity = 1,
    EVEN_parity = 2
};
enum class HandShakingList : std::int32_t
{
    None = 0,
    Auto = 1,
    RTS = 2
};

enum class MemberKind
{
    Property,
    ReadOnlyProperty,
    Method,
    Event
};

struct Member
{
    std::int32_t dispid;
    const char* name;
    MemberKind kind;
    QString helpString;
};

// Every member of _Varro6 and __Varro6, in the order of the type library.
std::span<const Member> members();
std::optional<Member> memberById(std::int32_t dispid);
std::optional<Member> memberByName(const QString& name);

// The settable speeds, in the order of the baud list.
std::span<const std::int32_t> baudRates();

} // namespace Varro6TypeInfo
