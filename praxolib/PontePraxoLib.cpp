#include "PontePraxoLib.h"

#include "EntradasPraxoLib.h"
#include "Sistema.h"
#include "Texto.h"

namespace {

// The library, loaded for one call and unloaded however the call ends.
class Biblioteca {
public:
    explicit Biblioteca(const std::string& caminho) : biblioteca_(caminho) {
        if (!biblioteca_.Carregada()) throw ErroPraxoLib("PraxoLib.Dll não disponível.");
    }
    Biblioteca(const Biblioteca&) = delete;
    Biblioteca& operator=(const Biblioteca&) = delete;

    template <typename F>
    F Entrada(const char* nome) const {
        void* p = biblioteca_.Simbolo(nome);
        if (!p) throw ErroPraxoLib(std::string("Ponto de Entrada não encontrado na Dll do PRAXO - ") + nome);
        return reinterpret_cast<F>(p);
    }

    std::string UltimoErro() const {
        void* p = biblioteca_.Simbolo("UltimoErro");
        const char* t = p ? reinterpret_cast<TUltimoErro>(p)() : nullptr;
        return t ? t : "";
    }

private:
    TBibliotecaCompartilhada biblioteca_;
};

}  // namespace

TPontePraxoLib::TPontePraxoLib(std::string pasta) : pasta_(pasta.empty() ? PastaDoExecutavel() : std::move(pasta)) {}

std::string TPontePraxoLib::CaminhoBiblioteca() const { return std::string(AparaEspacos(pasta_ + "PraxoLib.dll")); }

bool TPontePraxoLib::ExisteAtualizacao(const std::string& versaoBanco, const std::string& versaoPrograma) const {
    Biblioteca b(CaminhoBiblioteca());
    const auto f = b.Entrada<TExisteAtualizacao>("ExisteAtualizacao");
    return f(versaoBanco.c_str(), versaoPrograma.c_str());
}

void TPontePraxoLib::GeraEAD(const std::string& texto, const std::string& arquivo, unsigned char indicador) const {
    Biblioteca b(CaminhoBiblioteca());
    const auto f = b.Entrada<TGeraEAD>("GeraEAD");
    if (!f(texto.c_str(), arquivo.c_str(), indicador)) {
        const std::string motivo = b.UltimoErro();
        throw ErroPraxoLib("Não foi possível assinar o arquivo " + arquivo +
                           (motivo.empty() ? std::string(".") : ": " + motivo));
    }
}

void TPontePraxoLib::VerificaGeraEAD() const {
    Biblioteca b(CaminhoBiblioteca());
    b.Entrada<TGeraEAD>("GeraEAD");
}
