#include "PlataformaJanela.h"

#include "Dialogos.h"

namespace {

IconeMensagem IconeDaCaixa(TPlataforma::Icone icone) {
    switch (icone) {
        case TPlataforma::Icone::Informacao: return IconeMensagem::Informacao;
        case TPlataforma::Icone::Aviso: return IconeMensagem::Aviso;
        case TPlataforma::Icone::Erro: return IconeMensagem::Erro;
    }
    return IconeMensagem::Informacao;
}

}  // namespace

TPlataformaJanela::TPlataformaJanela(QWidget* pai, std::function<void()> termina)
    : pai_(pai), termina_(std::move(termina)) {}

void TPlataformaJanela::Mensagem(const std::string& titulo, const std::string& texto, Icone icone) {
    MostraMensagem(pai_, titulo, texto, IconeDaCaixa(icone));
}

void TPlataformaJanela::IniciaProcesso(const std::string& programa, const std::vector<std::string>& argumentos) {
    IniciaProcessoDestacado(programa, argumentos);
}

void TPlataformaJanela::TerminaAplicacao() { termina_(); }
