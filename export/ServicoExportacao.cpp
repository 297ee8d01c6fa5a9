#include "ServicoExportacao.h"

#include "DMNelvora.h"
#include "Destino.h"
#include "Sintegra.h"
#include "Sistema.h"
#include "ThExporta.h"
#include "Verificacao.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

// The hold of one run on its target: a lock file beside it ("NAME.trava"),
// locked for the run's whole length. A second run on the same target, in this
// process or another, finds it locked.
class TravaDestino {
public:
    // Empty when held, or when there is nowhere to hold it (creating the file
    // itself will tell why); otherwise the reason, for the user.
    std::string Toma(const std::string& alvo) {
        if (trava_.Toma(alvo + ".trava") != TTravaArquivo::Resultado::Ocupada) return {};
        return "O arquivo " + alvo +
               " já está sendo gravado por outra exportação. Aguarde o fim dela ou escolha outro "
               "arquivo.";
    }
    void Solta() { trava_.Solta(); }

private:
    TTravaArquivo trava_;
};

}  // namespace

std::string NomeArquivoPeriodo(int empresa, Data inicio, Data fim) {
    const std::string prefixo = "SINTEGRA_" + std::to_string(empresa) + "_";
    if (inicio == PrimeiroDiaMes(inicio) && fim == UltimoDiaMes(inicio))
        return prefixo + NomeMes(static_cast<int>(static_cast<unsigned>(inicio.month()))) + "_" +
               std::to_string(static_cast<int>(inicio.year())) + ".TXT";
    return prefixo + TextoData(inicio, '-') + "_a_" + TextoData(fim, '-') + ".TXT";
}

struct TServicoExportacao::Estado {
    Estado(PedidoExportacao p, TProgressoExportacao& pr) : pedido(std::move(p)), progresso(pr) {}

    PedidoExportacao pedido;
    TProgressoExportacao& progresso;
    std::string pasta;  // where the file lies, with its separator
    std::string nome;   // the file's name in that folder
    EstadoExportacao estado;
    std::unique_ptr<TFDMExporta> dm;
    std::unique_ptr<sintegra::tSintegra> gerador;
    TravaDestino travaAlvo;

    std::thread linha;
    std::thread vigia;  // stops the engine's statement again and again after a stop request
    mutable std::mutex mutex;
    std::condition_variable mudou;
    bool viva = false;
    bool iniciada = false;
    ResultadoExportacao resultado;

    void Para();
    void Corre(std::function<void(const ResultadoExportacao&)> aoTerminar, std::function<void()> antes,
               std::function<void(const std::string&, TFDMExporta&)> antesDaEtapa);
    void Recusa(std::string motivo) {
        resultado.fim = FimExportacao::Falhou;
        resultado.mensagem = std::move(motivo);
    }
};

TServicoExportacao::TServicoExportacao(PedidoExportacao pedido, TProgressoExportacao& progresso)
    : e_(std::make_unique<Estado>(std::move(pedido), progresso)) {
    auto& p = e_->pedido;
    if (p.pastaPrograma.empty()) p.pastaPrograma = PastaDoExecutavel();
    if (!p.pastaPrograma.empty() && p.pastaPrograma.back() != '/') p.pastaPrograma += '/';
    if (p.opcoes.modoPafEcf) p.opcoes.pafEcf = p.opcoes.itensCupom = true;
    e_->pasta = p.pastaPrograma;
    if (!p.arquivo) {
        e_->nome = NomeArquivoPeriodo(p.opcoes.empresa, p.opcoes.dataInicial, p.opcoes.dataFinal);
    } else if (!p.arquivo->empty() && p.arquivo->front() == '/') {
        const std::filesystem::path caminho(*p.arquivo);
        e_->pasta = caminho.parent_path().string() + "/";
        e_->nome = caminho.filename().string();
    } else {
        e_->nome = *p.arquivo;  // may name a folder below the program's
    }
    e_->resultado.arquivo = e_->pasta + e_->nome;
}

TServicoExportacao::~TServicoExportacao() {
    if (Viva()) Interrompe();
    Aguarda();
}

std::string TServicoExportacao::Arquivo() const { return e_->pasta + e_->nome; }

bool TServicoExportacao::Inicia(std::function<void(const ResultadoExportacao&)> aoTerminar) {
    auto& e = *e_;
    if (e.iniciada) throw std::logic_error("TServicoExportacao::Inicia: the run was started already");
    e.iniciada = true;
    const auto& o = e.pedido.opcoes;
    if (o.empresa <= 0) {
        e.Recusa("Nenhuma empresa foi escolhida.");
        return false;
    }
    if (o.dataInicial == Data{} || o.dataFinal == Data{} || o.dataInicial > o.dataFinal) {
        e.Recusa("O período informado é inválido.");
        return false;
    }
    e.dm = std::make_unique<TFDMExporta>(e.pedido.pastaPrograma);
    if (!e.pedido.arquivoConfiguracao.empty()) e.dm->DefineArquivoConfiguracao(e.pedido.arquivoConfiguracao);
    // The run's reads see the database as it was at their start.
    e.dm->SQLConnectionPRAXO.DefineLeituraInstantanea(true);
    const std::string alvo = Arquivo();
    try {
        // Nothing is read before the destination is known to be sound.
        if (!e.nome.empty()) {
            if (auto motivo = MotivoDestinoRecusado(*e.dm, alvo); !motivo.empty()) {
                e.Recusa(std::move(motivo));
                e.dm.reset();
                return false;
            }
        }
    } catch (const std::exception& erro) {
        e.Recusa(erro.what());
        e.dm.reset();
        return false;
    }
    if (!e.nome.empty() && e.nome.back() != '/') {
        if (auto motivo = e.travaAlvo.Toma(alvo); !motivo.empty()) {
            e.Recusa(std::move(motivo));
            e.dm.reset();
            return false;
        }
    }
    // No run starts on a file that cannot be created; a name that is a folder
    // would only fail when the finished file takes it.
    e.gerador = std::make_unique<sintegra::tSintegra>(e.pasta);
    if (!e.gerador->AbreArquivo(e.nome) || std::filesystem::is_directory(e.gerador->NomeArquivoCompleto())) {
        e.gerador->AbandonaArquivo();
        e.Recusa(e.gerador->MensagemFalhaCriacao());
        e.gerador.reset();
        e.travaAlvo.Solta();
        e.dm.reset();
        return false;
    }
    e.resultado.arquivo = e.gerador->NomeArquivoCompleto();
    {
        std::lock_guard guarda(e.mutex);
        e.viva = true;
    }
    e.estado.Exportando = true;
    e.linha = std::thread(
        [&e, aoTerminar = std::move(aoTerminar), antes = AntesDaExportacao, antesDaEtapa = AntesDaEtapa]() mutable {
            e.Corre(std::move(aoTerminar), std::move(antes), std::move(antesDaEtapa));
        });
    return true;
}

void TServicoExportacao::Estado::Corre(std::function<void(const ResultadoExportacao&)> aoTerminar,
                                       std::function<void()> antes,
                                       std::function<void(const std::string&, TFDMExporta&)> antesDaEtapa) {
    // The lowest priority above idle, so that a window stays responsive.
    BaixaPrioridadeDaLinha();
    ResultadoExportacao r;
    r.arquivo = resultado.arquivo;
    auto parado = [&] { return estado.Interrompe || estado.CancelaExportacao; };
    auto fimParado = [&] {
        r.fim = estado.Interrompe ? FimExportacao::Interrompida : FimExportacao::Cancelada;
        gerador->AbandonaArquivo();
        progresso.Espera(false);
        progresso.CursorEspera(false);
        progresso.Descricao(r.fim == FimExportacao::Interrompida ? "A exportação foi interrompida."
                                                                 : TextoExportacaoCancelada);
    };
    // `informa`: the text goes to the progress's Erro; otherwise the caller
    // shows Resultado().mensagem as it sees fit.
    auto falha = [&](std::string texto, bool informa) {
        gerador->AbandonaArquivo();
        r.fim = FimExportacao::Falhou;
        r.mensagem = std::move(texto);
        r.erroInformado = informa;
        progresso.Espera(false);
        progresso.CursorEspera(false);
        progresso.TotalRegistros("0");
        progresso.Descricao("A exportação falhou.");
        if (informa) progresso.Erro(r.mensagem);
    };
    try {
        if (antes) antes();
        const auto& o = pedido.opcoes;
        // A file that must be signed fails before anything is read when the
        // maker's library cannot sign it.
        if (o.modoPafEcf) dm->Ponte.VerificaGeraEAD();
        bool existe = false;
        if (!parado()) {
            progresso.Espera(true);
            existe = PreparaExportacao(*dm, o);
            progresso.Espera(false);
        }
        if (parado()) {
            fimParado();
        } else if (!existe) {
            falha(dm->MotivoEmpresaAusente(o.empresa), false);
        } else if (dm->CDSSaidas.Vazio() && !pedido.exportaSemMovimento) {
            falha("Não existem informações a serem exportadas para a empresa " + std::to_string(o.empresa) +
                      " no período de " + TextoData(o.dataInicial) + " a " + TextoData(o.dataFinal) + ".",
                  false);
        } else {
            if (o.registro88 && dm->CDSContador.Vazio())
                progresso.Aviso("A empresa " + std::to_string(o.empresa) +
                                " não tem responsável técnico (contador) cadastrado: o registro 88EC sai em "
                                "branco.");
            ThExporta run(*dm, *gerador, o, estado, progresso);
            if (antesDaEtapa) run.AntesDaEtapa = [&](const std::string& etapa) { antesDaEtapa(etapa, *dm); };
            if (run.Executa()) {
                r.fim = FimExportacao::Exportada;
                const auto& g = *gerador;
                auto& c = r.contagem;
                c.r50 = g.Qtd50();
                c.r54 = g.Qtd54();
                c.r60 = g.Qtd60();
                c.r61 = g.Qtd61();
                c.r74 = g.Qtd74();
                c.r75 = g.Qtd75();
                c.r88 = g.Qtd88();
                c.r90 = g.QtdTotal() - (c.r50 + c.r54 + c.r60 + c.r61 + c.r74 + c.r75 + c.r88);
                c.linhas = g.QtdTotal() + 2;
                if (pedido.verifica) {
                    // The file checked as the authority's validator would.
                    const auto v = verificacao::VerificaArquivoExportado(r.arquivo, pedido.achadosVerificacao);
                    r.verificado = true;
                    r.errosVerificacao = v.Erros;
                    r.avisosVerificacao = v.Avisos;
                    r.textoVerificacao = v.Texto;
                }
            } else if (run.Interrompida()) {
                r.fim = FimExportacao::Interrompida;
            } else if (run.Cancelada()) {
                r.fim = FimExportacao::Cancelada;
            } else {
                r.fim = FimExportacao::Falhou;
                r.erroInformado = true;
            }
        }
    } catch (const std::exception& erro) {
        if (parado()) fimParado();
        else falha(erro.what(), true);
    }
    if (r.fim != FimExportacao::Exportada) gerador->AbandonaArquivo();
    estado.Exportando = false;
    estado.CancelaExportacao = false;
    // The cleanup on every ending: the attachment, the writer and the hold.
    {
        std::lock_guard guarda(mutex);
        dm.reset();
        gerador.reset();
        travaAlvo.Solta();
        resultado = r;
        viva = false;
    }
    mudou.notify_all();
    if (aoTerminar) aoTerminar(r);
}

void TServicoExportacao::Estado::Para() {
    std::lock_guard guarda(mutex);
    if (!viva || vigia.joinable()) return;
    vigia = std::thread([this] {
        std::unique_lock espera(mutex);
        while (viva) {
            if (dm) dm->SQLConnectionPRAXO.Interrompe();
            mudou.wait_for(espera, std::chrono::milliseconds(100));
        }
    });
}

ResultadoExportacao TServicoExportacao::Executa() {
    if (!Inicia()) return Resultado();
    Aguarda();
    return Resultado();
}

void TServicoExportacao::Cancela() {
    e_->estado.CancelaExportacao = true;
    e_->Para();
}

void TServicoExportacao::Interrompe() {
    e_->estado.Interrompe = true;
    e_->Para();
}

bool TServicoExportacao::Cancelando() const { return e_->estado.CancelaExportacao || e_->estado.Interrompe; }

bool TServicoExportacao::Viva() const {
    std::lock_guard guarda(e_->mutex);
    return e_->viva;
}

void TServicoExportacao::Aguarda() {
    auto& e = *e_;
    const auto eu = std::this_thread::get_id();
    if (e.linha.joinable() && e.linha.get_id() != eu) e.linha.join();
    std::thread vigia;
    {
        std::lock_guard guarda(e.mutex);
        if (e.viva) return;  // asked from the run's own thread
        vigia = std::move(e.vigia);
    }
    if (vigia.joinable()) vigia.join();
}

ResultadoExportacao TServicoExportacao::Resultado() const {
    std::lock_guard guarda(e_->mutex);
    return e_->resultado;
}
