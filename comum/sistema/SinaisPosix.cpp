// The signals that end a program, taken with sigwait on one thread of their own.
#include "Sistema.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

namespace {

int Numero(SinalTermino sinal) {
    switch (sinal) {
        case SinalTermino::Interrupcao: return SIGINT;
        case SinalTermino::Termino: return SIGTERM;
        case SinalTermino::Desligamento: return SIGHUP;
    }
    return SIGTERM;
}

SinalTermino DoNumero(int numero) {
    return numero == SIGINT   ? SinalTermino::Interrupcao
           : numero == SIGHUP ? SinalTermino::Desligamento
                              : SinalTermino::Termino;
}

}  // namespace

int SituacaoDeSaida(SinalTermino sinal) { return 128 + Numero(sinal); }

struct TEsperaSinais::Estado {
    sigset_t sinais{};
    std::atomic<bool> terminando{false};
    std::thread linha;
};

TEsperaSinais::TEsperaSinais(std::initializer_list<SinalTermino> sinais, std::function<void(SinalTermino)> aoSinal)
    : estado_(std::make_unique<Estado>()) {
    sigemptyset(&estado_->sinais);
    for (const auto s : sinais) sigaddset(&estado_->sinais, Numero(s));
    if (sinais.size() == 0 || ::pthread_sigmask(SIG_BLOCK, &estado_->sinais, nullptr) != 0) {
        estado_.reset();
        return;
    }
    Estado& e = *estado_;
    e.linha = std::thread([&e, aoSinal = std::move(aoSinal)] {
        for (int sinal; ::sigwait(&e.sinais, &sinal) == 0;) {
            if (e.terminando) return;
            aoSinal(DoNumero(sinal));
        }
    });
}

TEsperaSinais::~TEsperaSinais() {
    if (!estado_) return;
    // One of its own signals, sent to the waiting thread alone, wakes it to end.
    estado_->terminando = true;
    int primeiro = SIGTERM;
    for (const int s : {SIGINT, SIGTERM, SIGHUP})
        if (sigismember(&estado_->sinais, s) == 1) {
            primeiro = s;
            break;
        }
    ::pthread_kill(estado_->linha.native_handle(), primeiro);
    estado_->linha.join();
}

bool TEsperaSinais::Ativa() const { return estado_ != nullptr; }

void IgnoraSinaisDeGravacao() {
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}
