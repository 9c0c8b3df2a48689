#include "station/core/UploadFailure.h"

#include <QRegularExpression>

// The outcome line is the status, two blanks, and the server's reply when
// there is one ("送信エラー  5  550 Permission denied."); the status's own
// numbers ("接続エラー 111") are the uploader's, not the server's.
int UploadFailure::replyCode(const QString& reason)
{
    static const QRegularExpression code(QStringLiteral("^([1-5][0-9][0-9])(?:[ -]|$)"));
    const QString last = reason.split(QStringLiteral("  ")).last().trimmed();
    const QRegularExpressionMatch match = code.match(last);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool UploadFailure::mayPass(int result, const QString& reason)
{
    if (result != -3 && result != -4 && result != -5)
        return false;
    const int reply = replyCode(reason);
    return reply < 500;
}
