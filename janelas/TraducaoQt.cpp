#include "TraducaoQt.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

bool InstalaTraducaoQt() {
    static QTranslator traducao;
    static const bool carregada = [] {
        const QString pasta = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        for (const char* nome : {"qtbase_pt_BR", "qt_pt_BR"})
            if (traducao.load(QString::fromLatin1(nome), pasta)) return true;
        return false;
    }();
    static const bool instalada = carregada && QCoreApplication::installTranslator(&traducao);
    // A desktop's own file dialogs would speak the desktop's language: Qt's
    // dialogs, translated above, are used instead.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    return instalada;
}
