/*
 * Tests RasDialer with a shell script named nmcli placed first on PATH, so each client call the
 * dialer makes runs the script, which logs its arguments and answers through a case block the test
 * supplies. Tests then check return codes, signals, elapsed time and the logged calls. Options
 * from quick() shorten the settle delay to 150 ms, which failed dials and every hang-up are
 * expected to wait out.
 */
#include "station/dialup/RasDialer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

const char* const ActivePath = "/org/freedesktop/NetworkManager/ActiveConnection/7";

// A stand-in nmcli first on PATH. It records every call's arguments in
// calls.log and, when given a passwd-file, that file's mode and contents in
// secrets.log; the test supplies the answers as a shell "case" on "$*".
class RasDialerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oldPath = qgetenv("PATH");
        // Prepends the temporary directory so its nmcli wins; TearDown puts the old PATH back.
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_oldPath);
    }
    void TearDown() override { qputenv("PATH", m_oldPath); }

    void answer(const QByteArray& cases)
    {
        QFile file(m_dir.filePath("nmcli"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Logs "$*" on each call; for the argument after passwd-file it records the file's octal
        // mode, contents and path, so tests can inspect a secrets file that has since been
        // removed.
        file.write(
            "#!/bin/sh\n"
            "log='" +
            QFile::encodeName(m_dir.path()) +
            "'\n"
            "printf '%s\\n' \"$*\" >> \"$log/calls.log\"\n"
            "take=0\n"
            "for a in \"$@\"; do\n"
            "  if [ $take = 1 ]; then\n"
            "    stat -c '%a' \"$a\" >> \"$log/secrets.log\"; cat \"$a\" >> \"$log/secrets.log\"\n"
            "    printf '%s' \"$a\" > \"$log/secrets.path\"; take=0\n"
            "  fi\n"
            "  [ \"$a\" = passwd-file ] && take=1\n"
            "done\n"
            "case \"$*\" in\n" +
            cases + "\nesac\n");
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A gsm entry "Office PPP" with stored user "olduser" that comes up.
    void answerWorkingModem(const QByteArray& up = "echo \"Connection successfully activated "
                                                   "(D-Bus active path: " +
                                                   QByteArray(ActivePath) + ")\"")
    {
        // case takes the first matching pattern, so the exact Office PPP type lookup must come
        // before the general one, which answers any other name with exit 10.
        answer("*'-f NAME connection show') printf 'Office PPP\\n' ;;\n"
               "*'-g connection.type connection show id Office PPP') echo gsm ;;\n"
               "*'-g connection.type'*) echo \"Error: unknown connection\" >&2; exit 10 ;;\n"
               "*'-g gsm.username'*) echo olduser ;;\n"
               "*'connection up'*) " +
               up + " ;;\n");
    }

    QStringList calls() const { return lines("calls.log"); }
    QStringList lines(const QString& name) const
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // SkipEmptyParts drops the empty piece after the final newline.
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    bool called(const QString& what) const
    {
        const QStringList all = calls();
        // Substring match, so a call counts if the text appears anywhere in its arguments.
        return std::any_of(all.begin(), all.end(),
                           [&](const QString& call) { return call.contains(what); });
    }

    static RasDialer::Options quick()
    {
        RasDialer::Options options;
        // The default options use the full three-second wait seen in the last test.
        options.settleDelayMs = 150;
        return options;
    }

    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace

TEST_F(RasDialerTest, ListsEntriesFromTerseOutput)
{
    // After C and printf escaping the dialer reads mobile\:1 and back\\slash, which terse
    // splitting turns into mobile:1 and back\slash.
    answer("*'-t -e yes -f NAME connection show') printf 'Office "
           "PPP\\nmobile\\\\:1\\nback\\\\\\\\slash\\n' ;;");
    RasDialer dialer(quick());
    ASSERT_EQ(dialer.EntryCount(), 3);
    EXPECT_EQ(dialer.EnumEntries(0), "Office PPP");
    EXPECT_EQ(dialer.EnumEntries(1), "mobile:1");
    EXPECT_EQ(dialer.EnumEntries(2), "back\\slash");
    // One place past the names is empty; further out is empty too instead of a fault.
    EXPECT_TRUE(dialer.EnumEntries(3).isEmpty());
    EXPECT_TRUE(dialer.EnumEntries(-1).isEmpty());
    EXPECT_TRUE(dialer.EnumEntries(99).isEmpty());
}

TEST_F(RasDialerTest, DialsAndHangsUpWithoutShowingThePassword)
{
    answerWorkingModem();
    RasDialer dialer(quick());
    dialer.setEntry("Office PPP");
    dialer.setUserID("alice");
    dialer.setPassword("s3cret:with colon");
    dialer.setDomain("");
    QSignalSpy complete(&dialer, &RasDialer::ConnectComplete);
    QSignalSpy failed(&dialer, &RasDialer::ConnectError);

    EXPECT_EQ(dialer.Dialup(), 0u);
    // The connection number is the tail of the active path: 7 for .../ActiveConnection/7.
    EXPECT_EQ(dialer.Connection(), 7u);
    EXPECT_EQ(complete.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_TRUE(dialer.Domain().isNull());

    // The user name differs from the stored one, so the connection takes it.
    EXPECT_TRUE(called("connection modify id Office PPP gsm.username alice"));
    EXPECT_TRUE(called("connection up id Office PPP passwd-file "));
    for (const QString& call : calls())
        EXPECT_FALSE(call.contains("s3cret")) << call.toStdString();
    // The secrets file has mode 600 and a single gsm.password line with the colon kept as written,
    // and it is gone after the dial.
    EXPECT_EQ(lines("secrets.log"), QStringList({"600", "gsm.password:s3cret:with colon"}));
    EXPECT_FALSE(QFile::exists(lines("secrets.path").value(0)));

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(dialer.HangUp(), 0u);
    // Hanging up also waits out the 150 ms settle delay.
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_EQ(dialer.Connection(), 0u);
    EXPECT_TRUE(called(QStringLiteral("connection down apath ") + ActivePath));
}

TEST_F(RasDialerTest, SameUserNameLeavesTheConnectionAlone)
{
    answerWorkingModem();
    RasDialer dialer(quick());
    dialer.setEntry("Office PPP");
    dialer.setUserID("olduser");
    EXPECT_EQ(dialer.Dialup(), 0u);
    EXPECT_FALSE(called("connection modify"));
    // Without a password no secrets file is made.
    EXPECT_FALSE(called("passwd-file"));
}

TEST_F(RasDialerTest, ParentWindowDialRaisesNoCompleteEvent)
{
    answerWorkingModem();
    RasDialer dialer(quick());
    dialer.setEntry("Office PPP");
    // With a parent window set, a successful dial emits no ConnectComplete and keeps the default
    // event message.
    dialer.setParentWindow(0x1234);
    QSignalSpy complete(&dialer, &RasDialer::ConnectComplete);
    EXPECT_EQ(dialer.Dialup(), 0u);
    EXPECT_EQ(complete.count(), 0);
    EXPECT_EQ(dialer.RasEventMsg(), RasDialer::DefaultEventMessage);
}

TEST_F(RasDialerTest, FailedDialReportsCodeTakesLineDownAndWaits)
{
    const struct
    {
        const char* name;
        const char* entry;
        QByteArray up;
        quint32 code;
    } rows[] = {
        {"bad password", "Office PPP",
         "echo 'Error: Connection activation failed: Secrets were required, but not "
         "provided' >&2; exit 4",
         691},
        {"no modem", "Office PPP",
         "echo 'Error: Connection activation failed: No suitable device found for this "
         "connection' >&2; exit 4",
         633},
        {"unknown entry", "Home", "exit 0", 623},
        {"nmcli wait expired", "Office PPP", "exit 3", 638},
        {"daemon not running", "Office PPP", "exit 8", 711},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh log per row, so called() sees only this row's calls.
        QFile::remove(m_dir.filePath("calls.log"));
        // Rewrites the script with this row's answer to connection up; for Home the type lookup
        // exits 10, giving 623 before any dial.
        answerWorkingModem(row.up);
        RasDialer dialer(quick());
        dialer.setEntry(row.entry);
        dialer.setPassword("pw");
        QSignalSpy failed(&dialer, &RasDialer::ConnectError);
        QSignalSpy complete(&dialer, &RasDialer::ConnectComplete);
        QElapsedTimer clock;
        clock.start();

        // Each failure still waits the settle delay and emits one ConnectError carrying the
        // returned code.
        EXPECT_EQ(dialer.Dialup(), row.code);
        EXPECT_GE(clock.elapsed(), 150);
        EXPECT_EQ(dialer.Connection(), 0u);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.at(0).at(0).value<quint32>(), row.code);
        EXPECT_EQ(complete.count(), 0);
        EXPECT_FALSE(RasDialer::ErrMsg(row.code).isEmpty());
        // Only a dial that was tried can have left a half-open connection behind.
        EXPECT_EQ(called(QStringLiteral("connection down id ") + row.entry), row.code != 623);
    }
}

TEST_F(RasDialerTest, HangingDialIsEndedAtItsBound)
{
    answerWorkingModem("exec sleep 60");
    RasDialer::Options options = quick();
    // The script sleeps 60 s, so a 638 well under 15 s shows this 500 ms dial bound ended it.
    options.dialTimeoutMs = 500;
    RasDialer dialer(options);
    dialer.setEntry("Office PPP");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QElapsedTimer clock;
    clock.start();

    EXPECT_EQ(dialer.Dialup(), 638u);
    EXPECT_LT(clock.elapsed(), 15000);
    EXPECT_GT(ticks, 5); // the event loop kept moving during the wait
    EXPECT_TRUE(called("-t -w 1 connection up id Office PPP"));
}

TEST_F(RasDialerTest, PasswordWithLineBreakIsRefused)
{
    answerWorkingModem();
    RasDialer dialer(quick());
    dialer.setEntry("Office PPP");
    // The newline would add a second key line, here gsm.pin, to the secrets file; Dialup refuses
    // with 87 before any connection up or down.
    dialer.setPassword("pw\ngsm.pin:1234");
    EXPECT_EQ(dialer.Dialup(), 87u);
    EXPECT_FALSE(called("connection up"));
    EXPECT_FALSE(called("connection down"));
}

TEST_F(RasDialerTest, EmptyTextsAreStoredAsNull)
{
    answerWorkingModem();
    RasDialer dialer(quick());
    dialer.setEntry("");
    dialer.setUserID("");
    dialer.setPhoneBook("");
    // An empty entry is stored as null; UserID and PhoneBook need only read back empty.
    EXPECT_TRUE(dialer.Entry().isNull());
    EXPECT_TRUE(dialer.UserID().isEmpty());
    EXPECT_TRUE(dialer.PhoneBook().isEmpty());
    QSignalSpy failed(&dialer, &RasDialer::ConnectError);
    // With no entry the dial fails with 623 and one ConnectError, and nothing is brought up.
    EXPECT_EQ(dialer.Dialup(), 623u);
    EXPECT_EQ(failed.count(), 1);
    EXPECT_FALSE(called("connection up"));
}

TEST_F(RasDialerTest, HangUpWithoutConnectionStillWaits)
{
    answerWorkingModem();
    RasDialer dialer(quick());
    QElapsedTimer clock;
    clock.start();
    // Hanging up with no connection returns 6 yet still waits the settle delay.
    EXPECT_EQ(dialer.HangUp(), 6u);
    EXPECT_GE(clock.elapsed(), 150);
    EXPECT_FALSE(called("connection down"));
}

TEST_F(RasDialerTest, SeeksActiveConnectionsByExactName)
{
    answer("*'connection show --active') printf 'lo:/a/ActiveConnection/1\\n"
           "Wired:/a/ActiveConnection/2\\nOffice PPP:/a/ActiveConnection/3\\n' ;;");
    RasDialer dialer(quick());
    // Names must match exactly, case included, so office ppp and Home are not found.
    EXPECT_FALSE(dialer.SeekEnumConns("office ppp", true));
    EXPECT_FALSE(dialer.SeekEnumConns("Home", true));
    EXPECT_EQ(dialer.Connection(), 0u);
    // Found among more than two active connections.
    EXPECT_TRUE(dialer.SeekEnumConns("Office PPP"));
    EXPECT_EQ(dialer.Connection(), 0u);
    EXPECT_TRUE(dialer.SeekEnumConns("Office PPP", true));
    EXPECT_EQ(dialer.Connection(), 3u);
    EXPECT_EQ(dialer.Entry(), "Office PPP");
}

TEST_F(RasDialerTest, MissingNmcliFailsLikeAMissingDeviceAfterTheFullWait)
{
    QTemporaryDir empty;
    // PATH holds only an empty directory, so no nmcli can be found.
    qputenv("PATH", QFile::encodeName(empty.path()));
    RasDialer dialer; // the real three-second wait
    EXPECT_EQ(dialer.RefreshEntries(), 633u);
    EXPECT_EQ(dialer.EntryCount(), 0);
    dialer.setEntry("Office PPP");
    QSignalSpy failed(&dialer, &RasDialer::ConnectError);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(100);
    QElapsedTimer clock;
    clock.start();

    EXPECT_EQ(dialer.Dialup(), 633u);
    // The failed dial waits the full 3000 ms while the 100 ms timer fires more than 10 times.
    EXPECT_GE(clock.elapsed(), 3000);
    EXPECT_GT(ticks, 10);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).value<quint32>(), 633u);
    EXPECT_EQ(dialer.Connection(), 0u);
    EXPECT_FALSE(dialer.SeekEnumConns("Office PPP", true));
}
