#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

// Texts both upload engines show: wire bytes for the log and the panel, the
// completion status and the URL error line.
class EngineText
{
public:
    // Shift-JIS wire bytes as text; bytes that are no Shift-JIS show as Latin-1.
    static QString wire(const QByteArray& bytes);
    // "完了 %d分 %d秒" since the upload started.
    static QString completion(std::chrono::steady_clock::time_point since);
    // "URLエラー %s", the password drawn as ******.
    static QString urlError(const QString& url);
    // An IPv4 address in host byte order as "a.b.c.d".
    static QString dotted(quint32 address);
};
