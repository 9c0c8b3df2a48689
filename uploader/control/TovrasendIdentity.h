#pragma once

// The control's identity as registered on its first platform, kept so that
// hosts that stored these values keep recognising the control, and the
// dispatch identifiers that the late-binding facade answers to.
namespace TovrasendIdentity {

inline constexpr char Clsid[] = "{3F19B2A7-0C64-4D58-9C17-5D3E81F2A0B4}";
inline constexpr char ClassDescription[] = "Tovrasend Class";
inline constexpr char ProgId[] = "Tovrasend.1";
inline constexpr char VersionIndependentProgId[] = "Tovrasend";
inline constexpr char TypeLibraryName[] = "TOVRALib";
inline constexpr char Libid[] = "{6A4D20C1-7E35-4B8A-9C17-5D3E81F2A0B4}";
inline constexpr char TypeLibraryHelp[] = "Tovra ActiveX Control";
inline constexpr char InterfaceIid[] = "{6A4D20CD-7E35-4B8A-9C17-5D3E81F2A0B4}";
inline constexpr char EventInterfaceIid[] = "{6A4D20CE-7E35-4B8A-9C17-5D3E81F2A0B4}";
inline constexpr char Version[] = "Version 1,0,101,24";
inline constexpr char ProductName[] = "Tovrasend ActiveX Control";

} // namespace TovrasendIdentity

// Members of the ITovrasend interface by dispatch identifier.
enum class TovrasendDispId : int
{
    FilePath = 1,
    URL = 2,
    Para1 = 3,
    MaxSize = 4,
    Proxy = 5,
    ProxyAuth = 6,
    Auth = 7,
    Para2 = 8,
    Para3 = 9,
    Lock = 10,
    Hide = 11,
    Start = 12,
    Count = 13,
    Size = 14,
    Cancel = 15,
    Clear = 16,
    Passive = 17,
    AscExt = 18,
    TransParent = 19,
    TextColor = 20,
    BackColor = 21,
    BarColor = 22,
    Result = 23,
    HTMLResult = 24,
    Debug = 25,
    DebugClear = 26,
    ProxyFtp = 27,
    BarHeight = 28,
    BarWidth = 29,
    AutoStart = 30,
    Charset = 31,
};

// Events of _ITovrasendEvents by dispatch identifier.
enum class TovrasendEventId : int
{
    OnComplete = 1,
    OnLog = 2,
    OnStart = 3,
    OnCancel = 4,
    OnClear = 5,
    OnProgress = 6,
};
