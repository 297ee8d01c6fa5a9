// ReducaoZ: the Z-reduction window on its own, on the database that
// dbxconnections.ini beside the program names, until the main window's menu
// opens it.
#include "ReducaoZ.h"
#include "TraducaoQt.h"

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {

int CanalSinal[2] = {-1, -1};

// SIGTERM and SIGINT end the program as the main window's do: the window
// closes without a question. They are blocked in every thread from the start
// and taken by one thread of their own, so that the embedded database engine,
// which otherwise takes them for its own shutdown, never sees them and the
// window is never left on an engine that has shut down.
void DesviaSinais() {
    if (::pipe(CanalSinal) != 0) return;
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    std::thread([sinais] {
        for (int sinal; ::sigwait(&sinais, &sinal) == 0;) {
            const char c = 1;
            if (::write(CanalSinal[1], &c, 1) != 1) return;
        }
    }).detach();
}

void TerminaComSinais(TFrmReducaoZ& janela) {
    if (CanalSinal[0] < 0) return;
    auto* aviso = new QSocketNotifier(CanalSinal[0], QSocketNotifier::Read, &janela);
    QObject::connect(aviso, &QSocketNotifier::activated, &janela, [&janela] {
        char c;
        [[maybe_unused]] const auto r = ::read(CanalSinal[0], &c, 1);
        janela.Termina();
    });
}

}  // namespace

int main(int argc, char** argv) {
    DesviaSinais();  // before any other thread exists
    QApplication aplicacao(argc, argv);
    InstalaTraducaoQt();
    TFDMExporta modulo;
    TFrmReducaoZ janela(modulo.SQLConnectionPRAXO);
    TerminaComSinais(janela);
    janela.exec();
    return 0;
}
