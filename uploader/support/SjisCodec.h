#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The uploader's own Shift-JIS (code page 932) codec, through iconv "CP932".
// Wire texts (FTP commands and names, HTTP header fields, multipart values and
// file names) are Shift-JIS; a text that has no exact form gives nothing, so
// it is never sent mangled.
class SjisCodec
{
public:
    static std::optional<QByteArray> encode(const QString& text);
    static std::optional<QString> decode(const QByteArray& bytes);
};
