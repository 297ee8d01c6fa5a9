#include "SinaisJanela.h"

#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace {
int CanalSinal[2] = {-1, -1};
}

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

void TerminaComSinais(QObject* janela, std::function<void()> termina) {
    if (CanalSinal[0] < 0) return;
    auto* aviso = new QSocketNotifier(CanalSinal[0], QSocketNotifier::Read, janela);
    QObject::connect(aviso, &QSocketNotifier::activated, janela, [termina = std::move(termina)] {
        char c;
        [[maybe_unused]] const auto r = ::read(CanalSinal[0], &c, 1);
        termina();
    });
}
