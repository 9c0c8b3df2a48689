// The facade: every member by dispatch identifier, the answers to calls that
// reach no member, the event sinks, and the property bag's keys and order.
#include "uploader/control/TovrasendDispatch.h"

#include "tests/uploader/control/ControlTest.h"
#include "uploader/control/MemoryPropertyBag.h"
#include "uploader/control/Tovrasend.h"

#include <gtest/gtest.h>

namespace {

class TovrasendDispatchTest : public ControlTest
{};

// One read-write property: the value is put through invoke and must read back with the same string
// form, so 7 and "7" compare equal.
struct DispatchCase
{
    TovrasendDispId id;
    QVariant value; // put and read back
};

TEST_F(TovrasendDispatchTest, FacadeReachesEveryMember)
{
    Tovrasend control;
    using D = TovrasendDispId;
    // The read-write properties by dispatch id; FilePath, Count, Size, Result and HTMLResult are
    // checked apart below, as they do not read back what was put.
    const DispatchCase roundTrips[] = {{D::URL, QStringLiteral("ftp://h/d")},
                                       {D::Para1, QStringLiteral("p1")},
                                       {D::MaxSize, 7},
                                       {D::Proxy, QStringLiteral("proxy:8080")},
                                       {D::ProxyAuth, QStringLiteral("a:b")},
                                       {D::Auth, QStringLiteral("u:p")},
                                       {D::Para2, QStringLiteral("p2")},
                                       {D::Para3, QStringLiteral("p3")},
                                       {D::Lock, 2},
                                       {D::Hide, 4},
                                       {D::Passive, 1},
                                       {D::AscExt, QStringLiteral("txt")},
                                       {D::TransParent, 1},
                                       {D::TextColor, QStringLiteral("#010203")},
                                       {D::BackColor, QStringLiteral("#040506")},
                                       {D::BarColor, QStringLiteral("#070809")},
                                       {D::ProxyFtp, QStringLiteral("fp")},
                                       {D::BarHeight, 9},
                                       {D::BarWidth, 90},
                                       {D::AutoStart, 0},
                                       {D::Charset, QStringLiteral("utf8")}};
    for (const DispatchCase& c : roundTrips) {
        EXPECT_EQ(control.invoke(int(c.id), InvokeKind::PropertyPut, {c.value}).status,
                  InvokeStatus::Ok);
        const InvokeResult read = control.invoke(int(c.id), InvokeKind::PropertyGet);
        EXPECT_EQ(read.status, InvokeStatus::Ok) << int(c.id);
        EXPECT_EQ(read.value.toString(), c.value.toString()) << int(c.id);
    }

    EXPECT_EQ(control.invoke(int(D::FilePath), InvokeKind::PropertyPut, {m_file}).status,
              InvokeStatus::Ok);
    // FilePath reads back as a list, one entry per listed file; with the fixture's file listed,
    // Count is 1 and Size is 10, the length of "jpeg bytes".
    EXPECT_EQ(control.invoke(int(D::FilePath), InvokeKind::PropertyGet).value.toList(),
              QVariantList{m_file});
    EXPECT_EQ(control.invoke(int(D::Count), InvokeKind::PropertyGet).value.toInt(), 1);
    EXPECT_EQ(control.invoke(int(D::Size), InvokeKind::PropertyGet).value.toInt(), 10);
    EXPECT_EQ(control.invoke(int(D::Result), InvokeKind::PropertyGet).value.toInt(), 0);
    EXPECT_EQ(control.invoke(int(D::HTMLResult), InvokeKind::PropertyGet).status, InvokeStatus::Ok);
    // Cancel, Start and Clear each answer 0 through the method path; after them the list is empty
    // again.
    for (D method : {D::Cancel, D::Start, D::Clear}) {
        const InvokeResult called = control.invoke(int(method), InvokeKind::Method);
        EXPECT_EQ(called.status, InvokeStatus::Ok);
        EXPECT_EQ(called.value.toInt(), 0);
    }
    EXPECT_EQ(control.Count(), 0);
    // Debug takes one argument and DebugClear none; only their status is checked.
    EXPECT_EQ(control.invoke(int(D::Debug), InvokeKind::Method, {1}).status, InvokeStatus::Ok);
    EXPECT_EQ(control.invoke(int(D::DebugClear), InvokeKind::Method).status, InvokeStatus::Ok);
}

// A call that reaches no member changes nothing and says why; a put without
// a value is refused before anything else is looked at.
TEST_F(TovrasendDispatchTest, CallsThatReachNoMember)
{
    using D = TovrasendDispId;
    struct Case
    {
        const char* name;
        int dispid;
        InvokeKind kind;
        QVariantList args;
        InvokeStatus status;
    };
    // Ids 0 and 32 lie outside the members; the other cases use a real id with the wrong kind. The
    // read-only Result put without a value shows BadArguments taking precedence over
    // UnknownMember.
    const Case cases[] = {
        {"below the first member", 0, InvokeKind::PropertyGet, {}, InvokeStatus::UnknownMember},
        {"past the last member", 32, InvokeKind::Method, {}, InvokeStatus::UnknownMember},
        {"put on a read-only property",
         int(D::Count),
         InvokeKind::PropertyPut,
         {3},
         InvokeStatus::UnknownMember},
        {"put on a method",
         int(D::Start),
         InvokeKind::PropertyPut,
         {1},
         InvokeStatus::UnknownMember},
        {"get of a method",
         int(D::Clear),
         InvokeKind::PropertyGet,
         {},
         InvokeStatus::UnknownMember},
        {"call of a property", int(D::URL), InvokeKind::Method, {}, InvokeStatus::UnknownMember},
        {"put without a value",
         int(D::URL),
         InvokeKind::PropertyPut,
         {},
         InvokeStatus::BadArguments},
        {"read-only put without a value",
         int(D::Result),
         InvokeKind::PropertyPut,
         {},
         InvokeStatus::BadArguments},
    };
    Tovrasend control;
    // Set first, so the check after the loop shows that no refused call, not even the put on URL
    // without a value, changed it.
    control.setURL(QStringLiteral("ftp://h/d"));
    for (const Case& c : cases) {
        const InvokeResult result = control.invoke(c.dispid, c.kind, c.args);
        EXPECT_EQ(result.status, c.status) << c.name;
        // A refused call returns an invalid QVariant rather than some default value.
        EXPECT_FALSE(result.value.isValid()) << c.name;
    }
    EXPECT_EQ(control.URL(), QStringLiteral("ftp://h/d"));
}

TEST_F(TovrasendDispatchTest, SinksHearEventsByIdInAdviceOrder)
{
    Tovrasend control;
    QStringList heard;
    // Each sink records "name:event id:argument count"; advise returns the cookie that unadvise
    // takes.
    auto sink = [&heard](const char* name) {
        return [&heard, name](TovrasendEventId id, const QVariantList& args) {
            heard << QStringLiteral("%1:%2:%3").arg(name).arg(int(id)).arg(args.size());
        };
    };
    const int first = control.advise(sink("a"));
    control.advise(sink("b"));
    // Clear raises event 5 with no arguments, heard by a and then b, the order they were advised
    // in.
    control.Clear();
    EXPECT_EQ(heard, (QStringList{"a:5:0", "b:5:0"}));

    heard.clear();
    // Removes only sink a, so b alone hears the start that follows.
    control.unadvise(first);
    control.setFilePath(m_file);
    control.setURL(QStringLiteral("mailto:x"));
    control.Start();
    // OnStart, then the start and end log lines, each with its text.
    EXPECT_EQ(heard, (QStringList{"b:3:0", "b:2:1", "b:2:1"}));
}

TEST_F(TovrasendDispatchTest, PropertyBagKeysInOrder)
{
    MemoryPropertyBag bag;
    bag.set(QStringLiteral("URL"), QStringLiteral("ftp://h/"));
    bag.set(QStringLiteral("MaxSize"), 5);
    bag.set(QStringLiteral("Lock"), QStringLiteral("not a number"));
    bag.set(QStringLiteral("FilePath"), m_file);
    Tovrasend control;
    // Load asks for every key the control knows, in a fixed order, whether or not the bag holds
    // it; readKeys records those requests.
    control.Load(bag);
    EXPECT_EQ(
        bag.readKeys(),
        (QStringList{"FilePath",    "URL",       "Charset",  "Para1",     "Para2",     "Para3",
                     "Proxy",       "ProxyFtp",  "AscExt",   "TextColor", "BackColor", "BarColor",
                     "ProxyAuth",   "Auth",      "MaxSize",  "Lock",      "Hide",      "Passive",
                     "TransParent", "BarHeight", "BarWidth", "AutoStart"}));
    EXPECT_EQ(control.URL(), QStringLiteral("ftp://h/"));
    EXPECT_EQ(control.MaxSize(), 5);
    // A Lock value that is not a number leaves Lock at 0 instead of failing the load.
    EXPECT_EQ(control.Lock(), 0);
    // The loaded FilePath lists the fixture's file.
    EXPECT_EQ(control.Count(), 1);

    MemoryPropertyBag saved;
    // Save writes only the two keys _cx and _cy, in that order, and none of the properties Load
    // read.
    control.Save(saved);
    ASSERT_EQ(saved.written().size(), 2);
    EXPECT_EQ(saved.written()[0].first, QStringLiteral("_cx"));
    EXPECT_EQ(saved.written()[1].first, QStringLiteral("_cy"));
}

} // namespace
