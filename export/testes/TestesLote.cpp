// Every company of the database in one go: each file as its single export
// writes it, a company that fails fails alone, a company without movement gets
// its file, Cancelar in the middle; and the rectifying file (finalidade 2).
#include "Cenario.h"
#include "LoteExportacao.h"
#include "Verificacao.h"

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace {

using namespace cenario;
namespace fs = std::filesystem;
using testes::LeArquivo;

std::vector<std::string> Nomes(const std::string& pasta) {
    std::vector<std::string> r;
    for (const auto& f : fs::directory_iterator(pasta)) r.push_back(f.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
}

// Company 1 with a month of sales and a reduction, company 2 without
// movement, company 3 without a city (left out of the company list) and
// company 4 with a note whose amount the database cannot sum.
std::string TresEmpresas() {
    std::string sql = R"(
INSERT INTO EMPRESA (CODEMPRESA, FANTASIA, RAZAOSOCIAL, CNPJ, CODCIDADE) VALUES (3, 'SEM CIDADE', 'SEM CIDADE LTDA', '11222333000181', NULL);
INSERT INTO EMPRESA (CODEMPRESA, FANTASIA, RAZAOSOCIAL, CNPJ, CODCIDADE) VALUES (4, 'GIGANTE', 'GIGANTE LTDA', '11222333000181', 1);
INSERT INTO MOVESTOQUE (CODMOVESTOQUE, CODEMPRESA, CODCADASTRO, DATAMOVIMENTO, DATADOCUMENTO, MOVIMENTO,
  AGRUPAMENTO, NUMERODOC, SERIEDOC, MODELODOC, CFOP, VALOR, VALORPRODUTOS, STATUS)
  VALUES ('G1', 4, 1, '2010-03-10', '2010-03-10', 'S', 'NFT', '77', '1', '01', '5102', 900000000000, 900000000000, 'A');
INSERT INTO ITEMESTOQUE (CODMOVESTOQUE, CODSEQUENCIA, CODPRODUTO, CODUNIDADE, QUANTIDADE, QUANTIDADEDEEMBALAGEM,
  PRECOUNITARIO, BASEICMS, ALIQUOTAICMS, SITUACAOTRIBUTARIA, CFOP)
  VALUES ('G1', 1, 1, 1, 100, 100, 9000000000, 9000000000, 17, '000', '5102');
INSERT INTO SINTREG60M VALUES (1, '2010-03-15', 'MAQ1', 1, 999, 1000, 10, 1, 35.00, 1000.00, 1);
INSERT INTO SINTREG60A VALUES (1, 1, 'FF', 4.00);
)";
    for (int i = 1; i <= 3; ++i) {
        Documento d{.codigo = "S" + std::to_string(i), .numero = std::to_string(i)};
        d.itens = {Item{.produto = i}, Item{.produto = i + 1, .preco = 3}};
        sql += d.Sql();
    }
    return sql;
}

// Remembers what the batch told, and checks that it told each company's end once.
class ObservadorGravado : public TObservadorLote {
public:
    void Terminou(std::size_t linha, const EmpresaLote& empresa) override {
        std::lock_guard t(m);
        EXPECT_FALSE(terminouLote);
        terminadas.push_back(linha);
        EXPECT_TRUE(empresa.Terminada());
    }
    void LoteTerminado(const ResumoLote& r) override {
        std::lock_guard t(m);
        EXPECT_FALSE(terminouLote);
        terminouLote = true;
        resumo = r;
    }
    std::mutex m;
    std::vector<std::size_t> terminadas;
    bool terminouLote = false;
    ResumoLote resumo;
};

PedidoLote Pedido(const Exportacao& e, const std::string& pasta) {
    PedidoLote p;
    p.opcoes = e.opcoes;
    p.opcoes.empresa = 0;
    p.opcoes.registro88 = true;
    p.opcoes.inventario = true;
    p.pastaPrograma = e.Pasta();
    p.pasta = pasta;
    return p;
}

// The file a single export writes for a company, in a folder of its own.
std::string ExportacaoUnica(const Exportacao& e, int empresa, bool semMovimento = false) {
    PedidoExportacao p;
    p.opcoes = e.opcoes;
    p.opcoes.empresa = empresa;
    p.opcoes.registro88 = true;
    p.opcoes.inventario = true;
    p.pastaPrograma = e.Pasta();
    p.arquivo = e.Pasta() + "unica/UNICA.TXT";
    p.exportaSemMovimento = semMovimento;
    fs::create_directories(e.Pasta() + "unica");
    TProgressoMudo mudo;
    const auto r = TServicoExportacao(p, mudo).Executa();
    EXPECT_EQ(r.fim, FimExportacao::Exportada) << r.mensagem;
    return LeArquivo(p.arquivo.value());
}

TEST(LoteTest, CadaEmpresaNoSeuArquivoEAQueFalhaFalhaSozinha) {
    Exportacao e(TresEmpresas());
    for (const unsigned paralelas : {1u, 3u}) {
        SCOPED_TRACE(paralelas);
        const std::string pasta = e.Pasta() + "lote" + std::to_string(paralelas) + "/";
        ObservadorGravado observador;
        auto pedido = Pedido(e, "lote" + std::to_string(paralelas));  // relative to the program's folder
        pedido.paralelas = paralelas;
        TLoteExportacao lote(pedido, observador);
        ASSERT_TRUE(lote.Inicia()) << lote.Mensagem();
        lote.Aguarda();
        EXPECT_EQ(lote.Pasta(), pasta);

        const auto empresas = lote.Empresas();
        ASSERT_EQ(empresas.size(), 4u);
        struct Esperado {
            int codigo;
            const char* nome;
            SituacaoEmpresa situacao;
            const char* mensagem;
        } esperados[] = {
            {1, "LOJA", SituacaoEmpresa::Exportada, ""},
            {2, "OUTRA", SituacaoEmpresa::Exportada, "não tem responsável técnico"},
            {3, "SEM CIDADE", SituacaoEmpresa::Falhou, "A empresa 3 está sem cidade"},
            {4, "GIGANTE", SituacaoEmpresa::Falhou, "Erro do banco de dados na etapa de documentos"},
        };
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& x = esperados[i];
            const auto& l = empresas[i];
            SCOPED_TRACE(x.codigo);
            EXPECT_EQ(l.codigo, x.codigo);
            EXPECT_EQ(l.nome, x.nome);
            EXPECT_EQ(l.situacao, x.situacao) << l.mensagem;
            EXPECT_NE(l.mensagem.find(x.mensagem), std::string::npos) << l.mensagem;
            EXPECT_EQ(l.arquivo, pasta + NomeArquivoPeriodo(x.codigo, e.opcoes.dataInicial, e.opcoes.dataFinal));
            EXPECT_TRUE(l.iniciada);
        }
        EXPECT_TRUE(empresas[0].resultado.verificado);
        EXPECT_EQ(empresas[3].resultado.fim, FimExportacao::Falhou);

        // Byte for byte the single export's file; the failed ones wrote nothing.
        EXPECT_EQ(LeArquivo(empresas[0].arquivo), ExportacaoUnica(e, 1));
        const std::string semMovimento = LeArquivo(empresas[1].arquivo);
        EXPECT_EQ(semMovimento, ExportacaoUnica(e, 2, true));
        EXPECT_EQ(Nomes(pasta), (std::vector<std::string>{"SINTEGRA_1_Março_2010.TXT", "SINTEGRA_2_Março_2010.TXT"}));

        // Without movement: 10, 11, the 88 the options ask for, and 90.
        std::vector<std::string> tipos;
        for (const auto& l : Linhas(semMovimento))
            tipos.push_back(l.substr(0, l.compare(0, 4, "88SM") == 0 ? 5 : l.compare(0, 2, "88") == 0 ? 4 : 2));
        EXPECT_EQ(tipos, (std::vector<std::string>{"10", "11", "88SMS", "88SME", "88EC", "88SF", "90", "90"}));

        std::vector<std::size_t> terminadas = observador.terminadas;
        std::sort(terminadas.begin(), terminadas.end());
        EXPECT_EQ(terminadas, (std::vector<std::size_t>{0, 1, 2, 3}));
        ASSERT_TRUE(observador.terminouLote);
        const auto& r = observador.resumo;
        EXPECT_EQ(r.empresas, 4u);
        EXPECT_EQ(r.exportadas, 2u);
        EXPECT_EQ(r.falharam, 2u);
        EXPECT_EQ(r.canceladas, 0u);
        EXPECT_FALSE(r.Completo());
    }
}

// Cancelar while the second company runs: the first's file stays, the
// second publishes nothing (its earlier file is left as it was), the rest
// never start.
TEST(LoteTest, CancelarNoMeio) {
    Exportacao e(TresEmpresas());
    const std::string pasta = e.Pasta() + "lote/";
    fs::create_directories(pasta);
    const std::string anterior = std::string(126, 'A') + "\r\n";
    testes::EscreveArquivo(pasta + "SINTEGRA_2_Março_2010.TXT", anterior);
    ObservadorGravado observador;
    auto pedido = Pedido(e, pasta);
    pedido.paralelas = 1;
    TLoteExportacao lote(pedido, observador);
    lote.AntesDaEtapa = [&](int empresa, const std::string& etapa, TFDMExporta&) {
        if (empresa == 2 && etapa == "itens") lote.Cancela();
    };
    ASSERT_TRUE(lote.Inicia()) << lote.Mensagem();
    lote.Aguarda();
    const auto empresas = lote.Empresas();
    ASSERT_EQ(empresas.size(), 4u);
    EXPECT_EQ(empresas[0].situacao, SituacaoEmpresa::Exportada);
    EXPECT_EQ(empresas[1].situacao, SituacaoEmpresa::Cancelada);
    EXPECT_TRUE(empresas[1].iniciada);
    EXPECT_EQ(empresas[1].mensagem, TextoExportacaoCancelada);
    for (std::size_t i : {2u, 3u}) {
        EXPECT_EQ(empresas[i].situacao, SituacaoEmpresa::Cancelada);
        EXPECT_FALSE(empresas[i].iniciada);
    }
    EXPECT_EQ(LeArquivo(empresas[0].arquivo), ExportacaoUnica(e, 1));
    EXPECT_EQ(LeArquivo(empresas[1].arquivo), anterior);
    EXPECT_EQ(Nomes(pasta), (std::vector<std::string>{"SINTEGRA_1_Março_2010.TXT", "SINTEGRA_2_Março_2010.TXT"}));
    ASSERT_TRUE(observador.terminouLote);
    EXPECT_EQ(observador.resumo.exportadas, 1u);
    EXPECT_EQ(observador.resumo.canceladas, 3u);
}

// Two companies run side by side: each waits in its first stage until the
// other has reached it too, which only two runs at once can do.
TEST(LoteTest, EmpresasLadoALado) {
    Exportacao e(TresEmpresas());
    std::mutex m;
    std::condition_variable cv;
    int chegaram = 0;
    TObservadorLote nada;
    auto pedido = Pedido(e, "lote");
    pedido.paralelas = 2;
    TLoteExportacao lote(pedido, nada);
    EXPECT_EQ(lote.Paralelas(), 2u);
    lote.AntesDaEtapa = [&](int empresa, const std::string& etapa, TFDMExporta&) {
        if (empresa > 2 || etapa != "documentos") return;
        std::unique_lock t(m);
        ++chegaram;
        cv.notify_all();
        // Bounded only so that a batch that runs one company at a time fails instead of hanging.
        EXPECT_TRUE(cv.wait_for(t, std::chrono::minutes(1), [&] { return chegaram == 2; }));
    };
    ASSERT_TRUE(lote.Inicia());
    lote.Aguarda();
    EXPECT_EQ(chegaram, 2);
    EXPECT_EQ(lote.Resumo().exportadas, 2u);
    EXPECT_GE(TLoteExportacao::ParalelasPadrao(), 1u);
}

TEST(LoteTest, RecusasAntesDeComecar) {
    Exportacao e(TresEmpresas());
    TObservadorLote nada;
    {
        auto pedido = Pedido(e, "lote");
        pedido.opcoes.dataFinal = FazData(2010, 2, 1);
        TLoteExportacao lote(pedido, nada);
        EXPECT_FALSE(lote.Inicia());
        EXPECT_EQ(lote.Mensagem(), "O período informado é inválido.");
    }
    {
        testes::EscreveArquivo(e.Pasta() + "arquivo", "x");
        TLoteExportacao lote(Pedido(e, e.Pasta() + "arquivo/sub"), nada);
        EXPECT_FALSE(lote.Inicia());
        EXPECT_NE(lote.Mensagem().find("não existe e não pôde ser criada"), std::string::npos) << lote.Mensagem();
    }
    {
        auto pedido = Pedido(e, "lote");
        pedido.arquivoConfiguracao = e.Pasta() + "nao-existe.ini";
        TLoteExportacao lote(pedido, nada);
        EXPECT_FALSE(lote.Inicia());
        EXPECT_FALSE(lote.Mensagem().empty());
    }
}

// The rectifying file differs from the normal one in record 10's last
// position alone; the check takes it and names it in its summary. A signed
// PAF-ECF file stays a normal one.
TEST(FinalidadeTest, RetificacaoTotalNoRegistro10) {
    Documento venda{.codigo = "S1"};
    venda.itens = {Item{}};
    Exportacao e(venda.Sql());
    const auto normal = e.Executa();
    ASSERT_TRUE(normal.ok);
    EXPECT_NE(verificacao::TextoResumo(verificacao::VerificaArquivo(normal.arquivo).ResumoArquivo)
                  .find("Finalidade: 1 - Normal"),
              std::string::npos);
    e.opcoes.finalidade = FinalidadeArquivo::RetificacaoTotal;
    const auto retificacao = e.Executa();
    ASSERT_TRUE(retificacao.ok);
    ASSERT_EQ(normal.linhas.size(), retificacao.linhas.size());
    EXPECT_EQ(normal.linhas[0].substr(0, 125), retificacao.linhas[0].substr(0, 125));
    EXPECT_EQ(normal.linhas[0][125], '1');
    EXPECT_EQ(retificacao.linhas[0][125], '2');
    for (std::size_t i = 1; i < normal.linhas.size(); ++i) EXPECT_EQ(normal.linhas[i], retificacao.linhas[i]);

    const auto relatorio = verificacao::VerificaArquivo(retificacao.arquivo);
    for (const auto& a : relatorio.Achados) EXPECT_NE(a.Campo, "Código da finalidade do arquivo");
    EXPECT_EQ(relatorio.ResumoArquivo.Finalidade, "2");
    const std::string resumo = verificacao::TextoResumo(relatorio.ResumoArquivo);
    EXPECT_NE(resumo.find(std::string("Finalidade: ") + TextoFinalidade(FinalidadeArquivo::RetificacaoTotal)),
              std::string::npos)
        << resumo;

    std::filesystem::copy_file(PRAXO_BIBLIOTECA, e.Pasta() + "PraxoLib.dll");
    e.dm = std::make_unique<TFDMExporta>(e.Pasta());
    e.opcoes.modoPafEcf = true;
    const auto paf = e.Executa();
    ASSERT_TRUE(paf.ok);
    EXPECT_EQ(paf.linhas[0][125], '1');
}

}  // namespace
