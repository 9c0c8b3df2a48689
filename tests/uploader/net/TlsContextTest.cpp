#include "uploader/net/TlsContext.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

namespace {

// A self-signed certificate in PEM made with openssl at path; empty, or
// openssl's own words when it failed.
std::string makeCertificate(const QString& path, const QString& keyPath)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), path});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return "openssl: " + openssl.readAll().toStdString();
    return {};
}

} // namespace

// Uploads share the context of their options; a CA file is read again once
// it changed, and one that cannot be read fails every time.
TEST(TlsContext, SharedContextIsMadeOncePerOptionsAndCaFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    const QString other = dir.filePath(QStringLiteral("other.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    ASSERT_EQ(makeCertificate(ca, key), "");
    ASSERT_EQ(makeCertificate(other, key), "");
    const TlsContext::Options caOptions{true, ca.toStdString()};
    const TlsContext::Options insecure{false, {}};

    std::string error;
    const auto first = TlsContext::shared(caOptions, &error);
    ASSERT_NE(first, nullptr) << error;

    struct Case
    {
        const char* name;
        TlsContext::Options options;
        // Runs before the context is asked for.
        void (*change)(const QString& ca, const QString& other);
        bool sameAsFirst;
    };
    const Case cases[] = {
        {"sameOptionsShareIt", caOptions, nullptr, true},
        {"noVerificationIsAnotherContext", insecure, nullptr, false},
        {"sameOptionsStillShareIt", caOptions, nullptr, true},
        // A rename gives the file another inode and size, as a package
        // update or an administrator replacing the file does.
        {"replacedCaFileIsReadAgain", caOptions,
         [](const QString& path, const QString& replacement) {
             QFile::remove(path);
             QFile::rename(replacement, path);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.change)
            c.change(ca, other);
        const auto context = TlsContext::shared(c.options, &error);
        ASSERT_NE(context, nullptr) << error;
        EXPECT_EQ(context == first, c.sameAsFirst);
        EXPECT_EQ(context->verifiesPeer(), c.options.verifyPeer);
    }
    EXPECT_EQ(TlsContext::shared(caOptions, &error), TlsContext::shared(caOptions, &error));

    const TlsContext::Options missing{true,
                                      dir.filePath(QStringLiteral("missing.pem")).toStdString()};
    for (int attempt = 0; attempt < 2; ++attempt) {
        error.clear();
        EXPECT_EQ(TlsContext::shared(missing, &error), nullptr);
        EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
    }
}
