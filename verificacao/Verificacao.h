// Check of a written Sintegra file: reads it as a stream, line by line, and
// reports what the tax authority's validator would reject (ERRO) or what it
// would take but is probably wrong (AVISO), with the line, the record, the
// field and what to correct in the suite; and sums up the file for the
// accountant.
//
// Memory stays constant apart from the keys the rules across records must
// remember: the product codes in use, the keys of the records 50 (their items
// and the records 51, 53, 56 and 57 come after all of them), of the 70, 76 and
// 85 (for the 71, 77 and 86), the printer days of the 60M, and the totals per
// CFOP, rate and printer of the summary.
//
// The file may come from any system: the messages say where the value comes
// from in general terms ("no cadastro do fornecedor", "na nota fiscal").
#pragma once

#include "Valores.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace verificacao {

enum class Nivel { Erro, Aviso };

// "ERRO" or "AVISO".
const char* TextoNivel(Nivel n);

struct Achado {
    std::uint64_t Linha = 0;  // 1-based; 0 for the file as a whole
    std::string Registro;     // "50", "60M", "88SF"...; empty when unknown
    std::string Campo;        // the field's name as the layout names it
    int Inicio = 0, Fim = 0;  // positions of the field, 1-based; 0 when none
    Nivel NivelAchado = Nivel::Erro;
    std::string Mensagem;  // what is wrong and what to correct, in Portuguese
};

// Amounts are kept in cents, as the file writes them. A sum of amounts is
// 128 bits wide: a field holds up to 16 digits, and no file can have lines
// enough to overflow it.
using Soma = CentavosLongos;

struct Totais50 {
    std::uint64_t Registros = 0;
    Soma Valor = 0, Base = 0, ICMS = 0, Isenta = 0, Outras = 0;
};

struct TotaisImpressora {
    std::uint64_t Reducoes = 0;  // records 60M
    Soma VendaBruta = 0;
    std::int64_t GrandeTotal = 0;  // of its last reduction
};

// Rates ("7,00", "17,00") in the order of their numbers, not of their text.
struct OrdemNumerica {
    bool operator()(const std::string& a, const std::string& b) const;
};

struct Resumo {
    std::uint64_t Linhas = 0;
    std::map<std::string, std::uint64_t> RegistrosPorTipo;  // "10", "50", "60M", "88EC"...
    std::string CNPJ, RazaoSocial, UF;
    std::string DataInicial, DataFinal;  // AAAAMMDD, as in record 10
    std::string Finalidade;              // record 10's code: "1" normal, "2" total rectification...
    // Records 50 in force (situação N or E); cancelled and denied ones are counted apart.
    std::map<std::string, Totais50> Registros50PorCFOP;
    std::map<std::string, Totais50, OrdemNumerica> Registros50PorAliquota;  // "17,00"
    std::uint64_t Registros50Cancelados = 0;
    std::map<std::string, TotaisImpressora> VendaPorImpressora;  // serial number
    std::map<std::string, Soma, OrdemNumerica> ECFPorAliquota;   // 60A: code → cents
};

struct Contagem {
    std::uint64_t Erros = 0, Avisos = 0;
};

// The checker itself: feed it the file's bytes in pieces of any size, then
// call Termina once. Findings go to the receiver as they are found (those of
// the rules across records at the end).
class TVerificadorSintegra {
public:
    using Receptor = std::function<void(const Achado&)>;
    explicit TVerificadorSintegra(Receptor receptor);
    ~TVerificadorSintegra();
    TVerificadorSintegra(const TVerificadorSintegra&) = delete;
    TVerificadorSintegra& operator=(const TVerificadorSintegra&) = delete;

    void Trecho(const char* dados, std::size_t tamanho);
    void Termina();
    // True once the rest of the file cannot change the findings: it is not a
    // Sintegra file at all, and the reading may stop.
    bool Concluido() const;

    const Resumo& ResumoArquivo() const;
    const Contagem& Contagens() const;

private:
    struct Estado;
    Estado* e_;
};

// Checks a stream to its end. Returns false only when the stream fails to
// read (the findings then stop where the reading stopped).
bool VerificaFluxo(std::istream& entrada, const TVerificadorSintegra::Receptor& receptor, Resumo* resumo = nullptr,
                   Contagem* contagem = nullptr);

// Checks the file at `caminho`. Only a regular file is read: a folder, a
// device or a FIFO (which could keep the reading waiting for ever), a missing
// and an unreadable file are refused, and `falha` says why in Portuguese.
// `cancela`, when given, stops the reading between two pieces (false is then
// returned with an empty `falha`).
bool VerificaCaminho(const std::string& caminho, const TVerificadorSintegra::Receptor& receptor, Resumo* resumo,
                     Contagem* contagem, std::string* falha, const std::atomic<bool>* cancela = nullptr);

// A file checked whole, its findings kept (at most `limiteAchados`, the
// counts always whole).
struct Relatorio {
    bool Lido = false;
    std::string FalhaLeitura;  // when not read: why, in Portuguese
    std::vector<Achado> Achados;
    Contagem Contagens;
    Resumo ResumoArquivo;
};
Relatorio VerificaArquivo(const std::string& caminho, std::size_t limiteAchados = static_cast<std::size_t>(-1),
                          const std::atomic<bool>* cancela = nullptr);

// What the export command shows after writing a file: the counts and the first
// findings, one a line.
struct VerificacaoExportacao {
    bool Lido = false;
    std::uint64_t Erros = 0, Avisos = 0;
    std::string Texto;
};
VerificacaoExportacao VerificaArquivoExportado(const std::string& caminho, std::size_t primeiros = 10);

// Reports. The finding in one line of text; the whole report as text or as
// CSV (";" between fields, the Brazilian spreadsheet's habit); the summary alone.
std::string TextoAchado(const Achado& a);
std::string LinhaCSV(const Achado& a);
std::string CabecalhoCSV();
// Record 10's finalidade in words: "2 - Retificação total de arquivo: ...".
std::string TextoFinalidade(const std::string& codigo);
std::string TextoResumo(const Resumo& r);
std::string ResumoCSV(const Resumo& r);

}  // namespace verificacao
