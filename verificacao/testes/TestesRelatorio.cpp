// The summary, the reports, the check after an export, the command, and the
// demo company's export checked whole.
#include "Arquivo.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace verificacao::testes {
namespace {

// Tests the figures a check gathers into Resumo, the text and CSV reports made from them, and the
// checks that read from disk. VerificaFluxo fills Resumo from a stream; TextoResumo and ResumoCSV
// print it, amounts held in cents and shown with dot thousands and comma decimals. VerificaArquivo
// and VerificaArquivoExportado take a path, refuse anything that is no regular file, and stop when
// a cancel flag is set. The command is run through the shell and judged by its exit status: 0 for
// a clean file or --help, 1 for error findings or a report that cannot be written, 2 for
// unreadable input or a bad option. A demo export must then check without errors.
TEST(ResumoTest, ContaRegistrosESomaNotasECupons) {
    auto l = LinhasLimpas();
    Troca(l, 4, 126, "S");  // a cancelled note stays out of the totals
    Resumo r;
    std::istringstream entrada(Junta(l));
    ASSERT_TRUE(VerificaFluxo(entrada, {}, &r));
    EXPECT_EQ(r.Linhas, 33u);
    // The cancelled note still counts among the three 50 records while staying out of the sums.
    EXPECT_EQ(r.RegistrosPorTipo.at("50"), 3u);
    EXPECT_EQ(r.RegistrosPorTipo.at("60A"), 2u);
    EXPECT_EQ(r.RegistrosPorTipo.at("61R"), 1u);
    EXPECT_EQ(r.RegistrosPorTipo.at("90"), 8u);
    EXPECT_EQ(r.CNPJ, "83512494000110");
    EXPECT_EQ(r.DataInicial, "20100301");
    EXPECT_EQ(r.Registros50Cancelados, 1u);
    ASSERT_EQ(r.Registros50PorCFOP.size(), 2u);
    const Totais50& venda = r.Registros50PorCFOP.at("5102");
    EXPECT_EQ(venda.Registros, 1u);
    // Amounts are in cents: 11000 is 110,00.
    EXPECT_EQ(venda.Valor, 11000);
    EXPECT_EQ(venda.Base, 10000);
    EXPECT_EQ(venda.ICMS, 1700);
    EXPECT_EQ(venda.Outras, 1000);
    EXPECT_EQ(r.Registros50PorAliquota.at("17,00").Valor, 11000);
    EXPECT_EQ(r.Registros50PorAliquota.at("0,00").Registros, 1u);
    const TotaisImpressora& ecf = r.VendaPorImpressora.at("BE051075600000012345");
    EXPECT_EQ(ecf.Reducoes, 1u);
    EXPECT_EQ(ecf.VendaBruta, 7000);
    EXPECT_EQ(ecf.GrandeTotal, 150000);
    EXPECT_EQ(r.ECFPorAliquota.at("1700"), 5000);
    EXPECT_EQ(r.ECFPorAliquota.at("F"), 2000);

    const std::string texto = TextoResumo(r);
    EXPECT_NE(texto.find("Período: 01/03/2010 a 31/03/2010"), std::string::npos) << texto;
    EXPECT_NE(texto.find("110,00"), std::string::npos) << texto;
    // The row gives count, value, base, ICMS, exempt and other, in that order.
    EXPECT_NE(ResumoCSV(r).find("Registros 50 por CFOP;5102;1;110,00;100,00;17,00;0,00;10,00"), std::string::npos)
        << ResumoCSV(r);
}

// Rates in the order of their numbers, on the page and in the CSV; sums of
// any file without overflow; and columns that hold the largest figures.
TEST(ResumoTest, AliquotasEmOrdemNumericaESomasSemEstouro) {
    auto l = LinhasLimpas();
    // The rate is four digits at position 122 with two decimals; sorted as text, 12,00 and 17,00
    // would come before 7,00.
    Troca(l, 4, 122, "0700");  // the entry at 7%: 7,00 before 12,00 and 17,00
    Troca(l, 5, 122, "1200");
    // A thousand reductions of the same printer at the largest daily sale the field holds.
    std::vector<std::string> reducoes;
    for (int i = 0; i < 1000; ++i) {
        std::string m = l[9];
        char data[16];  // room the compiler can see for any int
        // Months of 28 days, 12 months a year from 2010: i = 999 gives year 2012, month 327 / 28 +
        // 1 = 12, day 19 + 1 = 20, so the thousand dates are distinct and real.
        std::snprintf(data, sizeof data, "%04d%02d%02d", 2010 + i / 336, i % 336 / 28 + 1, i % 28 + 1);
        // Index 3 is position 4, the reduction date.
        m.replace(3, 8, data);
        // Index 57 is position 58, the 16-digit gross sale, set to all nines.
        m.replace(57, 16, std::string(16, '9'));
        reducoes.push_back(m);
    }
    l.insert(l.begin() + 15, reducoes.begin(), reducoes.end());
    Resumo r;
    std::istringstream entrada(Junta(l));
    ASSERT_TRUE(VerificaFluxo(entrada, {}, &r));

    std::vector<std::string> aliquotas;
    for (const auto& [a, t] : r.Registros50PorAliquota) aliquotas.push_back(a);
    EXPECT_EQ(aliquotas, (std::vector<std::string>{"7,00", "12,00", "17,00"}));
    const std::string texto = TextoResumo(r), csv = ResumoCSV(r);
    EXPECT_LT(texto.find("\n  7,00 "), texto.find("\n  12,00 ")) << texto;
    EXPECT_LT(csv.find("alíquota;7,00;"), csv.find("alíquota;12,00;")) << csv;

    // 1000 × 9999999999999999 + 7000 = 10000000000000006000 cents, above the largest signed 64-bit
    // integer.
    const Soma esperado = Soma{1000} * 9999999999999999 + 7000;
    EXPECT_TRUE(r.VendaPorImpressora.at("BE051075600000012345").VendaBruta == esperado);
    EXPECT_EQ(TextoCentavos(esperado), "100.000.000.000.000.060,00");
    // The sum and the grand total that follows it keep blanks between them.
    EXPECT_NE(texto.find(" 100.000.000.000.000.060,00  "), std::string::npos) << texto;
}

TEST(ResumoTest, ColunasCabemOMaiorValor) {
    Resumo r;
    Totais50& t = r.Registros50PorCFOP["5102"];
    t.Registros = 1;
    t.Valor = 99999999999999;  // a 14-digit amount, in each column
    t.Base = t.ICMS = t.Isenta = t.Outras = t.Valor;
    const std::string texto = TextoResumo(r);
    const std::string valor = "999.999.999.999,99";
    // Each 14-digit amount prints as 18 characters, and three columns side by side must show it
    // whole with two blanks between.
    EXPECT_NE(texto.find(valor + "  " + valor + "  " + valor), std::string::npos) << texto;
}

TEST(RelatorioTest, CSVProtegeSeparadorEAspas) {
    const Achado a{7, "50", "CNPJ", 3, 16, Nivel::Aviso, "diz \"x\"; e y"};
    // A message holding a semicolon or a quote is wrapped in quotes, with each inner quote
    // doubled.
    EXPECT_EQ(LinhaCSV(a), "AVISO;7;50;CNPJ;3;16;\"diz \"\"x\"\"; e y\"");
    EXPECT_EQ(CabecalhoCSV(), "Nível;Linha;Registro;Campo;Início;Fim;Mensagem");
}

class ArquivoEmDiscoTest : public ::testing::Test {
protected:
    // Binary mode keeps the CR LF ends unchanged on disk; each call overwrites the same file and
    // returns its path.
    std::string Grava(const std::string& conteudo) {
        const auto p = pasta.Caminho() / "ARQUIVO.TXT";
        std::ofstream(p, std::ios::binary) << conteudo;
        return p.string();
    }
    PastaTemporaria pasta;
};

TEST_F(ArquivoEmDiscoTest, VerificacaoDaExportacaoDaContagensEOsPrimeirosAchados) {
    auto l = LinhasLimpas();
    for (int n = 3; n <= 14; ++n) l[static_cast<std::size_t>(n - 1)].erase(126, 1);  // twelve LF-only ends
    const auto v = VerificaArquivoExportado(Grava(Junta(l)));
    ASSERT_TRUE(v.Lido);
    EXPECT_EQ(v.Erros, 12u);
    EXPECT_EQ(v.Avisos, 0u);
    EXPECT_EQ(v.Texto.rfind("Verificação do arquivo: 12 ERRO, 0 AVISO.\n", 0), 0u) << v.Texto;
    EXPECT_NE(v.Texto.find("ERRO linha 12 "), std::string::npos) << v.Texto;
    EXPECT_EQ(v.Texto.find("ERRO linha 13 "), std::string::npos) << v.Texto;
    EXPECT_NE(v.Texto.find("... e mais 2 "), std::string::npos) << v.Texto;

    const auto limpo = VerificaArquivoExportado(Grava(ConteudoLimpo()));
    EXPECT_EQ(limpo.Erros + limpo.Avisos, 0u);
    // A clean file gives the count line and nothing more.
    EXPECT_EQ(limpo.Texto, "Verificação do arquivo: 0 ERRO, 0 AVISO.\n");

    const auto ausente = VerificaArquivoExportado((pasta.Caminho() / "NAO_EXISTE.TXT").string());
    EXPECT_FALSE(ausente.Lido);
    EXPECT_NE(ausente.Texto.find("Não foi possível abrir"), std::string::npos);
}

// Only a regular file is read: a FIFO would keep the reading waiting for a
// writer, /dev/zero would never end. Each refusal says why.
TEST_F(ArquivoEmDiscoTest, SoArquivoComumELidoECadaRecusaDizPorque) {
    const std::string fifo = (pasta.Caminho() / "FIFO.TXT").string();
    // Opening a FIFO with no writer would block the read.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string semLeitura = Grava(ConteudoLimpo());
    ::chmod(semLeitura.c_str(), 0);
    // Mode 0 stops every reader but root.
    const bool root = ::geteuid() == 0;  // root reads any file
    const struct {
        std::string caminho;
        const char* porque;
    } casos[] = {
        {fifo, "não é um arquivo comum"},
        {"/dev/zero", "não é um arquivo comum"},
        {pasta.Caminho().string(), "é uma pasta"},
        {(pasta.Caminho() / "NAO_EXISTE.TXT").string(), "não existe"},
        {(pasta.Caminho() / "NAO_EXISTE" / "A.TXT").string(), "não existe"},
        {semLeitura, root ? nullptr : "sem permissão de leitura"},
    };
    for (const auto& c : casos) {
        // As root the unreadable file would be read, so that case is left out.
        if (!c.porque) continue;
        const Relatorio r = VerificaArquivo(c.caminho);
        EXPECT_FALSE(r.Lido) << c.caminho;
        EXPECT_NE(r.FalhaLeitura.find(c.porque), std::string::npos) << r.FalhaLeitura;
        // A refusal carries only the reason, never findings.
        EXPECT_TRUE(r.Achados.empty());
    }
}

TEST_F(ArquivoEmDiscoTest, LeituraCanceladaParaSemAchados) {
    std::atomic<bool> cancela{true};
    // The flag is set before the call, so the read stops; an empty FalhaLeitura tells a cancel
    // from a failure.
    const Relatorio r = VerificaArquivo(Grava(ConteudoLimpo()), 100, &cancela);
    EXPECT_FALSE(r.Lido);
    EXPECT_TRUE(r.FalhaLeitura.empty());
}

int Roda(const std::string& comando) {
    const int s = std::system(comando.c_str());
    // std::system returns a wait status; a command ended by a signal gives -1 here instead of a
    // code.
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

TEST_F(ArquivoEmDiscoTest, ComandoSaiComZeroUmOuDois) {
    const std::string programa = PRAXO_VERIFICA_SINTEGRA;
    const std::string saida = (pasta.Caminho() / "saida.txt").string();
    const std::string limpo = Grava(ConteudoLimpo());
    EXPECT_EQ(Roda(programa + " " + limpo + " --resumo > " + saida), 0);
    EXPECT_NE(LeArquivo(saida).find("Registros por tipo"), std::string::npos);

    auto l = LinhasLimpas();
    Troca(l, 5, 3, "22333444000182");
    const auto defeituoso = (pasta.Caminho() / "DEFEITO.TXT").string();
    std::ofstream(defeituoso, std::ios::binary) << Junta(l);
    EXPECT_EQ(Roda(programa + " " + defeituoso + " --formato csv > " + saida), 1);
    EXPECT_EQ(LeArquivo(saida).rfind(CabecalhoCSV() + "\nERRO;5;50;CNPJ;3;16;", 0), 0u) << LeArquivo(saida);

    EXPECT_EQ(Roda(programa + " " + (pasta.Caminho() / "NAO_EXISTE.TXT").string() + " 2> " + saida), 2);
    EXPECT_EQ(Roda(programa + " " + pasta.Caminho().string() + " > " + saida + " 2>&1"), 2);  // a folder
    // A refused folder puts no finding in either stream.
    EXPECT_EQ(LeArquivo(saida).find("ERRO"), std::string::npos);
    EXPECT_EQ(Roda(programa + " --help > " + saida), 0);
    EXPECT_NE(LeArquivo(saida).find("Uso: VerificaSintegra ARQUIVO"), std::string::npos);
    // An unknown format is a usage error, exit 2.
    EXPECT_EQ(Roda(programa + " " + limpo + " --formato xml 2> " + saida), 2);

    // What is no regular file is refused at once, saying why.
    const std::string fifo = (pasta.Caminho() / "FIFO.TXT").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(Roda(programa + " " + fifo + " 2> " + saida), 2);
    EXPECT_NE(LeArquivo(saida).find("não é um arquivo comum"), std::string::npos) << LeArquivo(saida);
    EXPECT_EQ(Roda(programa + " /dev/zero 2> " + saida), 2);
    EXPECT_EQ(Roda(programa + " " + pasta.Caminho().string() + " 2> " + saida), 2);
    EXPECT_NE(LeArquivo(saida).find("é uma pasta"), std::string::npos) << LeArquivo(saida);
    // A file without read permission; root reads any file, so as root the command runs as nobody.
    const std::string semLeitura = (pasta.Caminho() / "SEM_LEITURA.TXT").string();
    std::ofstream(semLeitura) << ConteudoLimpo();
    ::chmod(semLeitura.c_str(), 0);
    ::chmod(pasta.Caminho().c_str(), 0755);
    const bool root = ::geteuid() == 0;
    // As root the case runs only when runuser is present.
    if (!root || Roda("command -v runuser > /dev/null") == 0) {
        EXPECT_EQ(Roda((root ? "runuser -u nobody -- " : "") + programa + " " + semLeitura + " 2> " + saida), 2);
        EXPECT_NE(LeArquivo(saida).find("sem permissão de leitura"), std::string::npos) << LeArquivo(saida);
    }

    // A report that cannot be written (a full disk) is an error, not an empty report.
    EXPECT_EQ(Roda(programa + " " + limpo + " --resumo > /dev/full 2> " + saida), 1);
    EXPECT_NE(LeArquivo(saida).find("Não foi possível gravar o relatório"), std::string::npos) << LeArquivo(saida);
    EXPECT_EQ(Roda(programa + " " + defeituoso + " > /dev/full 2> " + saida), 1);
    EXPECT_NE(LeArquivo(saida).find("Não foi possível gravar o relatório"), std::string::npos) << LeArquivo(saida);
}

// The demo company's month exported by the command, with every option.
TEST_F(ArquivoEmDiscoTest, ExportacaoDemoNaoTemErro) {
    const std::string arquivo = (pasta.Caminho() / "DEMO.TXT").string();
    // Exports company 1 for March 2010 with cupom items, inventory and 88 records into the
    // temporary folder.
    ASSERT_EQ(Roda(std::string(PRAXO_EXPORTA_SINTEGRA) + " --empresa 1 --mes 3 --ano 2010 --itens-cupom " +
                   "--inventario --reg88 --saida " + arquivo + " > /dev/null 2>&1"),
              0);
    const Relatorio r = VerificaArquivo(arquivo);
    ASSERT_TRUE(r.Lido);
    std::vector<Achado> erros;
    for (const auto& a : r.Achados)
        if (a.NivelAchado == Nivel::Erro) erros.push_back(a);
    EXPECT_TRUE(erros.empty()) << Lista(erros);
    // More than 100 lines shows the export carried real data through the check.
    EXPECT_GT(r.ResumoArquivo.Linhas, 100u);
}

}  // namespace
}  // namespace verificacao::testes
