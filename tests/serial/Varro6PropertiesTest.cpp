/*
 * Tests the Varro6 control through both its typed accessors and its dispatch-style invoke entry. A
 * table of puts through invoke checks that each value reads back clamped or kept, and that the put
 * fires exactly one propertyChanged carrying the member's dispid. Separate tests cover a fresh
 * control's defaults and closed port, the ordered property bag, which loads values as given,
 * SendPutByte's refusal of data that does not fit, and invoke's checks of member, kind and
 * arguments. Lookups in the type info and in the serial port map are also covered.
 */
#include "serial/SerialPortMap.h"
#include "serial/Varro6.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Varro6TypeInfo;

namespace {

// One row of the parameterised clamp test: the member's dispid, the value put, and the value a get
// must return afterwards; name becomes the test's suffix.
struct ClampCase
{
    const char* name;
    std::int32_t dispid;
    std::int32_t put;
    std::int32_t expected;
};

// Out-of-range puts read back a bound or a fixed value: PortNumber 0 gives 1 and 12 gives 8,
// BaudRate 57600 and 115200 both give 9600 while 57344 and 7200 are kept, RTSEnable turns any
// nonzero value including -1 into 1, and CommError takes any value unchanged.
const ClampCase clampCases[] = {
    {"PortNumber0", DISPID_PortNumber, 0, 1},
    {"PortNumber12", DISPID_PortNumber, 12, 8},
    {"PortNumber5", DISPID_PortNumber, 5, 5},
    {"Baud57600", DISPID_BaudRate, 57600, 9600},
    {"Baud57344", DISPID_BaudRate, 57344, 57344},
    {"Baud7200", DISPID_BaudRate, 7200, 7200},
    {"Baud115200", DISPID_BaudRate, 115200, 9600},
    {"DataLen5", DISPID_DataLen, 5, 7},
    {"DataLen9", DISPID_DataLen, 9, 8},
    {"StopBit3", DISPID_StopBitLen, 3, 2},
    {"StopBit1", DISPID_StopBitLen, 1, 1},
    {"Parity3", DISPID_ParityBit, 3, 0},
    {"Parity2", DISPID_ParityBit, 2, 2},
    {"HandShaking3", DISPID_HandShaking, 3, 1},
    {"HandShaking0", DISPID_HandShaking, 0, 0},
    {"RTSEnable5", DISPID_RTSEnable, 5, 1},
    {"RTSEnableTrue", DISPID_RTSEnable, -1, 1},
    {"RTSEnable0", DISPID_RTSEnable, 0, 0},
    {"ReqSize10000", DISPID_ReceiveReqSize, 10000, 5119},
    {"ReqSize0", DISPID_ReceiveReqSize, 0, 1},
    {"TxTimeOut0", DISPID_TxTimeOut, 0, 1},
    {"TxTimeOut20000", DISPID_TxTimeOut, 20000, 10000},
    {"CommErrorAny", DISPID_CommError, -12345, -12345},
};

// Google Test calls this overload to print a parameter, so a failing case shows its name rather
// than the struct's raw bytes.
void PrintTo(const ClampCase& c, std::ostream* os)
{
    *os << c.name;
}

class Varro6Clamp : public ::testing::TestWithParam<ClampCase>
{};

} // namespace

// The put must report Ok even when the value is clamped. The spy is attached before the put, so
// the count covers both calls and the get must emit nothing.
TEST_P(Varro6Clamp, PutThroughDispatchReadsBackClamped)
{
    const ClampCase& c = GetParam();
    Varro6 control;
    QSignalSpy changed(&control, &Varro6::propertyChanged);
    QVariantList args{c.put};
    ASSERT_EQ(control.invoke(c.dispid, Varro6::InvokeKind::PropertyPut, args).status,
              Varro6::InvokeStatus::Ok);
    QVariantList none;
    const auto got = control.invoke(c.dispid, Varro6::InvokeKind::PropertyGet, none);
    EXPECT_EQ(got.value.toInt(), c.expected);
    ASSERT_EQ(changed.count(), 1);
    // The signal's first argument is the dispid of the changed member, not its new value.
    EXPECT_EQ(changed.at(0).at(0).toInt(), c.dispid);
}

// The lambda names each instance after ClampCase::name, which is why those names hold only letters
// and digits, as Google Test requires of test names.
INSTANTIATE_TEST_SUITE_P(Puts, Varro6Clamp, ::testing::ValuesIn(clampCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Varro6, NewInstanceHasDefaultsClosedPortAndNoPolling)
{
    Varro6 control;
    EXPECT_EQ(control.saveProperties(), Varro6::defaultProperties());
    EXPECT_FALSE(control.isPortOpen());
    EXPECT_FALSE(control.isPolling());
    EXPECT_EQ(control.pollInterval(), 55);
    // On a closed port both PortClose and SendStart answer 0.
    EXPECT_EQ(control.PortClose(), 0);
    EXPECT_EQ(control.SendStart(), 0);
}

// defaultProperties yields its twelve keys in a fixed order. loadProperties stores values without
// the clamping a put applies, so 57600, 12 and 0 read back as given, and keys absent from the bag
// keep their defaults.
TEST(Varro6, PropertyBagKeepsTheOrderAndLoadsValuesUnclamped)
{
    const QStringList order{"PortNumber",       "BaudRate",    "DataLen",   "StopBitLen",
                            "ParityBit",        "HandShaking", "RTSEnable", "ReceiveReqSize",
                            "ReceiveSpoolSize", "CommError",   "TxTimeOut", "SendSpoolSize"};
    QStringList keys;
    for (const auto& [key, value] : Varro6::defaultProperties())
        keys << key;
    EXPECT_EQ(keys, order);

    Varro6 control;
    control.loadProperties({{"BaudRate", 57600}, {"PortNumber", 12}, {"TxTimeOut", 0}});
    EXPECT_EQ(control.BaudRate(), 57600);
    EXPECT_EQ(control.PortNumber(), 12);
    EXPECT_EQ(control.TxTimeOut(), 0);
    EXPECT_EQ(control.DataLen(), 8); // missing key: default
}

TEST(Varro6, SendPutByteRefusesWhatDoesNotFitOrIsNotThere)
{
    Varro6 control;
    // On an empty spool 4095 bytes are refused whole and nothing is queued, while 4094 bytes fit
    // and are queued.
    EXPECT_EQ(control.SendPutByte(QByteArray(4095, 'x'), 4095), 0);
    EXPECT_EQ(control.SendSpoolSize(), 0);
    EXPECT_EQ(control.SendPutByte(QByteArray(4094, 'x'), 4094), 1);
    EXPECT_EQ(control.SendSpoolSize(), 4094);
    EXPECT_EQ(control.SendSpoolClear(), 0); // the port is closed, the spool is emptied anyway
    EXPECT_EQ(control.SendSpoolSize(), 0);
    // A count beyond the array handed over, or below zero, is refused whole.
    EXPECT_EQ(control.SendPutByte(QByteArray(17, 'x'), 18), 0);
    EXPECT_EQ(control.SendPutByte(QByteArray(17, 'x'), -1), 0);
    EXPECT_EQ(control.SendSpoolSize(), 0);
}

// invoke answers UnknownMember for a dispid it does not know, WrongKind for a put on the read-only
// SendSpoolSize and on PortOpen, and BadArguments for a text that should be a number, without
// trying to convert it.
TEST(Varro6, DispatchFacadeChecksMembersKindsAndArguments)
{
    Varro6 control;
    QVariantList none;
    EXPECT_EQ(control.invoke(0x12345, Varro6::InvokeKind::Method, none).status,
              Varro6::InvokeStatus::UnknownMember);
    QVariantList one{5};
    EXPECT_EQ(control.invoke(DISPID_SendSpoolSize, Varro6::InvokeKind::PropertyPut, one).status,
              Varro6::InvokeStatus::WrongKind);
    EXPECT_EQ(control.invoke(DISPID_PortOpen, Varro6::InvokeKind::PropertyPut, one).status,
              Varro6::InvokeStatus::WrongKind);
    QVariantList text{QStringLiteral("many")};
    EXPECT_EQ(control.invoke(DISPID_PortNumber, Varro6::InvokeKind::PropertyPut, text).status,
              Varro6::InvokeStatus::BadArguments);
    EXPECT_EQ(control.invoke(DISPID_PortClose, Varro6::InvokeKind::Method, none).value.toInt(), 0);

    // Through invoke, SendPutByte takes its bytes as a list of integers followed by the count. An
    // element of 300 does not fit a byte, so the call below is refused as a whole.
    QVariantList put{QVariantList{0x81, 0x01, 0x06, 0x04, 0xFF}, 5};
    EXPECT_EQ(control.invoke(DISPID_SendPutByte, Varro6::InvokeKind::Method, put).value.toInt(), 1);
    EXPECT_EQ(control.SendSpoolSize(), 5);
    QVariantList badByte{QVariantList{300}, 1};
    EXPECT_EQ(control.invoke(DISPID_SendPutByte, Varro6::InvokeKind::Method, badByte).status,
              Varro6::InvokeStatus::BadArguments);
    // ReceiveGetByte with an empty array on the closed port returns 0.
    QVariantList get{QByteArray(), 1};
    EXPECT_EQ(control.invoke(DISPID_ReceiveGetByte, Varro6::InvokeKind::Method, get).value.toInt(),
              0);
}

TEST(Varro6TypeInfo, IdentityAndHelpTexts)
{
    EXPECT_STREQ(ClassId, "{4B7E93AF-61C2-4F0D-A83B-2E9C5D71F046}");
    EXPECT_EQ(members().size(), 20u);
    // Lookup by name ignores case: the lower-case "portnumber" finds the PortNumber member.
    const auto port = memberByName(QStringLiteral("portnumber"));
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->dispid, DISPID_PortNumber);
    EXPECT_EQ(port->helpString,
              QStringLiteral("ﾎﾟｰﾄ番号の指定です。(Long型) (1･･･8)が設定可能です。"));
    EXPECT_EQ(memberById(DISPID_SendSpoolSize)->kind, MemberKind::ReadOnlyProperty);
    // An id outside the 20 members gives an empty optional, not an error.
    EXPECT_FALSE(memberById(0x42).has_value());
}

// lookUp skips comment and blank lines, ignores case in the key, and trims blanks around both
// sides of '='. An empty value and an unlisted port both give an empty string. Without a config,
// devicePath maps port n to /dev/ttyS(n-1) and port 0 to nothing.
TEST(SerialPortMap, ConfigLinesOverrideTheDefaultDevice)
{
    const QByteArray config = "# our adapters\n\n com2 = /dev/ttyUSB0 \nCOM12=/dev/x\nCOM3=\n";
    EXPECT_EQ(SerialPortMap::lookUp(config, 2), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialPortMap::lookUp(config, 1), QString());
    EXPECT_EQ(SerialPortMap::lookUp(config, 3), QString());
    EXPECT_EQ(SerialPortMap::lookUp(config, 12), QStringLiteral("/dev/x"));
    EXPECT_EQ(SerialPortMap::devicePath(0), QString());
    EXPECT_EQ(SerialPortMap::devicePath(4), QStringLiteral("/dev/ttyS3")); // no ports.conf here
}
