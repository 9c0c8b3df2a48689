#include "uploader/control/UploadList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class UploadListTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString& name) const { return m_dir.path() + QLatin1Char('/') + name; }

    QString file(const QString& name, qint64 size = 100)
    {
        const QString full = path(name);
        QDir().mkpath(full.left(full.lastIndexOf(QLatin1Char('/'))));
        QFile out(full);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly)) << full.toStdString();
        out.write(QByteArray(size, 'j'));
        return full;
    }

    QStringList texts() const { return m_list.texts(); }

    QTemporaryDir m_dir;
    UploadList m_list;
};

} // namespace

TEST_F(UploadListTest, PatternAddsMatchingFilesSortedWithoutSendAsNames)
{
    file(QStringLiteral("l2.jpg"));
    file(QStringLiteral("L1.jpg"));
    file(QStringLiteral("l3.jpg"), 0); // empty: skipped silently
    file(QStringLiteral(".l4.jpg"));   // dot file: left out
    file(QStringLiteral("x.jpg"));
    file(QStringLiteral("lsub/l5.jpg")); // one level only

    EXPECT_TRUE(m_list.Add(path(QStringLiteral("l*.jpg"))));
    EXPECT_EQ(texts(),
              QStringList({path(QStringLiteral("L1.jpg")), path(QStringLiteral("l2.jpg"))}));
    EXPECT_EQ(m_list.Count(), 2);
    EXPECT_EQ(m_list.Size(), 200);
    EXPECT_EQ(m_list.statusText(), QString());
    EXPECT_EQ(m_list.entries()[0].remoteName(), QByteArray("L1.jpg"));
}

TEST_F(UploadListTest, ItemsSharingTheCurrentDirectory)
{
    file(QStringLiteral("d/a.jpg"));
    file(QStringLiteral("d/b.jpg"));
    file(QStringLiteral("d/c.jpg"));
    // The "/" of a template does not move the current directory.
    EXPECT_TRUE(m_list.Add(path(QStringLiteral("d/a.jpg|up/%s;b.jpg;;c.jpg"))));
    EXPECT_EQ(texts(),
              QStringList({path(QStringLiteral("d/a.jpg|up/a.jpg")),
                           path(QStringLiteral("d/b.jpg")), path(QStringLiteral("d/c.jpg"))}));
}

TEST_F(UploadListTest, EmptyItemsDoNotSendTheWholeDirectory)
{
    file(QStringLiteral("d/a.jpg"));
    file(QStringLiteral("d/other.jpg"));
    EXPECT_TRUE(m_list.Add(path(QStringLiteral("d/a.jpg;"))));
    EXPECT_EQ(m_list.Count(), 1);
}

TEST_F(UploadListTest, Templates)
{
    struct Case
    {
        const char* name;
        QString item;
        QStringList texts;
        QList<QByteArray> remoteNames;
    };
    const QString a = file(QStringLiteral("d/a.jpg"));
    const QString b = file(QStringLiteral("d/b.txt"));
    const QString dir = a.left(a.lastIndexOf(QLatin1Char('/')));
    const Case cases[] = {
        {"fixed name", a + "|up.jpg", {a + "|up.jpg"}, {"up.jpg"}},
        {"%s", a + "|x_%s", {a + "|x_a.jpg"}, {"x_a.jpg"}},
        {"only the first %s is filled", a + "|%s_%s", {a + "|a.jpg_%s"}, {"a.jpg_%s"}},
        {"directory with a prefix",
         dir + "|x_",
         {a + "|x_a.jpg", b + "|x_b.txt"},
         {"x_a.jpg", "x_b.txt"}},
        {"directory with a trailing /", dir + "//", {a, b}, {"a.jpg", "b.txt"}},
        {"pattern with %s", dir + "/*.txt|new_%s", {b + "|new_b.txt"}, {"new_b.txt"}},
        {"empty template is no name", a + "|", {a}, {"a.jpg"}},
    };
    for (const Case& c : cases) {
        UploadList list;
        EXPECT_TRUE(list.Add(c.item)) << c.name;
        EXPECT_EQ(list.texts(), c.texts) << c.name;
        QList<QByteArray> remote;
        for (const UploadList::Entry& entry : list.entries())
            remote.append(entry.remoteName());
        EXPECT_EQ(remote, c.remoteNames) << c.name;
    }
}

TEST_F(UploadListTest, DuplicatesKeepOneEntryButCaseMatters)
{
    const QString lower = file(QStringLiteral("a.jpg"), 10);
    const QString upper = file(QStringLiteral("A.jpg"), 20);
    const QString longer = file(QStringLiteral("a.jpg.bak"), 40);
    EXPECT_TRUE(m_list.Add(longer));
    EXPECT_TRUE(m_list.Add(lower + ";" + lower));
    EXPECT_TRUE(m_list.Add(lower + "|other.jpg"));
    EXPECT_TRUE(m_list.Add(upper));
    EXPECT_EQ(m_list.Count(), 3);
    EXPECT_EQ(m_list.Size(), 70);
}

TEST_F(UploadListTest, MaxSizeStopsTheAddAndKeepsWhatWasAdded)
{
    const QString first = file(QStringLiteral("first.jpg"), 60 * 1024);
    const QString second = file(QStringLiteral("second.jpg"), 50 * 1024);
    m_list.setMaxSize(100 * 1024);
    EXPECT_FALSE(m_list.Add(first + ";" + second));
    EXPECT_EQ(texts(), QStringList({first}));
    EXPECT_EQ(m_list.statusText(), QStringLiteral("ファイルサイズオーバー 100KB"));

    // Through a pattern the same bound applies.
    UploadList list;
    list.setMaxSize(100 * 1024);
    EXPECT_FALSE(list.Add(path(QStringLiteral("*.jpg"))));
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(UploadListTest, NamedFilesThatCannotBeSentStopTheAdd)
{
    struct Case
    {
        const char* name;
        QString file;
        qint64 size;
        QString status;
    };
    const Case cases[] = {
        {"empty file", QStringLiteral("empty.jpg"), 0, QStringLiteral("ファイルサイズ 0 %1")},
        {"no Shift-JIS form", QStringLiteral("한국.jpg"), 10,
         QStringLiteral("ファイルアクセスエラー %1")},
        {"line break in the name", QStringLiteral("a\r\nDELE x.jpg"), 10,
         QStringLiteral("ファイルアクセスエラー %1")},
        {"missing file is a pattern that matches nothing", QStringLiteral("missing.jpg"), -1,
         QString()},
    };
    const QString later = file(QStringLiteral("later.jpg"));
    for (const Case& c : cases) {
        const QString bad = c.size >= 0 ? file(c.file, c.size) : path(c.file);
        UploadList list;
        const bool ended = list.Add(bad + ";" + later);
        EXPECT_EQ(list.statusText(), c.status.isEmpty() ? QString() : c.status.arg(bad)) << c.name;
        EXPECT_EQ(ended, c.status.isEmpty()) << c.name;
        EXPECT_EQ(list.Count(), c.status.isEmpty() ? 1 : 0) << c.name;
        if (c.size >= 0)
            QFile::remove(bad);
    }
}

TEST_F(UploadListTest, UnreadableFiles)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString locked = file(QStringLiteral("d/locked.jpg"));
    const QString open = file(QStringLiteral("d/open.jpg"));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    EXPECT_FALSE(m_list.Add(locked));
    EXPECT_EQ(m_list.statusText(), QStringLiteral("ファイルアクセスエラー %1").arg(locked));
    // Found through the directory it is skipped silently.
    EXPECT_TRUE(m_list.Add(path(QStringLiteral("d"))));
    EXPECT_EQ(texts(), QStringList({open}));
}

TEST_F(UploadListTest, DirectoryScanSkipsNamesThatCannotBeSent)
{
    file(QStringLiteral("d/한국.jpg"));
    file(QStringLiteral("d/a\nb.jpg"));
    const QString good = file(QStringLiteral("d/写真.jpg"));
    EXPECT_TRUE(m_list.Add(path(QStringLiteral("d"))));
    EXPECT_EQ(texts(), QStringList({good}));
}

TEST_F(UploadListTest, CharsetGivesConvertedSendAsNames)
{
    const QString japanese = file(QStringLiteral("写真.jpg"));
    const QString ascii = file(QStringLiteral("photo.jpg"));
    struct Case
    {
        const char* name;
        QString charset;
        QString item;
        QByteArray remote;
        QString text;
    };
    const Case cases[] = {
        {"utf8", "utf8", japanese, QStringLiteral("写真.jpg").toUtf8(), japanese + "|写真.jpg"},
        {"UTF8 in any case", "UTF8", japanese, QStringLiteral("写真.jpg").toUtf8(),
         japanese + "|写真.jpg"},
        {"euc with a template", "euc", japanese + "|up_%e", QByteArray("up_\xbc\xcc\xbf\xbf.jpg"),
         japanese + "|up_写真.jpg"},
        {"ucs2 sends the whole name in UTF-16", "ucs2", japanese,
         QByteArray("\x99\x51\x1f\x77.\0j\0p\0g\0", 12), japanese + "|写真.jpg"},
        {"sjis keeps Shift-JIS", "sjis", japanese, QByteArray("\x8e\xca\x90\x5e.jpg"), japanese},
        {"an ASCII name gets no send-as name", "utf8", ascii, QByteArray("photo.jpg"), ascii},
    };
    for (const Case& c : cases) {
        UploadList list;
        list.setCharset(c.charset);
        EXPECT_TRUE(list.Add(c.item)) << c.name;
        ASSERT_EQ(list.Count(), 1) << c.name;
        EXPECT_EQ(list.entries()[0].remoteName(), c.remote) << c.name;
        EXPECT_EQ(list.texts(), QStringList({c.text})) << c.name;
    }
}

TEST_F(UploadListTest, RemoveCountLineAndClear)
{
    EXPECT_EQ(m_list.countLine(), QStringLiteral("ファイル数： 0    0KB"));
    const QString small = file(QStringLiteral("b.jpg"), 100);
    const QString big = file(QStringLiteral("a.jpg"), 3000);
    EXPECT_TRUE(m_list.Add(small));
    EXPECT_EQ(m_list.countLine(), QStringLiteral("ファイル数： 1    1KB"));
    EXPECT_TRUE(m_list.Add(big));
    EXPECT_EQ(m_list.countLine(), QStringLiteral("ファイル数： 2    3KB"));

    // The size taken when the entry was added is taken off, whatever the file is now.
    file(QStringLiteral("a.jpg"), 5);
    EXPECT_TRUE(m_list.Remove(0));
    EXPECT_EQ(texts(), QStringList({small}));
    EXPECT_EQ(m_list.Size(), 100);
    EXPECT_FALSE(m_list.Remove(1));
    EXPECT_FALSE(m_list.Remove(-1));

    m_list.Clear();
    EXPECT_EQ(m_list.Count(), 0);
    EXPECT_EQ(m_list.Size(), 0);
}
