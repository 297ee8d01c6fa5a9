#include "SinaisJanela.h"

#include <QMetaObject>
#include <QObject>

#include <mutex>

namespace {

// The window that hears of the signals; the mutex keeps it from going while
// a signal is handed to its event loop.
std::mutex TravaJanela;
QObject* Janela = nullptr;
std::function<void()> Termina;
int Pendentes = 0;  // signals that came before the window

void Entrega() {
    QMetaObject::invokeMethod(
        Janela, [termina = Termina] { termina(); }, Qt::QueuedConnection);
}

}  // namespace

TEsperaSinais DesviaSinais() {
    return TEsperaSinais({SinalTermino::Termino, SinalTermino::Interrupcao}, [](SinalTermino) {
        std::lock_guard trava(TravaJanela);
        if (Janela) Entrega();
        else ++Pendentes;
    });
}

int SinaisAguardandoJanela() {
    std::lock_guard trava(TravaJanela);
    return Pendentes;
}

void TerminaComSinais(QObject* janela, std::function<void()> termina) {
    std::lock_guard trava(TravaJanela);
    Janela = janela;
    Termina = std::move(termina);
    QObject::connect(janela, &QObject::destroyed, [janela] {
        std::lock_guard t(TravaJanela);
        if (Janela == janela) Janela = nullptr;
    });
    for (; Pendentes > 0; --Pendentes) Entrega();
}
