#include "LoteExportacao.h"

#include "DMNelvora.h"
#include "Sistema.h"

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

const char* TextoSituacao(SituacaoEmpresa situacao) {
    switch (situacao) {
        case SituacaoEmpresa::Aguardando: return "Aguardando";
        case SituacaoEmpresa::Exportando: return "Exportando";
        case SituacaoEmpresa::Exportada: return "Exportada";
        case SituacaoEmpresa::Cancelada: return "Cancelada";
        case SituacaoEmpresa::Falhou: return "Falhou";
    }
    return "";
}

namespace {

// What the observer is told, in the order it happened.
struct AvisoLote {
    enum Tipo { Mudou, Terminou, Fim } tipo;
    std::size_t linha = 0;
    EmpresaLote empresa;
    ResumoLote resumo;
};

}  // namespace

struct TLoteExportacao::Estado {
    Estado(PedidoLote p, TObservadorLote& o) : pedido(std::move(p)), observador(o) {}

    // One company's run reports into its row.
    class ProgressoEmpresa : public TProgressoMudo {
    public:
        ProgressoEmpresa(Estado& e, std::size_t linha) : e_(e), linha_(linha) {}
        void Etapa(const std::string& texto) override {
            std::unique_lock trava(e_.mutex);
            e_.empresas[linha_].etapa = texto;
            e_.Avisa({AvisoLote::Mudou, linha_, {}, {}});
            e_.Despacha(trava);
        }
        void Erro(const std::string& texto) override {
            std::lock_guard trava(e_.mutex);
            erro = texto;
        }
        void Aviso(const std::string& texto) override {
            std::lock_guard trava(e_.mutex);
            aviso = texto;
        }
        std::string erro, aviso;  // under the batch's mutex

    private:
        Estado& e_;
        std::size_t linha_;
    };

    PedidoLote pedido;
    TObservadorLote& observador;
    std::string pasta;
    std::function<void(int, const std::string&, TFDMExporta&)> antesDaEtapa;

    mutable std::mutex mutex;
    std::condition_variable mudou;
    std::vector<EmpresaLote> empresas;
    std::vector<std::unique_ptr<ProgressoEmpresa>> progressos;
    std::vector<std::unique_ptr<TServicoExportacao>> servicos;
    std::size_t proxima = 0;  // the next company to start
    std::size_t terminadas = 0;
    unsigned correndo = 0;
    unsigned paralelas = 1;
    bool cancelado = false, interrompido = false;
    std::deque<AvisoLote> avisos;
    bool despachando = false;

    void Avisa(AvisoLote a) { avisos.push_back(std::move(a)); }

    // Tells the observer what happened, in order, one call at a time and
    // never under the mutex (the observer may read the rows meanwhile).
    void Despacha(std::unique_lock<std::mutex>& trava) {
        if (despachando) return;  // whoever is telling tells this too
        despachando = true;
        while (!avisos.empty()) {
            AvisoLote a = std::move(avisos.front());
            avisos.pop_front();
            trava.unlock();
            switch (a.tipo) {
                case AvisoLote::Mudou: observador.Mudou(a.linha); break;
                case AvisoLote::Terminou: observador.Terminou(a.linha, a.empresa); break;
                case AvisoLote::Fim: observador.LoteTerminado(a.resumo); break;
            }
            trava.lock();
        }
        despachando = false;
        mudou.notify_all();
    }

    ResumoLote Resumo() const {
        ResumoLote r;
        r.empresas = empresas.size();
        r.interrompido = interrompido;
        for (const auto& e : empresas) {
            if (e.situacao == SituacaoEmpresa::Exportada) {
                ++r.exportadas;
                if (e.resultado.errosVerificacao > 0) ++r.comErro;
            } else if (e.situacao == SituacaoEmpresa::Falhou) {
                ++r.falharam;
            } else if (e.situacao == SituacaoEmpresa::Cancelada) {
                ++r.canceladas;
            }
        }
        return r;
    }

    void Termina(std::size_t linha) {
        ++terminadas;
        Avisa({AvisoLote::Terminou, linha, empresas[linha], {}});
        if (terminadas == empresas.size()) Avisa({AvisoLote::Fim, 0, {}, Resumo()});
    }

    // Starts companies while there is room; under the mutex.
    void Avanca() {
        while (!cancelado && correndo < paralelas && proxima < empresas.size()) Comeca(proxima++);
        if (!cancelado) return;
        // The rest are not started.
        for (; proxima < empresas.size(); ++proxima) {
            auto& e = empresas[proxima];
            e.situacao = SituacaoEmpresa::Cancelada;
            e.mensagem = "Não iniciada: a exportação das empresas foi cancelada.";
            Termina(proxima);
        }
    }

    void Comeca(std::size_t linha) {
        auto& e = empresas[linha];
        PedidoExportacao p;
        p.opcoes = pedido.opcoes;
        p.opcoes.empresa = e.codigo;
        p.pastaPrograma = pedido.pastaPrograma;
        p.arquivoConfiguracao = pedido.arquivoConfiguracao;
        p.arquivo = e.arquivo;
        p.verifica = pedido.verifica;
        p.achadosVerificacao = pedido.achadosVerificacao;
        p.exportaSemMovimento = true;
        progressos[linha] = std::make_unique<ProgressoEmpresa>(*this, linha);
        servicos[linha] = std::make_unique<TServicoExportacao>(std::move(p), *progressos[linha]);
        auto& servico = *servicos[linha];
        if (antesDaEtapa)
            servico.AntesDaEtapa = [f = antesDaEtapa, codigo = e.codigo](const std::string& etapa, TFDMExporta& dm) {
                f(codigo, etapa, dm);
            };
        e.iniciada = true;
        e.situacao = SituacaoEmpresa::Exportando;
        ++correndo;
        Avisa({AvisoLote::Mudou, linha, {}, {}});
        if (!servico.Inicia([this, linha](const ResultadoExportacao& r) { Terminou(linha, r); })) {
            --correndo;
            e.situacao = SituacaoEmpresa::Falhou;
            e.resultado = servico.Resultado();
            e.mensagem = e.resultado.mensagem;
            Termina(linha);
        }
    }

    // On the company's thread, after its run's cleanup.
    void Terminou(std::size_t linha, const ResultadoExportacao& r) {
        std::unique_lock trava(mutex);
        auto& e = empresas[linha];
        const auto& progresso = *progressos[linha];
        e.resultado = r;
        e.etapa.clear();
        switch (r.fim) {
            case FimExportacao::Exportada:
                e.situacao = SituacaoEmpresa::Exportada;
                e.mensagem = progresso.aviso;
                break;
            case FimExportacao::Cancelada:
                e.situacao = SituacaoEmpresa::Cancelada;
                e.mensagem = TextoExportacaoCancelada;
                break;
            case FimExportacao::Interrompida:
                e.situacao = SituacaoEmpresa::Cancelada;
                e.mensagem = "A exportação foi interrompida. Nenhum arquivo foi gravado.";
                break;
            case FimExportacao::Falhou:
                e.situacao = SituacaoEmpresa::Falhou;
                e.mensagem = r.mensagem.empty() ? progresso.erro : r.mensagem;
                break;
        }
        --correndo;
        Termina(linha);
        Avanca();
        Despacha(trava);
    }
};

TLoteExportacao::TLoteExportacao(PedidoLote pedido, TObservadorLote& observador)
    : e_(std::make_shared<Estado>(std::move(pedido), observador)) {
    auto& p = e_->pedido;
    if (p.pastaPrograma.empty()) p.pastaPrograma = PastaDoExecutavel();
    if (!p.pastaPrograma.empty() && p.pastaPrograma.back() != '/') p.pastaPrograma += '/';
    fs::path pasta(p.pasta);
    if (pasta.is_relative()) pasta = fs::path(p.pastaPrograma) / pasta;
    e_->pasta = pasta.lexically_normal().string();
    if (e_->pasta.empty() || e_->pasta.back() != '/') e_->pasta += '/';
    e_->paralelas = p.paralelas > 0 ? p.paralelas : ParalelasPadrao();
}

TLoteExportacao::~TLoteExportacao() {
    Cancela();
    Aguarda();
}

unsigned TLoteExportacao::ParalelasPadrao() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string TLoteExportacao::Pasta() const { return e_->pasta; }

bool TLoteExportacao::Inicia() {
    auto& e = *e_;
    if (iniciado_) throw std::logic_error("TLoteExportacao::Inicia: the batch was started already");
    iniciado_ = true;
    const auto& o = e.pedido.opcoes;
    if (o.dataInicial == Data{} || o.dataFinal == Data{} || o.dataInicial > o.dataFinal) {
        mensagem_ = "O período informado é inválido.";
        return false;
    }
    std::error_code erro;
    fs::create_directories(e.pasta, erro);
    if (!fs::is_directory(e.pasta)) {
        mensagem_ = "A pasta " + e.pasta + " não existe e não pôde ser criada" +
                    (erro ? ": " + erro.message() : std::string()) + ". Escolha outra pasta.";
        return false;
    }
    std::vector<EmpresaLote> empresas;
    try {
        // Every company of the database, also one the company list leaves
        // out for want of a city: it must not go missing from the batch
        // unnoticed, and fails with its own message.
        TFDMExporta dm(e.pedido.pastaPrograma);
        if (!e.pedido.arquivoConfiguracao.empty()) dm.DefineArquivoConfiguracao(e.pedido.arquivoConfiguracao);
        TConjuntoDados lista("QEmpresasLote", "CDSEmpresasLote",
                             {"SELECT E.CODEMPRESA, E.FANTASIA", "FROM EMPRESA E", "ORDER BY E.CODEMPRESA"},
                             {Inteiro("CODEMPRESA"), Texto("FANTASIA", 50)});
        lista.DefineConexao(&dm.SQLConnectionPRAXO);
        lista.Abre();
        for (lista.Primeiro(); !lista.Fim(); lista.Proximo()) {
            EmpresaLote l;
            l.codigo = static_cast<int>(lista.Campo("CODEMPRESA").Inteiro());
            l.nome = lista.Campo("FANTASIA").Texto();
            l.arquivo = e.pasta + NomeArquivoPeriodo(l.codigo, o.dataInicial, o.dataFinal);
            empresas.push_back(std::move(l));
        }
        lista.Fecha();
    } catch (const std::exception& falha) {
        mensagem_ = falha.what();
        return false;
    }
    if (empresas.empty()) {
        mensagem_ = "Não há empresas cadastradas no banco de dados.";
        return false;
    }
    std::unique_lock trava(e.mutex);
    e.antesDaEtapa = AntesDaEtapa;
    e.empresas = std::move(empresas);
    e.progressos.resize(e.empresas.size());
    e.servicos.resize(e.empresas.size());
    e.Avanca();
    e.Despacha(trava);
    return true;
}

void TLoteExportacao::DefineParalelas(unsigned paralelas) {
    std::unique_lock trava(e_->mutex);
    e_->paralelas = std::max(1u, paralelas);
    if (e_->empresas.empty()) return;
    e_->Avanca();
    e_->Despacha(trava);
}

unsigned TLoteExportacao::Paralelas() const {
    std::lock_guard trava(e_->mutex);
    return e_->paralelas;
}

void TLoteExportacao::Cancela() {
    std::unique_lock trava(e_->mutex);
    if (e_->cancelado) return;
    e_->cancelado = true;
    for (auto& s : e_->servicos)
        if (s) s->Cancela();
    if (e_->empresas.empty()) return;
    e_->Avanca();
    e_->Despacha(trava);
}

void TLoteExportacao::Interrompe() {
    std::unique_lock trava(e_->mutex);
    e_->interrompido = true;
    e_->cancelado = true;
    for (auto& s : e_->servicos)
        if (s) s->Interrompe();
    if (e_->empresas.empty()) return;
    e_->Avanca();
    e_->Despacha(trava);
}

bool TLoteExportacao::Terminado() const {
    std::lock_guard trava(e_->mutex);
    return e_->terminadas == e_->empresas.size();
}

void TLoteExportacao::Aguarda() {
    auto& e = *e_;
    {
        std::unique_lock trava(e.mutex);
        e.mudou.wait(trava, [&] { return e.terminadas == e.empresas.size() && !e.despachando && e.avisos.empty(); });
    }
    // No service is started any more: their threads can be joined.
    for (auto& s : e.servicos)
        if (s) s->Aguarda();
}

std::size_t TLoteExportacao::Quantidade() const {
    std::lock_guard trava(e_->mutex);
    return e_->empresas.size();
}

EmpresaLote TLoteExportacao::Empresa(std::size_t linha) const {
    std::lock_guard trava(e_->mutex);
    return e_->empresas.at(linha);
}

std::vector<EmpresaLote> TLoteExportacao::Empresas() const {
    std::lock_guard trava(e_->mutex);
    return e_->empresas;
}

ResumoLote TLoteExportacao::Resumo() const {
    std::lock_guard trava(e_->mutex);
    return e_->Resumo();
}
