#pragma once

#include "tests/support/MessageBoxRecorder.h"
#include "uploader/support/TovraMessageBox.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// What the control's tests start from: a file of 10 bytes to list, in a
// temporary directory, and a recorder that answers every message box at
// once, No to a question.
class ControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("a.jpg"));
        QFile file(m_file);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpeg bytes");
        m_boxes.answer = MessageBoxHook::Answer::No;
    }

    // Each box the control showed, as "caption|text".
    QStringList boxTexts() const
    {
        QStringList texts;
        for (const MessageBoxRecorder::Box& box : m_boxes.boxes)
            texts << box.caption + QLatin1Char('|') + box.text;
        return texts;
    }

    QTemporaryDir m_dir;
    QString m_file;
    MessageBoxRecorder m_boxes{TovraMessageBox::hook()};
};
