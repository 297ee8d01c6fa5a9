// The main of a window test program: Qt on its offscreen platform (unless
// QT_QPA_PLATFORM names another, to watch the tests on a display), the
// application's name, and Qt's dialogs in Portuguese whatever the machine's
// language.
#pragma once

#include "TraducaoQt.h"

#include <QApplication>
#include <gtest/gtest.h>

inline int RodaTestesNaTela(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "C");
    qputenv("LC_ALL", "C");
    qputenv("LANGUAGE", "C");
    QApplication aplicacao(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Praxo - Sintegra"));
    InstalaTraducaoQt();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
