#pragma once

#include "station/dialup/NmcliProcess.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Dial-up connections through NetworkManager: the phone-book entries are
// NetworkManager connection names, Dialup activates one and waits for the
// result, HangUp deactivates it. Failures are reported as remote-access
// error codes (see RasError) and through ConnectError.
class RasDialer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString program = QStringLiteral("nmcli");
        // The pause after a failed dial and after a hang-up, so the next dial finds the line free.
        int settleDelayMs = 3000;
        // How long NetworkManager may take to bring a connection up.
        int dialTimeoutMs = 90000;
        // Bound of every other client call (listing, look-ups, taking a connection down).
        int commandTimeoutMs = 15000;
    };

    // The value RasEventMsg reports: no window messages exist on this platform.
    static constexpr quint32 DefaultEventMessage = 0xCCCD;

    explicit RasDialer(QObject* parent = nullptr);
    explicit RasDialer(const Options& options, QObject* parent = nullptr);

    quint32 Connection() const { return m_connection; }
    // Kept for callers; NetworkManager has one store of connections and no phone-book files.
    QString PhoneBook() const { return m_phoneBook; }
    void setPhoneBook(const QString& PhonebookFile) { m_phoneBook = nullIfEmpty(PhonebookFile); }
    int EntryCount() const { return m_entryCount; }
    // Name number Index of the last RefreshEntries; EnumEntries(EntryCount()) is empty text,
    // and so is any index outside the list.
    QString EnumEntries(int Index) const;
    QString Entry() const { return m_entry; }
    void setEntry(const QString& szEntryName) { m_entry = nullIfEmpty(szEntryName); }
    QString UserID() const { return m_userId; }
    void setUserID(const QString& szUserID) { m_userId = nullIfEmpty(szUserID); }
    QString Password() const { return m_password; }
    void setPassword(const QString& szPassword) { m_password = nullIfEmpty(szPassword); }
    // Kept for callers; the PPP-style connections NetworkManager dials have no domain.
    QString Domain() const { return m_domain; }
    void setDomain(const QString& szDomain) { m_domain = nullIfEmpty(szDomain); }
    quint32 ParentWindow() const { return m_parentWindow; }
    void setParentWindow(quint32 hwnd) { m_parentWindow = hwnd; }
    quint32 RasEventMsg() const { return DefaultEventMessage; }

    quint32 RefreshEntries();
    quint32 Dialup();
    quint32 HangUp();
    static QString ErrMsg(quint32 RasErr);
    bool SeekEnumConns(const QString& Entry, bool SetProp = false);

    const Options& options() const { return m_options; }

signals:
    void ConnectError(quint32 RasErrCode);
    void ConnectComplete();

private:
    static QString nullIfEmpty(const QString& text) { return text.isEmpty() ? QString() : text; }

    quint32 activate();
    quint32 applyUserName(const QString& type);
    void rememberActive(const QString& activePath, const QString& entry);
    void forgetActive();
    void settle();
    NmcliProcess::Result nmcli(const QStringList& arguments);
    NmcliProcess::Result run(const QStringList& arguments, int timeoutMs);

    Options m_options;
    NmcliProcess m_nmcli;
    bool m_clientMissing = false;   // the last client call found no nmcli to run
    bool m_activationTried = false; // the last Dialup got as far as "connection up"
    quint32 m_connection = 0;
    // How HangUp names the connection: its active-connection object path, or its name.
    QString m_activePath;
    QString m_activeEntry;
    QStringList m_entries{QString()};
    int m_entryCount = 0;
    QString m_phoneBook;
    QString m_entry;
    QString m_userId;
    QString m_password;
    QString m_domain;
    quint32 m_parentWindow = 0;
};
