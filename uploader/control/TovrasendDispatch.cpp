/*
 * Maps the control's dispatch identifiers onto its getters, setters and methods through a static
 * table of accessors, and routes each invoke by its kind to the matching accessor. The control's
 * signals are forwarded, by event identifier, to every advised sink. Load reads the property bag
 * in a fixed order: FilePath first, then the texts, then the numbers, then AutoStart, and it ends
 * with the core's start-up. Save writes only the control's width and height.
 */
#include "uploader/control/TovrasendDispatch.h"

#include "uploader/control/Tovrasend.h"
#include "uploader/control/TovrasendPropertyBag.h"

#include <algorithm>
#include <array>

namespace {

using Get = QVariant (*)(const Tovrasend&);
using Put = void (*)(Tovrasend&, const QVariant&);
using Call = QVariant (*)(Tovrasend&, const QVariantList&);

// One member of the interface: how a get, a put and a call reach it, null
// where the member is not reached that way.
struct Accessor
{
    // Compared as an int with the dispid that invoke receives.
    TovrasendDispId id;
    Get get;
    Put put;
    Call call;
};

// A text property's get wraps the QString in a QVariant, and its put converts the argument with
// toString, so a number put to a text property arrives as its decimal text. A text member takes no
// call.
template <QString (Tovrasend::*Getter)() const, void (Tovrasend::*Setter)(const QString&)>
Accessor text(TovrasendDispId id)
{
    return {id, [](const Tovrasend& c) { return QVariant((c.*Getter)()); },
            [](Tovrasend& c, const QVariant& v) { (c.*Setter)(v.toString()); }, nullptr};
}

// Numbers go out as 32-bit integers, the width of the interface's long.
template <long (Tovrasend::*Getter)() const> QVariant numberOf(const Tovrasend& c)
{
    // A long wider than 32 bits is narrowed by the cast before it leaves.
    return QVariant::fromValue<int>(static_cast<int>((c.*Getter)()));
}

template <long (Tovrasend::*Getter)() const, void (Tovrasend::*Setter)(long)>
Accessor number(TovrasendDispId id)
{
    // The put converts with QVariant::toInt, so an argument that does not convert to a number sets
    // the property to 0.
    return {id, &numberOf<Getter>, [](Tovrasend& c, const QVariant& v) { (c.*Setter)(v.toInt()); },
            nullptr};
}

// With no put, a put to Count, Size or Result falls through in invoke and is answered as an
// unknown member.
template <long (Tovrasend::*Getter)() const> Accessor readOnlyNumber(TovrasendDispId id)
{
    return {id, &numberOf<Getter>, nullptr, nullptr};
}

// Arguments are ignored; the method's long result is returned as an int.
template <long (Tovrasend::*Method)()> Accessor method(TovrasendDispId id)
{
    return {id, nullptr, nullptr, [](Tovrasend& c, const QVariantList&) {
                return QVariant(static_cast<int>((c.*Method)()));
            }};
}

// In dispatch identifier order.
const std::array<Accessor, 31>& accessors()
{
    using D = TovrasendDispId;
    using T = Tovrasend;
    // The count in the type must match the entries, because any surplus slots would be
    // value-initialized with id 0 and null accessors. accessorOf searches by id, so the order only
    // mirrors the enumeration.
    static const std::array<Accessor, 31> table{{
        {D::FilePath, [](const T& c) { return QVariant(c.FilePath()); },
         [](T& c, const QVariant& v) { c.setFilePath(v.toString()); }, nullptr},
        text<&T::URL, &T::setURL>(D::URL),
        text<&T::Para1, &T::setPara1>(D::Para1),
        number<&T::MaxSize, &T::setMaxSize>(D::MaxSize),
        text<&T::Proxy, &T::setProxy>(D::Proxy),
        text<&T::ProxyAuth, &T::setProxyAuth>(D::ProxyAuth),
        text<&T::Auth, &T::setAuth>(D::Auth),
        text<&T::Para2, &T::setPara2>(D::Para2),
        text<&T::Para3, &T::setPara3>(D::Para3),
        number<&T::Lock, &T::setLock>(D::Lock),
        number<&T::Hide, &T::setHide>(D::Hide),
        method<&T::Start>(D::Start),
        readOnlyNumber<&T::Count>(D::Count),
        readOnlyNumber<&T::Size>(D::Size),
        method<&T::Cancel>(D::Cancel),
        method<&T::Clear>(D::Clear),
        number<&T::Passive, &T::setPassive>(D::Passive),
        text<&T::AscExt, &T::setAscExt>(D::AscExt),
        number<&T::TransParent, &T::setTransParent>(D::TransParent),
        text<&T::TextColor, &T::setTextColor>(D::TextColor),
        text<&T::BackColor, &T::setBackColor>(D::BackColor),
        text<&T::BarColor, &T::setBarColor>(D::BarColor),
        readOnlyNumber<&T::Result>(D::Result),
        {D::HTMLResult, [](const T& c) { return QVariant(c.HTMLResult()); }, nullptr, nullptr},
        {D::Debug, nullptr, nullptr,
         [](T& c, const QVariantList& args) {
             // QList::value(0) yields an invalid QVariant when no argument was passed, so Debug is
             // still called.
             c.Debug(args.value(0));
             return QVariant();
         }},
        {D::DebugClear, nullptr, nullptr,
         [](T& c, const QVariantList&) {
             c.DebugClear();
             return QVariant();
         }},
        text<&T::ProxyFtp, &T::setProxyFtp>(D::ProxyFtp),
        number<&T::BarHeight, &T::setBarHeight>(D::BarHeight),
        number<&T::BarWidth, &T::setBarWidth>(D::BarWidth),
        number<&T::AutoStart, &T::setAutoStart>(D::AutoStart),
        text<&T::Charset, &T::setCharset>(D::Charset),
    }};
    return table;
}

// Linear search by id. For example, dispid 12 finds the Start entry, which has only a call, and an
// id outside 1 to 31 returns nullptr.
const Accessor* accessorOf(int dispid)
{
    const auto& table = accessors();
    const auto it = std::find_if(table.begin(), table.end(), [dispid](const Accessor& a) {
        return static_cast<int>(a.id) == dispid;
    });
    return it == table.end() ? nullptr : &*it;
}

// The property bag's keys, in the order a load reads them: the texts, then
// the numbers. FilePath comes first and AutoStart last, each read apart.
struct TextKey
{
    const char* key;
    void (Tovrasend::*set)(const QString&);
};
// Load applies these setters in this order, so, for example, URL is set before Charset.
constexpr TextKey TextKeys[] = {
    {"URL", &Tovrasend::setURL},
    {"Charset", &Tovrasend::setCharset},
    {"Para1", &Tovrasend::setPara1},
    {"Para2", &Tovrasend::setPara2},
    {"Para3", &Tovrasend::setPara3},
    {"Proxy", &Tovrasend::setProxy},
    {"ProxyFtp", &Tovrasend::setProxyFtp},
    {"AscExt", &Tovrasend::setAscExt},
    {"TextColor", &Tovrasend::setTextColor},
    {"BackColor", &Tovrasend::setBackColor},
    {"BarColor", &Tovrasend::setBarColor},
    {"ProxyAuth", &Tovrasend::setProxyAuth},
    {"Auth", &Tovrasend::setAuth},
};

struct NumberKey
{
    const char* key;
    void (Tovrasend::*set)(long);
};
// AutoStart is left out because Load reads it last, with its own type rule.
constexpr NumberKey NumberKeys[] = {
    {"MaxSize", &Tovrasend::setMaxSize},
    {"Lock", &Tovrasend::setLock},
    {"Hide", &Tovrasend::setHide},
    {"Passive", &Tovrasend::setPassive},
    {"TransParent", &Tovrasend::setTransParent},
    {"BarHeight", &Tovrasend::setBarHeight},
    {"BarWidth", &Tovrasend::setBarWidth},
};

// Only a value stored as a QString counts; a number stored under a text key is skipped.
bool isText(const std::optional<QVariant>& value)
{
    return value && value->typeId() == QMetaType::QString;
}

// Int, Long and LongLong values are accepted; doubles, texts and other types are skipped.
bool isNumber(const std::optional<QVariant>& value)
{
    return value && (value->typeId() == QMetaType::Int || value->typeId() == QMetaType::Long ||
                     value->typeId() == QMetaType::LongLong);
}

} // namespace

TovrasendDispatch::TovrasendDispatch(Tovrasend& control) : m_control(control)
{
    // Connected at construction, so sinks receive every event the control emits from then on.
    listen();
}

InvokeResult TovrasendDispatch::invoke(int dispid, InvokeKind kind, const QVariantList& args)
{
    const Accessor* member = accessorOf(dispid);
    if (!member)
        return {InvokeStatus::UnknownMember, {}};
    // This check runs before the kind is examined, so a put with no arguments answers BadArguments
    // even to a member that has no put, such as Start.
    if (kind == InvokeKind::PropertyPut && args.isEmpty())
        return {InvokeStatus::BadArguments, {}};
    switch (kind) {
    case InvokeKind::PropertyGet:
        if (member->get)
            return {InvokeStatus::Ok, member->get(m_control)};
        break;
    case InvokeKind::PropertyPut:
        if (member->put) {
            // Only the first argument is used; any extra arguments are ignored.
            member->put(m_control, args.front());
            return {InvokeStatus::Ok, {}};
        }
        break;
    case InvokeKind::Method:
        if (member->call)
            return {InvokeStatus::Ok, member->call(m_control, args)};
        break;
    }
    // This control has always answered a call of the wrong kind as one to
    // no member at all.
    return {InvokeStatus::UnknownMember, {}};
}

// Each connection uses the control as its context, so it ends when the control is destroyed. The
// lambdas capture this, and the control owns the dispatch.
void TovrasendDispatch::listen()
{
    using E = TovrasendEventId;
    Tovrasend* control = &m_control;
    QObject::connect(control, &Tovrasend::OnComplete, control,
                     [this](const QString& result) { fire(E::OnComplete, {result}); });
    QObject::connect(control, &Tovrasend::OnLog, control,
                     [this](const QString& line) { fire(E::OnLog, {line}); });
    QObject::connect(control, &Tovrasend::OnStart, control, [this] { fire(E::OnStart); });
    QObject::connect(control, &Tovrasend::OnCancel, control, [this] { fire(E::OnCancel); });
    QObject::connect(control, &Tovrasend::OnClear, control, [this] { fire(E::OnClear); });
    QObject::connect(control, &Tovrasend::OnProgress, control,
                     [this](const QString& message) { fire(E::OnProgress, {message}); });
}

void TovrasendDispatch::fire(TovrasendEventId id, const QVariantList& args)
{
    // A sink may unadvise itself while it runs: call a copy.
    const auto sinks = m_sinks;
    // Because the loop runs over the copy, a sink advised during this loop is first called on the
    // next event, and a sink unadvised during it is still called this time.
    for (const auto& [cookie, sink] : sinks)
        sink(id, args);
}

int TovrasendDispatch::advise(EventSink sink)
{
    // Cookies start at 1 and grow by one for each advise, so two sinks never share one.
    const int cookie = m_nextCookie++;
    m_sinks.append({cookie, std::move(sink)});
    return cookie;
}

void TovrasendDispatch::unadvise(int cookie)
{
    // A cookie that is not advised leaves the list unchanged.
    m_sinks.removeIf([cookie](const auto& entry) { return entry.first == cookie; });
}

void TovrasendDispatch::Load(TovrasendPropertyBag& bag)
{
    // FilePath goes through restoreFilePath instead of setFilePath, so the list is filled only at
    // startUpAfterLoad, after the other properties are in place.
    if (const auto value = bag.Read(QStringLiteral("FilePath")); isText(value))
        m_control.core().restoreFilePath(value->toString());
    for (const TextKey& entry : TextKeys) {
        if (const auto value = bag.Read(QLatin1String(entry.key)); isText(value))
            (m_control.*entry.set)(value->toString());
    }
    for (const NumberKey& entry : NumberKeys) {
        if (const auto value = bag.Read(QLatin1String(entry.key)); isNumber(value))
            (m_control.*entry.set)(static_cast<long>(static_cast<qint32>(value->toLongLong())));
    }
    // Stricter than the number keys: only an Int is taken, so an AutoStart stored as Long or
    // LongLong is ignored. restoreAutoStart only stores the value, and the timer waits for
    // start-up.
    if (const auto value = bag.Read(QStringLiteral("AutoStart"));
        value && value->typeId() == QMetaType::Int)
        m_control.core().restoreAutoStart(value->toInt());
    // Runs on every load, even when the bag held none of the keys.
    m_control.core().startUpAfterLoad();
}

void TovrasendDispatch::Save(TovrasendPropertyBag& bag) const
{
    // Only the size is written; none of the properties are saved.
    bag.Write(QStringLiteral("_cx"), m_control.width());
    bag.Write(QStringLiteral("_cy"), m_control.height());
}
