// The start-up version check's platform in the window program: its box goes
// through the windows' dialogs (so a window test answers it as it answers the
// window's own), the updater is started as its own process, and the program
// is ended as the window says.
#pragma once

#include "VerificacaoVersao.h"

#include <functional>

class QWidget;

class TPlataformaJanela : public TPlataforma {
public:
    TPlataformaJanela(QWidget* pai, std::function<void()> termina);
    void Mensagem(const std::string& titulo, const std::string& texto, Icone icone) override;
    void IniciaProcesso(const std::string& programa, const std::vector<std::string>& argumentos) override;
    void TerminaAplicacao() override;

private:
    QWidget* pai_;
    std::function<void()> termina_;
};
