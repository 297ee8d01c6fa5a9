#include "ConexaoSQL.h"

#include "ArquivoIni.h"
#include "ErroSistema.h"
#include "Texto.h"

#include <cerrno>
#include <cstdlib>

namespace {

std::string Juntos(const std::vector<std::string>& nomes) {
    std::string r;
    for (const auto& n : nomes) r += (r.empty() ? "" : ", ") + n;
    return r;
}

}  // namespace

std::string ExplicaFalhaAoAbrir(const std::string& banco, const fb::ErroBanco& e) {
    using fb::Causa;
    const std::string ini = " na seção [EMPRESA] de dbxconnections.ini";
    const char* firebird = std::getenv("FIREBIRD");
    const std::string travas = fb::PastaDeTravas();
    switch (banco.empty() ? Causa::Outra : e.QualCausa()) {
        case Causa::JaExplicada: return e.what();
        case Causa::EmUso: {
            const auto processos = fb::ProcessosComArquivo(banco);
            return "O banco de dados " + banco + " está em uso por outro programa" +
                   (processos.empty() ? "" : " (" + Juntos(processos) + ")") +
                   " que não permite compartilhá-lo. Feche esse programa, ou acesse o banco por um "
                   "servidor Firebird, e tente de novo.";
        }
        case Causa::NaoEBanco:
            return "O arquivo " + banco + " não é um banco de dados Firebird. Confira o valor de Database" + ini + ".";
        case Causa::Inexistente:
            return "O banco de dados " + banco + " não existe. Confira o valor de Database" + ini + ".";
        case Causa::SemAcesso:
            return "Não foi possível abrir o banco de dados " + banco +
                   (e.ErroSistema() ? ": " + DescricaoErroSistema(e.ErroSistema()) : std::string()) +
                   ". Confira se o arquivo existe e se este usuário pode lê-lo e gravá-lo.";
        case Causa::SomenteLeitura:
            return "O banco de dados " + banco +
                   " não pode ser gravado por este usuário (o arquivo, ou o disco "
                   "em que está, é somente leitura). Dê a este usuário permissão de gravar no arquivo e tente "
                   "de novo.";
        case Causa::Login:
            return "O servidor recusou o usuário e a senha ao abrir o banco de dados " + banco +
                   ". Confira User_Name e Password" + ini + ".";
        case Causa::ServidorFora:
        case Causa::ConexaoPerdida:
            return "Não foi possível falar com o servidor do banco de dados " + banco +
                   ". Confira se o servidor Firebird está ligado e se o endereço está certo.";
        case Causa::ServicoErrado:
            return "No endereço de " + banco +
                   " responde um serviço que não é o servidor Firebird. Confira "
                   "o servidor e a porta de Database" +
                   ini + " (a porta do Firebird costuma ser 3050).";
        case Causa::PastaMotor:
            return "O motor do banco de dados não conseguiu usar a pasta de travas " + travas +
                   (e.ErroSistema() == ENOTDIR ? " (ela é um arquivo, não uma pasta)"
                    : e.ErroSistema()          ? " (" + DescricaoErroSistema(e.ErroSistema()) + ")"
                                               : std::string()) +
                   ". Confira se ela é uma pasta que este usuário pode gravar, ou aponte FIREBIRD_LOCK para "
                   "outra, e tente de novo.";
        case Causa::InstalacaoMotor:
            if (firebird && *firebird && !fb::PastaConfiguracaoPropria())
                return std::string("A variável de ambiente FIREBIRD aponta para ") + firebird +
                       ", onde falta parte da instalação do Firebird (os conjuntos de caracteres). Corrija "
                       "a variável ou remova-a, e tente de novo.";
            return "A instalação do Firebird deste computador está incompleta (faltam os conjuntos de "
                   "caracteres). Reinstale o Firebird e tente de novo.";
        case Causa::CaminhoInvalido:
            return "O caminho do banco de dados " + banco +
                   " tem caracteres que não puderam ser passados ao "
                   "Firebird. Confira o valor de Database" +
                   ini + ".";
        default: return "Não foi possível abrir o banco de dados " + banco + ".";
    }
}

namespace {

// What went wrong when the database would not open, and what to do about it;
// the engine's own text follows as a detail.
[[noreturn]] void FalhaAoAbrir(const std::string& banco, const fb::ErroBanco& e) {
    std::string texto;
    if (banco.empty()) texto = "O arquivo de configuração não informa o banco de dados (Database, seção [EMPRESA]).";
    else texto = ExplicaFalhaAoAbrir(banco, e);
    if (e.QualCausa() == fb::Causa::JaExplicada) throw e;
    fb::ErroBanco traduzido(texto + "\n(Detalhe: " + e.what() + ")", e.Codigos());
    traduzido.DefineErroSistema(e.ErroSistema());
    throw traduzido;
}

}  // namespace

std::string TConexaoSQL::ValorParametro(std::string_view chave) const {
    for (const auto& linha : Parametros) {
        const auto igual = linha.find('=');
        const std::string_view k = std::string_view(linha).substr(0, igual == std::string::npos ? linha.size() : igual);
        if (IguaisSemCaixa(AparaEspacos(k), chave))
            return igual == std::string::npos ? std::string() : linha.substr(igual + 1);
    }
    return {};
}

fb::Conexao& TConexaoSQL::Conexao() {
    std::lock_guard trava(trava_);
    if (!conexao_.Aberta()) {
        if (AntesDeConectar) AntesDeConectar();
        const std::string banco(AparaEspacos(ValorParametro("Database")));
        fb::Credenciais c{ValorParametro("User_Name"), ValorParametro("Password"), {}};
        try {
            if (banco.empty()) throw fb::ErroBanco("Database vazio");
            conexao_ = fb::Conexao::Abre(banco, c);
        } catch (const fb::ErroBanco& e) {
            FalhaAoAbrir(banco, e);
        }
        anexoAtivo_ = &conexao_;
    }
    return conexao_;
}

fb::Transacao& TConexaoSQL::TransacaoLeitura() {
    fb::Conexao& c = Conexao();
    if (!leitura_ || geracaoLeitura_ != c.Geracao()) {
        leitura_.reset();
        leitura_ = std::make_unique<fb::Transacao>(c, true, leituraInstantanea_);
        geracaoLeitura_ = c.Geracao();
    }
    return *leitura_;
}

void TConexaoSQL::DescartaTransacaoLeitura() {
    std::lock_guard trava(trava_);
    leitura_.reset();
}

void TConexaoSQL::Desconecta() {
    std::lock_guard trava(trava_);
    leitura_.reset();
    anexoAtivo_ = nullptr;
    conexao_.Fecha();
}

void TConexaoSQL::Interrompe() {
    if (auto* c = anexoAtivo_.load()) c->Interrompe();
}
