#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The station's files keep Shift-JIS (code page 932) bytes; inside the
// program texts are QString. Conversions that cannot be made exactly return
// nothing, so a caller never writes or shows a mangled text.
class Cp932
{
public:
    static std::optional<QByteArray> encode(const QString& text);
    static std::optional<QString> decode(const QByteArray& bytes);
};
