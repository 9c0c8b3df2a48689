#pragma once

#include "uploader/control/TovrasendPropertyBag.h"

#include <QList>
#include <QPair>
#include <QStringList>

// A property bag in memory that remembers the order of reads and writes.
class MemoryPropertyBag : public TovrasendPropertyBag
{
public:
    std::optional<QVariant> Read(const QString& key) override;
    void Write(const QString& key, const QVariant& value) override;

    void set(const QString& key, const QVariant& value);
    const QStringList& readKeys() const { return m_readKeys; }
    const QList<QPair<QString, QVariant>>& written() const { return m_written; }

private:
    QList<QPair<QString, QVariant>> m_values;
    QList<QPair<QString, QVariant>> m_written;
    QStringList m_readKeys;
};
