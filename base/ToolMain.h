#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>

// The main of a command-line tool built as a class: UTF-8 output whatever the
// locale, and the arguments without the program's name.
template <typename Tool>
int runToolMain(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return Tool(out, err).run(arguments);
}
