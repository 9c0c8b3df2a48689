#pragma once

#include "base/Dispatch.h"
#include "uploader/control/TovrasendIdentity.h"

#include <QList>
#include <QPair>
#include <QVariant>
#include <functional>

class Tovrasend;
class TovrasendPropertyBag;

// The control's late-binding side, for hosts that know it only by its
// dispatch identifiers and keys: members reached through a table of
// accessors, event sinks called by event identifier, and the property bag
// read and written by the control's keys in the control's order.
class TovrasendDispatch
{
public:
    using EventSink = std::function<void(TovrasendEventId, const QVariantList&)>;

    // Listens to the control's events for the sinks; the control owns it.
    explicit TovrasendDispatch(Tovrasend& control);
    TovrasendDispatch(const TovrasendDispatch&) = delete;
    TovrasendDispatch& operator=(const TovrasendDispatch&) = delete;

    // A get's value, or a method's return value, comes back in the result.
    InvokeResult invoke(int dispid, InvokeKind kind, const QVariantList& args);

    // Sinks are called in the order they were advised.
    int advise(EventSink sink);
    void unadvise(int cookie);

    void Load(TovrasendPropertyBag& bag);
    void Save(TovrasendPropertyBag& bag) const;

private:
    void listen();
    void fire(TovrasendEventId id, const QVariantList& args = {});

    Tovrasend& m_control;
    QList<QPair<int, EventSink>> m_sinks;
    int m_nextCookie = 1;
};
