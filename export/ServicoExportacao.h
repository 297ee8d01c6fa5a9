// One export run, as the main window, the command line and the tests start it.
// The service owns everything the run decides: its own copy of company, period
// and options, the file's name, the refusal of destinations that would destroy
// another file, the signer check of PAF-ECF mode, a data module with an
// attachment of its own that reads one snapshot of the database, the
// low-priority thread, the cancel and the interrupt (both stop the statement
// the engine is running), the hold on the target, the check of the written
// file and the cleanup on every ending. Several runs may go on at once in one
// process, each with its own service object and target.
#pragma once

#include "Datas.h"
#include "Exportacao.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The name a period's file takes: "SINTEGRA_<empresa>_<Mês>_<ano>.TXT" when the
// period covers exactly one calendar month, otherwise
// "SINTEGRA_<empresa>_<dd-mm-aaaa>_a_<dd-mm-aaaa>.TXT".
std::string NomeArquivoPeriodo(int empresa, Data inicio, Data fim);

// What a run is asked to do.
struct PedidoExportacao {
    OpcoesExportacao opcoes;
    // The program's folder, with its separator: the maker's library, the
    // default configuration and the default folder of the file. Empty: the
    // executable's.
    std::string pastaPrograma;
    // The dbxconnections.ini to read; empty: the one in the program's folder.
    std::string arquivoConfiguracao;
    // The file to write, relative to the program's folder unless absolute;
    // unset: NomeArquivoPeriodo in the program's folder.
    std::optional<std::string> arquivo;
    // Check the complete file as the authority's validator would.
    bool verifica = true;
    // How many findings the check keeps with their text (ResultadoExportacao::textoVerificacao).
    std::size_t achadosVerificacao = 10;
    // A period without documents still gets its file (records 10, 11, 88
    // and 90), as every branch of a batch must deliver one; otherwise it is
    // refused as having nothing to export.
    bool exportaSemMovimento = false;
};

enum class FimExportacao {
    Exportada,     // the file is complete under its name
    Cancelada,     // Cancelar: nothing published, an earlier file left as it was
    Interrompida,  // Interrompe (the command's signals): nothing published
    Falhou,        // refused or failed; `mensagem` says why
};

// The record counts of a complete file, as the command shows them.
struct ContagemRegistros {
    int r50 = 0, r54 = 0, r60 = 0, r61 = 0, r74 = 0, r75 = 0, r88 = 0, r90 = 0;
    int linhas = 0;  // every line of the file, 10 to 90
};

struct ResultadoExportacao {
    FimExportacao fim = FimExportacao::Falhou;
    // Why the run was refused or failed, for the user.
    std::string mensagem;
    // The failure's text already went to the progress (TProgressoExportacao::Erro).
    bool erroInformado = false;
    // The file's full name (written or not).
    std::string arquivo;
    ContagemRegistros contagem;
    // The check of a complete file, when asked for.
    bool verificado = false;
    std::uint64_t errosVerificacao = 0;
    std::uint64_t avisosVerificacao = 0;
    std::string textoVerificacao;
};

class TFDMExporta;

class TServicoExportacao {
public:
    // The progress receives the run's reports on the run's thread; it must
    // outlive the run.
    TServicoExportacao(PedidoExportacao pedido, TProgressoExportacao& progresso);
    // Interrupts a run still going and waits for its thread.
    ~TServicoExportacao();
    TServicoExportacao(const TServicoExportacao&) = delete;
    TServicoExportacao& operator=(const TServicoExportacao&) = delete;

    // The file's full name, as the run would write it.
    std::string Arquivo() const;

    // Checks what can be checked at once (the period, the destination, the
    // hold on the target, the creation of the file) and starts the run on a
    // thread of its own at the lowest priority above idle; there the signer
    // of PAF-ECF mode is checked before anything is read. False when refused:
    // Resultado() says why, nothing was written and no thread started.
    // `aoTerminar` runs on the run's thread after the cleanup, last.
    bool Inicia(std::function<void(const ResultadoExportacao&)> aoTerminar = {});
    // Inicia and Aguarda: the run on the caller's behalf, its result.
    ResultadoExportacao Executa();

    // Cancelar: the run stops within a second at any stage, also inside a
    // long query, and publishes nothing. From any thread; harmless when ended.
    void Cancela();
    // The same stop, ending as interrupted (the command's Ctrl-C, SIGTERM, SIGHUP).
    void Interrompe();
    bool Cancelando() const;

    // The run's thread lives.
    bool Viva() const;
    // Waits for the run's thread to end.
    void Aguarda();
    // How the run ended; meaningful once Viva() is false.
    ResultadoExportacao Resultado() const;

    // Test hooks, set before Inicia, run on the run's thread: before the first
    // read, and before each stage with its name (ThExporta::AntesDaEtapa) and
    // the run's data module.
    std::function<void()> AntesDaExportacao;
    std::function<void(const std::string& etapa, TFDMExporta& dm)> AntesDaEtapa;

private:
    struct Estado;
    std::unique_ptr<Estado> e_;
};
