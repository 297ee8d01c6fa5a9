// ExportaSintegra --todas-empresas and --finalidade, run as a program: one
// line per company, the summary, the exit statuses, and the files.
#include "../../data/testes/Processo.h"
#include "BaseComando.h"

namespace {

namespace fs = std::filesystem;

// Company 1 with three sales of March 2010, company 2 without movement,
// company 3 without a city.
const std::string Base = std::string(testes::BaseComando) + R"(
INSERT INTO EMPRESA (CODEMPRESA, FANTASIA, RAZAOSOCIAL, CNPJ, INSCRICAOESTADUAL, CODCIDADE)
  VALUES (2, 'PARADA', 'PARADA LTDA', '11222333000181', '251000001', 1);
)" + testes::Vendas(3);

using testes::ExecucaoPrograma;
using testes::LeArquivo;

class ComandoLoteTest : public ::testing::Test {
protected:
    ExecucaoPrograma Roda(std::vector<std::string> argumentos) {
        argumentos.insert(argumentos.end(), {"--config", banco.Pasta() + "dbxconnections.ini"});
        return testes::RodaPrograma(PRAXO_EXPORTA_SINTEGRA, std::move(argumentos), pasta.Caminho());
    }
    std::string Pasta() const { return (pasta.Caminho() / "lote").string(); }

    testes::PastaTemporaria pasta;
    testes::BancoTeste banco{Base};
};

std::vector<std::string> LinhasDe(const std::string& texto) {
    std::vector<std::string> r;
    std::istringstream s(texto);
    for (std::string l; std::getline(s, l);) r.push_back(l);
    return r;
}

TEST_F(ComandoLoteTest, AjudaExplicaAsOpcoes) {
    const auto r = Roda({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* opcao : {"--todas-empresas", "--pasta", "--paralelas", "--finalidade"})
        EXPECT_NE(r.saida.find(opcao), std::string::npos) << opcao;
}

// Exports every company of March 2010 with record 88 enabled. The run exits with status 1 because
// company 3, which has no city, fails. The other two companies are still exported, so the output
// has four lines: one per company and the summary.
TEST_F(ComandoLoteTest, UmaLinhaPorEmpresaEOResumo) {
    const auto r = Roda({"--todas-empresas", "--pasta", Pasta(), "--mes", "3", "--ano", "2010", "--reg88"});
    EXPECT_EQ(r.status, 1) << r.erros;  // company 3 failed
    const auto linhas = LinhasDe(r.saida);
    ASSERT_EQ(linhas.size(), 4u) << r.saida;
    // Companies end in any order; the summary is last.
    std::vector<std::string> empresas(linhas.begin(), linhas.end() - 1);
    // Sorting the company lines puts them in order of company code, whatever order the runs
    // finished in. This works because every line begins "Empresa N" and each code here is a single
    // digit.
    std::sort(empresas.begin(), empresas.end());
    const std::string arquivo1 = Pasta() + "/SINTEGRA_1_Março_2010.TXT";
    // rfind(x, 0) == 0 is a starts-with test. Company 1's line names its file and then its check
    // result, which must include a count of ERRO findings.
    EXPECT_EQ(empresas[0].rfind("Empresa 1 (LOJA): exportada em " + arquivo1 + ", ", 0), 0u) << empresas[0];
    EXPECT_NE(empresas[0].find(" ERRO, "), std::string::npos) << empresas[0];
    EXPECT_EQ(empresas[1].rfind("Empresa 2 (PARADA): exportada em " + Pasta() + "/SINTEGRA_2_Março_2010.TXT", 0), 0u)
        << empresas[1];
    EXPECT_EQ(empresas[2].rfind("Empresa 3 (SEM CIDADE): falhou: A empresa 3 está sem cidade", 0), 0u) << empresas[2];
    EXPECT_EQ(linhas.back().rfind("Resumo: 3 empresas: 2 exportadas", 0), 0u) << linhas.back();
    EXPECT_NE(linhas.back().find("1 falhou"), std::string::npos) << linhas.back();

    // The file is the single export's, byte for byte.
    const std::string unica = (pasta.Caminho() / "UNICA.TXT").string();
    // Exports company 1 alone with the same options to a file of its own, so the batch file can be
    // compared with the single export byte for byte.
    const auto u = Roda({"--empresa", "1", "--mes", "3", "--ano", "2010", "--reg88", "--saida", unica});
    ASSERT_EQ(u.status, 0) << u.erros;
    EXPECT_EQ(LeArquivo(arquivo1), LeArquivo(unica));
}

// Removing company 3 leaves only companies that export without failing, so the batch must exit
// with 0.
TEST_F(ComandoLoteTest, TodasSemErroSaiComZero) {
    {
        // The connection is opened in its own block so that it is closed before the program opens
        // the same database.
        auto c = fb::Conexao::Abre(banco.Arquivo(), {"PRAXO", "varelomi", {}});
        c.Executa("DELETE FROM EMPRESA WHERE CODEMPRESA = 3");
    }
    // With a single parallel run and the check turned off, the summary must report zero exports
    // with ERRO.
    const auto r = Roda({"--todas-empresas", "--pasta", Pasta(), "--mes", "3", "--ano", "2010", "--paralelas", "1",
                         "--sem-verificacao"});
    EXPECT_EQ(r.status, 0) << r.saida << r.erros;
    EXPECT_NE(r.saida.find("Resumo: 2 empresas: 2 exportadas (0 com ERRO"), std::string::npos) << r.saida;
    EXPECT_TRUE(fs::exists(Pasta() + "/SINTEGRA_2_Março_2010.TXT"));
}

TEST_F(ComandoLoteTest, ArgumentosInvalidos) {
    // Each case pairs a set of arguments with a fragment that must appear in the error output.
    // Every one of them must be refused with status 2.
    const std::pair<std::vector<std::string>, std::string> casos[] = {
        {{"--todas-empresas", "--empresa", "1", "--mes", "3", "--ano", "2010"}, "não as duas"},
        {{"--todas-empresas", "--saida", "X.TXT", "--mes", "3", "--ano", "2010"}, "não --saida"},
        {{"--empresa", "1", "--pasta", "x", "--mes", "3", "--ano", "2010"}, "--pasta só vale com --todas-empresas"},
        {{"--todas-empresas", "--paralelas", "0", "--mes", "3", "--ano", "2010"}, "Valor inválido para --paralelas"},
        {{"--todas-empresas", "--mes", "13", "--ano", "2010"}, "O período informado é inválido."},
        {{"--empresa", "1", "--finalidade", "3", "--mes", "3", "--ano", "2010"}, "Valor inválido para --finalidade: 3"},
        {{"--empresa", "1", "--assinar", "--finalidade", "2", "--mes", "3", "--ano", "2010"},
         "grava sempre a finalidade 1"},
    };
    for (const auto& [argumentos, mensagem] : casos) {
        auto a = argumentos;
        const auto r = Roda(a);
        EXPECT_EQ(r.status, 2) << argumentos[0] << " " << r.erros;
        EXPECT_NE(r.erros.find(mensagem), std::string::npos) << r.erros;
    }
    // None of the refused runs may have created the batch folder.
    EXPECT_FALSE(fs::exists(Pasta()));
    // A database that cannot be read refuses the batch before any company.
    testes::EscreveArquivo(banco.Pasta() + "dbxconnections.ini", "[EMPRESA]\nDatabase=" + banco.Pasta() + "nada.fdb\n");
    const auto r = Roda({"--todas-empresas", "--pasta", Pasta(), "--mes", "3", "--ano", "2010"});
    EXPECT_EQ(r.status, 2) << r.erros;
    // The refusal comes before any company is processed, so nothing at all is written to standard
    // output.
    EXPECT_TRUE(r.saida.empty()) << r.saida;
}

// Finality code 2, a correction, in a single-company export.
TEST_F(ComandoLoteTest, FinalidadeRetificacao) {
    const std::string arquivo = (pasta.Caminho() / "RET.TXT").string();
    const auto r = Roda({"--empresa", "1", "--mes", "3", "--ano", "2010", "--finalidade", "2", "--saida", arquivo});
    ASSERT_EQ(r.status, 0) << r.erros;
    const std::string conteudo = LeArquivo(arquivo);
    // The size check guards the index read on the next line.
    ASSERT_GE(conteudo.size(), 128u);
    // Index 125 of the file, inside the first record, must hold the chosen finality code.
    EXPECT_EQ(conteudo[125], '2');
    // The code was given on the command line, so the program must not ask for it.
    EXPECT_EQ(r.saida.find("Código da finalidade"), std::string::npos) << r.saida;
}

}  // namespace
