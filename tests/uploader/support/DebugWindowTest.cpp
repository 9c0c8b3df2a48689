#include "uploader/support/DebugWindow.h"

#include <QPointF>
#include <gtest/gtest.h>

TEST(DebugWindow, FormatsNumbersTextsAndLists)
{
    struct Case
    {
        const char* name;
        QVariant data;
        QString text;
    };
    const Case cases[] = {
        {"16-bit integer", QVariant::fromValue<short>(-7), "-7\n"},
        {"32-bit integer", QVariant(42), "42\n"},
        {"double", QVariant(2.5), "2.500000\n"},
        {"float", QVariant::fromValue(0.25f), "0.250000\n"},
        {"text", QVariant(QStringLiteral("日本 text")), "日本 text\n"},
        {"list of three", QVariant(QVariantList{1, 2.5, QStringLiteral("x")}), "1\n2.500000\nx\n"},
        {"other types write nothing", QVariant(QPointF(1, 2)), ""},
        {"empty variant", QVariant(), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebugWindow::format(c.data), c.text) << c.name;
}

TEST(DebugWindow, WithoutADisplayNothingIsOpened)
{
    DebugWindow::setDisplayOverride(false);
    DebugWindow::DebugWrite(QVariant(1));
    DebugWindow::DebugClear();
    EXPECT_EQ(DebugWindow::contents(), QString());
    DebugWindow::setDisplayOverride(std::nullopt);
}

TEST(DebugWindow, OneSharedWindowAppendsAndClears)
{
    DebugWindow::setDisplayOverride(true);
    DebugWindow::DebugClear();
    DebugWindow::DebugWrite(QVariant(QVariantList{1, 2.5, QStringLiteral("three")}));
    DebugWindow::DebugWrite(QVariant(QStringLiteral("four")));
    EXPECT_EQ(DebugWindow::contents(), QStringLiteral("1\n2.500000\nthree\nfour\n"));
    DebugWindow::DebugClear();
    EXPECT_EQ(DebugWindow::contents(), QString());
    DebugWindow::setDisplayOverride(std::nullopt);
}
