// What the start-up version check asks of the platform: a message box,
// starting another program, ending this one. The window program implements it
// over its dialogs, so that its tests answer the box as they answer the
// window's; the tests of this layer with a recorder.
#pragma once

#include "Sistema.h"  // IniciaProcessoDestacado, the usual IniciaProcesso

#include <string>
#include <vector>

class TPlataforma {
public:
    enum class Icone { Informacao, Aviso, Erro };

    virtual ~TPlataforma() = default;
    // A modal message box with an OK button; lines are separated by "\r".
    virtual void Mensagem(const std::string& titulo, const std::string& texto, Icone icone) = 0;
    // Starts a program as a new process, minimised where the platform has
    // windows, without waiting for it and without a shell.
    virtual void IniciaProcesso(const std::string& programa, const std::vector<std::string>& argumentos) = 0;
    // Asks the application to end once the current event handling returns.
    virtual void TerminaAplicacao() = 0;
};
