/*
 * Stores properties as key-value pairs in insertion order and logs every read key, hit or miss,
 * and every write in call order; set changes a value without logging it.
 */
#include "uploader/control/MemoryPropertyBag.h"

std::optional<QVariant> MemoryPropertyBag::Read(const QString& key)
{
    m_readKeys.append(key);
    for (const auto& [name, value] : m_values) {
        if (name == key)
            return value;
    }
    return std::nullopt;
}

void MemoryPropertyBag::Write(const QString& key, const QVariant& value)
{
    m_written.append({key, value});
    set(key, value);
}

void MemoryPropertyBag::set(const QString& key, const QVariant& value)
{
    for (auto& entry : m_values) {
        // An existing key keeps its place; only new keys are appended.
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    m_values.append({key, value});
}
