// Every company (branch) of the database for one period, each into its own
// file in one folder, as many side by side as the machine has cores. Each
// company is one export service run (ServicoExportacao.h) with its own data
// module, attachment, thread and target, so its file is byte for byte the one
// a single export writes. A company that fails fails alone; Cancela stops the
// companies being exported (their files are not published), keeps those
// already done and starts no other.
#pragma once

#include "ServicoExportacao.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct PedidoLote {
    // The period and the options; the company is each one of the list in turn.
    OpcoesExportacao opcoes;
    // As in PedidoExportacao: the program's folder and the configuration.
    std::string pastaPrograma;
    std::string arquivoConfiguracao;
    // The folder the files go to (each named as the single export names it),
    // relative to the program's folder unless absolute. Created when missing.
    std::string pasta;
    // How many companies are exported at once; 0: as many as the machine's cores.
    unsigned paralelas = 0;
    bool verifica = true;
    std::size_t achadosVerificacao = 0;
};

enum class SituacaoEmpresa { Aguardando, Exportando, Exportada, Cancelada, Falhou };

// "Aguardando", "Exportando", "Exportada", "Cancelada", "Falhou".
const char* TextoSituacao(SituacaoEmpresa situacao);

// One row of the batch.
struct EmpresaLote {
    int codigo = 0;
    std::string nome;     // FANTASIA
    std::string arquivo;  // the file's full name
    SituacaoEmpresa situacao = SituacaoEmpresa::Aguardando;
    bool iniciada = false;
    std::string etapa;              // while exporting: the stage, as LblEtapas shows it
    std::string mensagem;           // why it failed, or what the user should know of its file
    ResultadoExportacao resultado;  // once ended

    // Ended: exported, cancelled or failed.
    bool Terminada() const {
        return situacao != SituacaoEmpresa::Aguardando && situacao != SituacaoEmpresa::Exportando;
    }
    // Exported and its check found no ERRO.
    bool SemErro() const { return situacao == SituacaoEmpresa::Exportada && resultado.errosVerificacao == 0; }
};

struct ResumoLote {
    std::size_t empresas = 0;
    std::size_t exportadas = 0;  // of which with ERRO in their check:
    std::size_t comErro = 0;
    std::size_t falharam = 0;
    std::size_t canceladas = 0;
    bool interrompido = false;  // Interrompe, not Cancela
    // Every company was exported and no check found ERRO.
    bool Completo() const { return empresas > 0 && exportadas == empresas && comErro == 0; }
};

// What the batch reports, from the runs' threads (never two calls at once).
class TObservadorLote {
public:
    virtual ~TObservadorLote() = default;
    // A row changed (state or stage): read it with TLoteExportacao::Empresa.
    virtual void Mudou(std::size_t /*linha*/) {}
    // A company ended; called once for each, the last one before LoteTerminado.
    virtual void Terminou(std::size_t /*linha*/, const EmpresaLote& /*empresa*/) {}
    virtual void LoteTerminado(const ResumoLote& /*resumo*/) {}
};

class TLoteExportacao {
public:
    TLoteExportacao(PedidoLote pedido, TObservadorLote& observador);
    // Cancels what still runs and waits for it.
    ~TLoteExportacao();
    TLoteExportacao(const TLoteExportacao&) = delete;
    TLoteExportacao& operator=(const TLoteExportacao&) = delete;

    // Reads the company list and starts the first companies. False when
    // refused (no folder, no database, no company, a bad period): Mensagem()
    // says why and nothing was written.
    bool Inicia();
    const std::string& Mensagem() const { return mensagem_; }
    // The folder of the files, with its separator.
    std::string Pasta() const;

    // How many companies go at once from now on (at least 1).
    void DefineParalelas(unsigned paralelas);
    unsigned Paralelas() const;
    // The machine's cores: the default number of companies at once.
    static unsigned ParalelasPadrao();

    // Cancelar: the running companies publish nothing, those done stay, the
    // rest are not started. From any thread.
    void Cancela();
    // The same, as the command's Ctrl-C, SIGTERM and SIGHUP.
    void Interrompe();

    // Every company has ended.
    bool Terminado() const;
    void Aguarda();

    std::size_t Quantidade() const;
    EmpresaLote Empresa(std::size_t linha) const;
    std::vector<EmpresaLote> Empresas() const;
    ResumoLote Resumo() const;

    // Test hook, set before Inicia: run on each company's thread before each
    // of its stages (TServicoExportacao::AntesDaEtapa).
    std::function<void(int empresa, const std::string& etapa, TFDMExporta& dm)> AntesDaEtapa;

private:
    struct Estado;
    std::shared_ptr<Estado> e_;
    std::string mensagem_;
    bool iniciado_ = false;
};
