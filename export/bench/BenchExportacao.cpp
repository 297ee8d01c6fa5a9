// How long a large month takes to export, against the time of the run's own
// queries alone (fetched and discarded), and how much memory the export needs.
//   BenchExportacao [BANCO.fdb] [--referencia ARQUIVO] [--rodadas N] [--so-exportacao | --so-consultas]
// Builds the database from mes-grande.sql when the file does not exist. Each
// measurement runs in a child process, so that its peak memory is its own.
// With --referencia the file written is compared byte for byte with ARQUIVO
// (a change that must not change the file is measured against the file of the
// build before it); a missing ARQUIVO is written, to compare later runs with.
// --rodadas N measures (a) and (b) back to back N times and gives each round,
// the median of the rounds' ratios and the best of each; --so-exportacao and --so-consultas run (b) or (a)
// alone in this process (for a profiler).
#include "DMNelvora.h"
#include "Medida.h"
#include "Script.h"
#include "ThExporta.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

const Data Inicio = FazData(2010, 3, 1);
const Data Fim = FazData(2010, 3, 31);

long MemoriaResidenteKb() {
    std::ifstream f("/proc/self/status");
    std::string linha;
    while (std::getline(f, linha))
        if (linha.rfind("VmRSS:", 0) == 0) return std::stol(linha.substr(6));
    return 0;
}

// The machine's load average over the last minute: the figures below mean
// little when other work competed for the processors.
std::string CargaDaMaquina() {
    std::ifstream f("/proc/loadavg");
    std::string um;
    f >> um;
    return um.empty() ? "?" : um;
}

// Runs a catalogue entry's SQL with the given parameters through one prepared
// statement, fetching every row; `linha` sees each row's buffer. Every read
// runs in one read-only read-committed transaction, as the run's do.
class ConsultaCrua {
public:
    ConsultaCrua(fb::Conexao& c, fb::Transacao& leitura, const TConjuntoDados& entrada)
        : conexao_(c), leitura_(leitura), nomes_(entrada.NomesParametros()) {
        comando_ = std::make_unique<fb::Comando>(c, leitura_, entrada.Sql());
    }
    std::size_t Roda(const std::map<std::string, Valor>& parametros,
                     const std::function<void(const fb::Comando&, const unsigned char*)>& linha = {}) {
        for (std::size_t i = 0; i < nomes_.size(); ++i) comando_->DefineParametro(i, parametros.at(nomes_[i]));
        std::size_t n = 0;
        comando_->Abre(leitura_, [&](const unsigned char* l) {
            ++n;
            if (linha) linha(*comando_, l);
        });
        return n;
    }
    const fb::ColunaResultado& Coluna(const std::string& nome) const {
        for (const auto& c : comando_->Colunas())
            if (c.nome == nome) return c;
        throw std::runtime_error("coluna " + nome);
    }

private:
    fb::Conexao& conexao_;
    fb::Transacao& leitura_;
    std::vector<std::string> nomes_;
    std::unique_ptr<fb::Comando> comando_;
};

// (a) The queries of the run, in its order, with its parameters.
std::size_t SoConsultas(const std::string& banco) {
    TFDMExporta dm(fs::temp_directory_path().string() + "/");
    auto conexao = fb::Conexao::Abre(banco, {"PRAXO", "varelomi", {}});
    fb::Transacao leitura(conexao, true, true);  // one snapshot, as the run reads
    const Valor empresa = std::int64_t{1};
    std::size_t linhas = 0;
    std::vector<std::string> documentos;
    ConsultaCrua saidas(conexao, leitura, dm.CDSSaidas);
    linhas += saidas.Roda({{"TIPODOCUMENTO", "%"},
                           {"TIPOMOVIMENTO", "%"},
                           {"DATAINICIAL", Inicio},
                           {"DATAFINAL", Fim},
                           {"EMPRESA", empresa},
                           {"ATIVO", "%"}},
                          [&](const fb::Comando&, const unsigned char* l) {
                              if (fb::LeTexto(saidas.Coluna("AGRUPAMENTO"), l).value_or("") != "ECF" &&
                                  fb::LeTexto(saidas.Coluna("MODELODOC"), l).value_or("").substr(0, 1) != "2")
                                  documentos.push_back(fb::LeTexto(saidas.Coluna("CODMOVESTOQUE"), l).value_or(""));
                          });
    ConsultaCrua itensMov(conexao, leitura, dm.CDSItensMov);
    for (const auto& d : documentos) linhas += itensMov.Roda({{"EMPRESA", empresa}, {"MOVIMENTO", d}});
    ConsultaCrua itens(conexao, leitura, dm.CDSItens);
    linhas += itens.Roda({{"TIPODOCUMENTO", "%"},
                          {"TIPOMOVIMENTO", "%"},
                          {"DATAINICIAL", Inicio},
                          {"DATAFINAL", Fim},
                          {"EMPRESA", empresa},
                          {"ATIVO", "A"}});
    std::vector<std::pair<std::int64_t, std::pair<Data, std::string>>> reducoes;
    ConsultaCrua m(conexao, leitura, dm.CDSECFM);
    linhas += m.Roda({{"EMPRESA", empresa}, {"DATAINICIO", Inicio}, {"DATAFIM", Fim}},
                     [&](const fb::Comando&, const unsigned char* l) {
                         reducoes.push_back({fb::LeInteiro(m.Coluna("COD60M"), l).value_or(0),
                                             {fb::LeData(m.Coluna("DATAEMISSAO"), l).value_or(Data{}),
                                              fb::LeTexto(m.Coluna("SERIEECF"), l).value_or("")}});
                     });
    ConsultaCrua a(conexao, leitura, dm.CDSECFA), d(conexao, leitura, dm.CDSECFDMaquina),
        i(conexao, leitura, dm.CDSECFIMaquina);
    for (const auto& [codigo, diaSerie] : reducoes) {
        linhas += a.Roda({{"CODIGO", codigo}});
        const std::map<std::string, Valor> p = {
            {"EMPRESA", empresa}, {"DI", diaSerie.first}, {"DF", diaSerie.first}, {"SERIEECF", diaSerie.second}};
        linhas += d.Roda(p);
        linhas += i.Roda(p);
    }
    std::vector<std::string> produtos;
    ConsultaCrua r(conexao, leitura, dm.CDSECFR);
    linhas +=
        r.Roda({{"EMPRESA", empresa}, {"DI", Inicio}, {"DF", Fim}}, [&](const fb::Comando&, const unsigned char* l) {
            produtos.push_back(fb::LeTexto(r.Coluna("PRODUTO"), l).value_or(""));
        });
    ConsultaCrua produto(conexao, leitura, dm.CDSConsProduto);
    for (const auto& p : produtos) linhas += produto.Roda({{"EMPRESA", empresa}, {"PRODUTO", p}});
    ConsultaCrua n61(conexao, leitura, dm.CDSReg61), n61R(conexao, leitura, dm.CDSReg61R);
    const std::map<std::string, Valor> periodo = {{"EMPRESA", empresa}, {"DATAINICIAL", Inicio}, {"DATAFINAL", Fim}};
    linhas += n61.Roda(periodo);
    linhas += n61R.Roda(periodo);
    ConsultaCrua inventario(conexao, leitura, dm.CDSInventario);
    linhas += inventario.Roda({{"GRUPO", "%"},
                               {"SUBGRUPO", "%"},
                               {"LINHA", "%"},
                               {"FABRICANTE", "%"},
                               {"SITUACAO", "%"},
                               {"ORIGEM", "%"},
                               {"EMPRESA", empresa},
                               {"DATAPOSICAO", Fim},
                               {"ORDEM", "C"}});
    ConsultaCrua cadastro(conexao, leitura, dm.CDSCadProduto);
    linhas += cadastro.Roda({{"EMPRESA", empresa}});
    return linhas;
}

// Resident memory at the start of each stage.
class ProgressoMedido : public TProgressoMudo {
public:
    void Etapa(const std::string& texto) override { medidas.emplace_back(texto, MemoriaResidenteKb()); }
    std::vector<std::pair<std::string, long>> medidas;
};

// (b) The whole export of the month, as Processar and Exportar start it.
std::size_t Exporta(const std::string& banco, const std::string& saida) {
    const std::string pasta = fs::path(saida).parent_path().string() + "/";
    std::ofstream(pasta + "dbxconnections.ini") << "[EMPRESA]\nDatabase=" << banco << "\n";
    TFDMExporta dm(pasta);
    dm.SQLConnectionPRAXO.DefineLeituraInstantanea(true);  // as the export service's run reads
    OpcoesExportacao o;
    o.empresa = 1;
    o.dataInicial = Inicio;
    o.dataFinal = Fim;
    o.itensCupom = o.inventario = o.registro88 = true;
    o.dataInventario = Fim;
    const long antes = MemoriaResidenteKb();
    PreparaExportacao(dm, o);
    sintegra::tSintegra gerador(pasta);
    gerador.AbreArquivo(fs::path(saida).filename().string());
    EstadoExportacao estado;
    ProgressoMedido progresso;
    ThExporta run(dm, gerador, o, estado, progresso);
    if (!run.Executa()) throw std::runtime_error("a exportação falhou");
    std::fprintf(stderr, "  memória residente: %ld kB antes da conexão", antes);
    for (const auto& [etapa, kb] : progresso.medidas) std::fprintf(stderr, "; %s %ld kB", etapa.c_str(), kb);
    std::fprintf(stderr, "\n");
    // Where the time goes: each catalogue entry the run opened.
    std::fprintf(stderr, "  tempo de cada consulta do catálogo na exportação:\n");
    for (const auto* c : dm.Catalogo())
        if (c->QuantidadeAberturas() > 0)
            std::fprintf(stderr, "    %-18s %7d abertura(s) %9.2f s\n", c->Nome().c_str(), c->QuantidadeAberturas(),
                         std::chrono::duration<double>(c->TempoAberturas()).count());
    return static_cast<std::size_t>(gerador.QtdTotal() + 2);
}

std::size_t ItensDoMes(const std::string& banco) {
    auto c = fb::Conexao::Abre(banco, {"PRAXO", "varelomi", {}});
    TConjuntoDados q("QContagem", "QContagem",
                     {"SELECT COUNT(*) AS N FROM ITEMESTOQUE I JOIN MOVESTOQUE M ON (M.CODMOVESTOQUE = "
                      "I.CODMOVESTOQUE) WHERE M.CODEMPRESA = 1 AND M.DATAMOVIMENTO BETWEEN '2010-03-01' AND "
                      "'2010-03-31'"},
                     {Inteiro("N")});
    fb::Transacao leitura(c, true);
    ConsultaCrua contagem(c, leitura, q);
    std::size_t n = 0;
    contagem.Roda({}, [&](const fb::Comando&, const unsigned char* l) {
        n = static_cast<std::size_t>(fb::LeInteiro(contagem.Coluna("N"), l).value_or(0));
    });
    return n;
}

}  // namespace

// The first position at which two files differ, or -1 when they are the same bytes.
long long PrimeiraDiferenca(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) throw std::runtime_error("não foi possível ler " + (fa ? b : a));
    std::vector<char> ba(1 << 20), bb(1 << 20);
    long long posicao = 0;
    for (;;) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        const auto na = fa.gcount(), nb = fb.gcount();
        const auto n = std::min(na, nb);
        for (std::streamsize i = 0; i < n; ++i)
            if (ba[static_cast<std::size_t>(i)] != bb[static_cast<std::size_t>(i)]) return posicao + i;
        if (na != nb) return posicao + n;
        if (na == 0) return -1;
        posicao += na;
    }
}

// With a reference file: the file written compared with it, or kept as it
// when there is none yet. 1 when they differ.
int ComparaComReferencia(const std::string& saida, const std::string& referencia) {
    if (referencia.empty()) return 0;
    if (!fs::exists(referencia)) {
        fs::copy_file(saida, referencia);
        std::printf("arquivo gravado como referência:  %s\n", referencia.c_str());
        return 0;
    }
    if (const long long p = PrimeiraDiferenca(saida, referencia); p >= 0) {
        std::printf("ARQUIVO DIFERENTE da referência a partir do byte %lld\n", p);
        return 1;
    }
    std::printf("arquivo igual à referência:      %s\n", referencia.c_str());
    return 0;
}

int main(int argc, char** argv) {
    std::string banco = (fs::temp_directory_path() / "praxo-bench-mes-grande.fdb").string();
    std::string referencia;
    int rodadas = 1;
    bool soExportacao = false, soConsultas = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--referencia" && i + 1 < argc) referencia = argv[++i];
        else if (a == "--rodadas" && i + 1 < argc) rodadas = std::max(1, std::atoi(argv[++i]));
        else if (a == "--so-exportacao") soExportacao = true;
        else if (a == "--so-consultas") soConsultas = true;
        else if (a.starts_with("-")) {
            std::fprintf(stderr,
                         "Uso: BenchExportacao [BANCO.fdb] [--referencia ARQUIVO] [--rodadas N] "
                         "[--so-exportacao | --so-consultas]\n");
            return a == "--help" ? 0 : 2;
        } else banco = a;
    }
    if (!fs::exists(banco)) {
        std::fprintf(stderr, "Criando %s ...\n", banco.c_str());
        const auto inicio = Relogio::now();
        auto c = fb::Conexao::Cria(banco, {"PRAXO", "varelomi", {}});
        ExecutaArquivoScript(c, PRAXO_PASTA_SQL "/esquema.sql");
        ExecutaArquivoScript(c, PRAXO_BENCH_SQL);
        std::fprintf(stderr, "  em %.1f s\n", std::chrono::duration<double>(Relogio::now() - inicio).count());
    }
    const std::size_t itens = ItensDoMes(banco);
    const std::string saida = (fs::temp_directory_path() / "praxo-bench" / "SINTEGRA.TXT").string();
    fs::create_directories(fs::path(saida).parent_path());

    if (soConsultas) {
        const auto inicio = Relogio::now();
        const std::size_t linhas = SoConsultas(banco);
        std::printf("consultas: %.2f s (%zu linhas lidas)\n",
                    std::chrono::duration<double>(Relogio::now() - inicio).count(), linhas);
        return 0;
    }
    if (soExportacao) {
        const auto inicio = Relogio::now();
        const std::size_t registros = Exporta(banco, saida);
        std::printf("exportação: %.2f s (%zu registros gravados)\n",
                    std::chrono::duration<double>(Relogio::now() - inicio).count(), registros);
        const int status = ComparaComReferencia(saida, referencia);
        fs::remove(saida);
        return status;
    }

    SoConsultas(banco);  // once to warm the file cache
    const std::string cargaAntes = CargaDaMaquina();
    // Each round measures (a) and (b) one right after the other, so that both
    // meet much the same load; the figures below are the best of the rounds.
    Medida consultas, exportacao;
    std::vector<double> razoes;  // of each round, (b) over the (a) measured just before
    for (int r = 1; r <= rodadas; ++r) {
        const Medida a = EmProcessoFilho([&] { return SoConsultas(banco); });
        const Medida b = EmProcessoFilho([&] { return Exporta(banco, saida); });
        razoes.push_back(b.segundos / a.segundos);
        if (rodadas > 1)
            std::printf(
                "rodada %d: (a) %.2f s, processador %.2f s; (b) %.2f s, processador %.2f s (%.2f s no thread "
                "da exportação); razões %.2f, %.2f e %.2f (carga %s)\n",
                r, a.segundos, a.processador, b.segundos, b.processador, b.processadorPrincipal,
                b.segundos / a.segundos, b.processador / a.processador, b.processadorPrincipal / a.processadorPrincipal,
                CargaDaMaquina().c_str());
        if (r == 1 || a.segundos < consultas.segundos) consultas.segundos = a.segundos;
        if (r == 1 || a.processador < consultas.processador) consultas.processador = a.processador;
        if (r == 1 || b.segundos < exportacao.segundos) exportacao.segundos = b.segundos;
        if (r == 1 || b.processador < exportacao.processador) exportacao.processador = b.processador;
        if (r == 1 || a.processadorPrincipal < consultas.processadorPrincipal)
            consultas.processadorPrincipal = a.processadorPrincipal;
        if (r == 1 || b.processadorPrincipal < exportacao.processadorPrincipal)
            exportacao.processadorPrincipal = b.processadorPrincipal;
        consultas.quantidade = a.quantidade;
        exportacao.quantidade = b.quantidade;
        consultas.picoKb = std::max(consultas.picoKb, a.picoKb);
        exportacao.picoKb = std::max(exportacao.picoKb, b.picoKb);
    }

    std::printf("Itens do mês:                    %zu\n", itens);
    std::printf("(a) só as consultas:             %.2f s (%zu linhas lidas, pico %ld MB)\n", consultas.segundos,
                consultas.quantidade, consultas.picoKb / 1024);
    std::printf("(b) exportação completa:         %.2f s (%zu registros gravados)\n", exportacao.segundos,
                exportacao.quantidade);
    std::printf("razão (b)/(a):                   %.2f (meta: até 1,05)\n", exportacao.segundos / consultas.segundos);
    if (rodadas > 1) {
        // A round that other work on the machine slowed stands out here
        // instead of moving the figure.
        std::sort(razoes.begin(), razoes.end());
        const std::size_t n = razoes.size();
        const double mediana = n % 2 ? razoes[n / 2] : (razoes[n / 2 - 1] + razoes[n / 2]) / 2;
        std::printf("razões das rodadas:              mediana %.2f, de %.2f a %.2f\n", mediana, razoes.front(),
                    razoes.back());
    }
    std::printf("tempo de processador (a) e (b):  %.2f s e %.2f s, razão %.2f\n", consultas.processador,
                exportacao.processador, exportacao.processador / consultas.processador);
    // On two free processors the export lasts about as long as its own
    // thread works: the rows are taken apart beside it.
    std::printf("processador do thread da exportação: (a) %.2f s, (b) %.2f s, razão %.2f\n",
                consultas.processadorPrincipal, exportacao.processadorPrincipal,
                exportacao.processadorPrincipal / consultas.processadorPrincipal);
    std::printf("registros gravados por segundo:  %.0f\n",
                static_cast<double>(exportacao.quantidade) / exportacao.segundos);
    std::printf("pico de memória da exportação:   %ld MB, %.0f bytes por item do mês (meta: até 150)\n",
                exportacao.picoKb / 1024, static_cast<double>(exportacao.picoKb) * 1024.0 / static_cast<double>(itens));
    std::printf("carga da máquina (1 min):        %s antes, %s depois\n", cargaAntes.c_str(), CargaDaMaquina().c_str());
    const int status = ComparaComReferencia(saida, referencia);
    fs::remove(saida);
    return status;
}
