// SIGTERM and SIGINT end a window program as a person's Fechar would, without
// a question. They are taken by the system's one waiter of signals
// (TEsperaSinais), so that the embedded database engine, which otherwise
// takes them for its own shutdown, never sees them and no call of it is
// interrupted; the window hears of them through its event loop.
#pragma once

#include "Sistema.h"

#include <functional>

class QObject;

// First thing in main, before any other thread exists; what it returns is
// kept until main ends. A signal that comes before the window exists waits
// for it.
[[nodiscard]] TEsperaSinais DesviaSinais();
// Once the window exists: `termina` runs on the window's thread for each signal.
void TerminaComSinais(QObject* janela, std::function<void()> termina);
// For the tests: the signals that came before the window and wait for it.
int SinaisAguardandoJanela();
