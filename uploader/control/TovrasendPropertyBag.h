#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Where a host keeps the control's properties between sessions: values by
// key. A key that is missing reads as nothing.
class TovrasendPropertyBag
{
public:
    virtual ~TovrasendPropertyBag() = default;
    virtual std::optional<QVariant> Read(const QString& key) = 0;
    virtual void Write(const QString& key, const QVariant& value) = 0;
};
