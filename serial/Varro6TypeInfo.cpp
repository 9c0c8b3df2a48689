/*
 * Holds the serial control's type information as lookup tables: one table of its twenty members
 * (dispatch id, name, kind and help text) and one of the settable baud rates. memberById and
 * memberByName scan the member table and hand back a copy of the first match, or nothing. Both
 * tables are function-local statics built on first call, so the spans the functions return stay
 * valid for the rest of the run.
 */
#include "serial/Varro6TypeInfo.h"

#include <algorithm>
#include <array>

namespace Varro6TypeInfo {

std::span<const Member> members()
{
    // Entries follow the type library's order, not the numeric order of the dispatch ids, so the
    // lookups scan rather than index. The event OnComm carries an empty help text.
    static const std::array<Member, 20> table{{
        {DISPID_PortNumber, "PortNumber", MemberKind::Property,
         QStringLiteral("ﾎﾟｰﾄ番号の指定です。(Long型) (1･･･8)が設定可能です。")},
        {DISPID_BaudRate, "BaudRate", MemberKind::Property,
         QStringLiteral("ﾎﾞｰﾚｰﾄの指定です。(long型) (150･･･56K)が設定可能です。")},
        {DISPID_DataLen, "DataLen", MemberKind::Property,
         QStringLiteral("ｷｬﾗｸﾀﾃﾞｰﾀ長の指定です。(Long型) (7,8)が設定可能です。")},
        {DISPID_StopBitLen, "StopBitLen", MemberKind::Property,
         QStringLiteral(
             "ｽﾄｯﾌﾟﾋﾞｯﾄ長の指定です。(Long型) (0:1bit, 1:1.5bit, 2:2bit)が設定可能です。")},
        {DISPID_ParityBit, "ParityBit", MemberKind::Property,
         QStringLiteral("ﾊﾟﾘﾃｨｰﾋﾞｯﾄの指定です。(Long型) (0:No, 1:Odd, 2:Even)が設定可能です。")},
        {DISPID_HandShaking, "HandShaking", MemberKind::Property,
         QStringLiteral(
             "CTS/RTSﾌﾛｰ制御の指定です。(Long型) (0:無し, 1:自動, 2:RTS手動)が設定可能です。")},
        {DISPID_RTSEnable, "RTSEnable", MemberKind::Property,
         QStringLiteral("RTSﾗｲﾝの状態(ON/OFF)指定です。(Long型) (1:ON, 0:OFF)が設定可能です。")},
        {DISPID_ReceiveReqSize, "ReceiveReqSize", MemberKind::Property,
         QStringLiteral("受信要求ｻｲｽﾞの指定です。(long型) (1 ･･ 4096)が設定可能です。")},
        {DISPID_ReceiveSpoolSize, "ReceiveSpoolSize", MemberKind::ReadOnlyProperty,
         QStringLiteral("現在受信してｽﾌﾟｰﾙﾊﾞｯﾌｧに入っているﾊﾞｲﾄ数を示します。(long型)")},
        {DISPID_CommError, "CommError", MemberKind::Property,
         QStringLiteral("通信時のｴﾗｰ情報です。(long型) (正常時は 0 です。)")},
        {DISPID_TxTimeOut, "TxTimeOut", MemberKind::Property,
         QStringLiteral(
             "送信ﾀｲﾑｱｳﾄﾀｲﾏです。(long型) (単位は ﾐﾘ秒で、1 ･･ 10000 が設定可能です。)")},
        {DISPID_SendSpoolSize, "SendSpoolSize", MemberKind::ReadOnlyProperty,
         QStringLiteral("送信せずにｽﾌﾟｰﾙﾊﾞｯﾌｧに残っているﾊﾞｲﾄ数です。(long型)")},
        {DISPID_ReceiveSpoolClear, "ReceiveSpoolClear", MemberKind::Method,
         QStringLiteral("受信ｽﾌﾟｰﾙﾊﾞｯﾌｧをｸﾘｱします。 戻り値は Long型で異常時 0です。")},
        {DISPID_SendSpoolClear, "SendSpoolClear", MemberKind::Method,
         QStringLiteral("送信ｽﾌﾟｰﾙﾊﾞｯﾌｧをｸﾘｱします。戻り値は Long型で異常時 0です。")},
        {DISPID_ReceiveGetByte, "ReceiveGetByte", MemberKind::Method,
         QStringLiteral("受信ﾃﾞｰﾀをﾘｰﾄﾞします。引数は、(ﾃﾞｰﾀﾎﾟｲﾝﾀ(Byte型)､ "
                        "ﾃﾞｰﾀ数(Long型))を指定します。戻り値は Long型で異常時 0です。")},
        {DISPID_SendPutByte, "SendPutByte", MemberKind::Method,
         QStringLiteral("送信ﾃﾞｰﾀをﾗｲﾄします。引数は、(ﾃﾞｰﾀﾎﾟｲﾝﾀ(Byte型)､ "
                        "ﾃﾞｰﾀ数(Long型))を指定します。戻り値は Long型で異常時 0です。")},
        {DISPID_SendStart, "SendStart", MemberKind::Method,
         QStringLiteral("送信ｽﾌﾟｰﾙﾊﾞｯﾌｧのﾃﾞｰﾀを送信します。戻り値は Long型で異常時 0です。")},
        {DISPID_PortOpen, "PortOpen", MemberKind::Method,
         QStringLiteral("ﾎﾟｰﾄｵｰﾌﾟﾝ処理 (戻り値は Long型で異常時 0です。)")},
        {DISPID_PortClose, "PortClose", MemberKind::Method,
         QStringLiteral("ﾎﾟｰﾄｸﾛｰｽﾞ処理 (戻り値は Long型で異常時 0です。)")},
        {DISPID_OnComm, "OnComm", MemberKind::Event, QString()},
    }};
    return table;
}

std::optional<Member> memberById(std::int32_t dispid)
{
    const auto all = members();
    // A linear pass over twenty entries. An id not in the table, such as 0, gives nullopt rather
    // than a default member.
    const auto it = std::find_if(all.begin(), all.end(),
                                 [dispid](const Member& m) { return m.dispid == dispid; });
    if (it == all.end())
        return std::nullopt;
    return *it;
}

std::optional<Member> memberByName(const QString& name)
{
    // Automation names are matched without regard to case.
    const auto all = members();
    const auto it = std::find_if(all.begin(), all.end(), [&name](const Member& m) {
        // The table's names are plain char strings, so they are wrapped as Latin-1 for the
        // comparison. With this rule, "portopen" and "PORTOPEN" both find PortOpen. An empty name
        // finds nothing, because no entry has an empty name.
        return name.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0;
    });
    if (it == all.end())
        return std::nullopt;
    return *it;
}

std::span<const std::int32_t> baudRates()
{
    // Thirteen speeds in ascending order, listed by their BaudList names, so this list and the
    // enumeration cannot drift apart. The static array keeps the returned span valid.
    static constexpr std::array<std::int32_t, 13> rates{
        Baud_150bps,   Baud_300bps,   Baud_600bps,  Baud_1200bps, Baud_1800bps,
        Baud_2400bps,  Baud_4800bps,  Baud_7200bps, Baud_9600bps, Baud_14400bps,
        Baud_19200bps, Baud_38400bps, Baud_56Kbps};
    return rates;
}

} // namespace Varro6TypeInfo
