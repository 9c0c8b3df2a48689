#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// Keeps passwords off the screen and out of the log: the panel's target
// line, URL errors and the server replies shown with a failure draw them as
// "******".
namespace PasswordMask {

inline constexpr char Stars[] = "******";

// The URL with the password of its login part drawn as stars. The login
// follows "://" (or begins the text when there is none, as in a mistyped
// scheme) and ends at the last "@" before the first "/"; the password follows
// its first ":". When no "@" comes before the first "/", the "/" may belong
// to the password, so the last "@" of the whole text ends the login.
QString inUrl(const QString& url);

// text with every occurrence of each non-empty secret drawn as stars.
QByteArray inText(QByteArray text, const QByteArrayList& secrets);

} // namespace PasswordMask
