// ReducaoZ: the Z-reduction window on its own, on the database that
// dbxconnections.ini beside the program names, until the main window's menu
// opens it. SIGTERM and SIGINT end it as the main window's end theirs.
#include "ReducaoZ.h"
#include "SinaisJanela.h"
#include "TraducaoQt.h"

#include <QApplication>

int main(int argc, char** argv) {
    const auto sinais = DesviaSinais();  // before any other thread exists
    QApplication aplicacao(argc, argv);
    InstalaTraducaoQt();
    TFDMExporta modulo;
    TFrmReducaoZ janela(modulo.SQLConnectionPRAXO);
    TerminaComSinais(&janela, [&janela] { janela.Termina(); });
    janela.exec();
    return 0;
}
