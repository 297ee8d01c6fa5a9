// The export service: the file's name, a cancel that publishes nothing at any
// stage, one picture of the database per run, one run per target, and a stop
// inside a long query.
#include "../../data/testes/Porta.h"
#include "Cenario.h"
#include "ServicoExportacao.h"

#include <chrono>
#include <fstream>
#include <future>
#include <mutex>

namespace {

using namespace cenario;
namespace fs = std::filesystem;
using testes::LeArquivo;
using testes::Porta;

// What the run leaves beside its target besides the file: temporary and lock files.
std::vector<std::string> Restos(const std::string& pasta) {
    std::vector<std::string> r;
    for (const auto& f : fs::directory_iterator(pasta)) {
        const auto nome = f.path().filename().string();
        if (f.path().extension() == ".tmp" || f.path().extension() == ".trava") r.push_back(nome);
    }
    return r;
}

// A progress that asks the service to cancel when a stage's label is shown:
// the stage has begun and has not yet written its first record.
class ProgressoQueCancela : public TProgressoMudo {
public:
    void Etapa(const std::string& t) override {
        if (t == etapa && servico) servico->Cancela();
    }
    void Descricao(const std::string& t) override { ultimaDescricao = t; }
    void MensagemFinal(const std::string& t) override { mensagens.push_back(t); }

    std::string etapa;
    TServicoExportacao* servico = nullptr;
    std::string ultimaDescricao;
    std::vector<std::string> mensagens;
};

// A month with something for every stage: documents with items, a typed-in
// reduction with its rate row, a note of model 2 and the inventory.
std::string MesCompleto() {
    std::string sql;
    for (int i = 1; i <= 3; ++i) {
        Documento d{.codigo = "S" + std::to_string(i), .numero = std::to_string(i)};
        d.itens = {Item{.produto = i}, Item{.produto = i + 1, .preco = 3}};
        sql += d.Sql();
    }
    return sql + R"(
INSERT INTO SINTREG60M VALUES (1, '2010-03-15', 'MAQ1', 1, 999, 1000, 10, 1, 35.00, 1000.00, 1);
INSERT INTO SINTREG60A VALUES (1, 1, 'FF', 4.00);
INSERT INTO SINTREG60M VALUES (2, '2010-03-16', 'MAQ1', 1, 1001, 1002, 11, 1, 20.00, 1035.00, 1);
INSERT INTO SINTREG60A VALUES (2, 2, '1700', 20.00);
)";
}

PedidoExportacao Pedido(const Exportacao& e, const std::string& arquivo = "SINTEGRA.TXT") {
    PedidoExportacao p;
    p.opcoes = e.opcoes;
    p.opcoes.registro88 = true;
    p.opcoes.inventario = true;
    p.pastaPrograma = e.Pasta();
    p.arquivo = arquivo;
    return p;
}

TEST(ServicoTest, NomeDoArquivoDoPeriodo) {
    struct Caso {
        Data inicio, fim;
        const char* nome;
    } casos[] = {
        {FazData(2010, 3, 1), FazData(2010, 3, 31), "SINTEGRA_7_Março_2010.TXT"},
        {FazData(2012, 2, 1), FazData(2012, 2, 29), "SINTEGRA_7_Fevereiro_2012.TXT"},
        {FazData(2010, 2, 15), FazData(2010, 3, 12), "SINTEGRA_7_15-02-2010_a_12-03-2010.TXT"},
        {FazData(2010, 3, 1), FazData(2010, 4, 30), "SINTEGRA_7_01-03-2010_a_30-04-2010.TXT"},
        {FazData(2010, 3, 1), FazData(2010, 3, 30), "SINTEGRA_7_01-03-2010_a_30-03-2010.TXT"},
        {FazData(2010, 3, 5), FazData(2010, 3, 5), "SINTEGRA_7_05-03-2010_a_05-03-2010.TXT"},
        {FazData(2009, 12, 1), FazData(2010, 1, 31), "SINTEGRA_7_01-12-2009_a_31-01-2010.TXT"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(NomeArquivoPeriodo(7, c.inicio, c.fim), c.nome);
        // Without a name of its own, the run writes that name in the program's folder.
        PedidoExportacao p;
        p.opcoes.empresa = 7;
        p.opcoes.dataInicial = c.inicio;
        p.opcoes.dataFinal = c.fim;
        p.pastaPrograma = "/pasta/do/programa";
        TProgressoMudo mudo;
        EXPECT_EQ(TServicoExportacao(p, mudo).Arquivo(), std::string("/pasta/do/programa/") + c.nome);
    }
}

// Cancelar at any stage publishes nothing: the earlier file stays byte for
// byte, and neither a temporary nor a lock file is left.
TEST(ServicoTest, CancelarEmCadaEtapaDeixaOArquivoAnterior) {
    Exportacao e(MesCompleto());
    const std::string anterior = std::string(126, 'A') + "\r\n";
    for (const char* etapa :
         {"", "Etapa : 1 / 9", "Etapa : 2 / 9", "Etapa : 3 / 9", "Etapa  6 / 9", "Etapa : 8 / 9", "Etapa : 9 / 9"}) {
        SCOPED_TRACE(etapa);
        testes::EscreveArquivo(e.Pasta() + "SINTEGRA.TXT", anterior);
        ProgressoQueCancela progresso;
        TServicoExportacao servico(Pedido(e), progresso);
        progresso.etapa = etapa;
        progresso.servico = &servico;
        if (!*etapa) servico.AntesDaExportacao = [&] { servico.Cancela(); };  // before the first read
        const auto r = servico.Executa();
        EXPECT_EQ(r.fim, FimExportacao::Cancelada) << r.mensagem;
        EXPECT_EQ(LeArquivo(e.Pasta() + "SINTEGRA.TXT"), anterior);
        EXPECT_EQ(Restos(e.Pasta()), std::vector<std::string>{});
        EXPECT_EQ(progresso.ultimaDescricao, TextoExportacaoCancelada);
        EXPECT_TRUE(progresso.mensagens.empty());
    }
    // And the same run uncancelled replaces the file.
    TProgressoMudo mudo;
    TServicoExportacao servico(Pedido(e), mudo);
    EXPECT_EQ(servico.Executa().fim, FimExportacao::Exportada);
    EXPECT_NE(LeArquivo(e.Pasta() + "SINTEGRA.TXT"), anterior);
    EXPECT_EQ(Restos(e.Pasta()), std::vector<std::string>{});
}

// A reduction deleted (in another attachment, as the Z-reduction window
// does) between two stages of a run changes nothing in its file: the run reads
// one picture of the database. The deletion neither waits nor fails.
TEST(ServicoTest, ReducaoExcluidaDuranteAExportacaoNaoMudaOArquivo) {
    Exportacao e(MesCompleto());
    TProgressoMudo mudo;
    ASSERT_EQ(TServicoExportacao(Pedido(e, "ANTES.TXT"), mudo).Executa().fim, FimExportacao::Exportada);
    const std::string antes = LeArquivo(e.Pasta() + "ANTES.TXT");
    ASSERT_EQ(DoTipo(Linhas(antes), "60M").size(), 2u);

    TServicoExportacao servico(Pedido(e, "DURANTE.TXT"), mudo);
    bool excluida = false;
    servico.AntesDaEtapa = [&](const std::string& etapa, TFDMExporta&) {
        if (etapa != "cupons") return;
        auto c = fb::Conexao::Abre(e.Pasta() + "empresa.fdb", {"PRAXO", "varelomi", {}});
        c.Executa("DELETE FROM SINTREG60A WHERE COD60M = 1");
        c.Executa("DELETE FROM SINTREG60M WHERE COD60M = 1");
        excluida = true;
    };
    ASSERT_EQ(servico.Executa().fim, FimExportacao::Exportada);
    ASSERT_TRUE(excluida);
    EXPECT_EQ(LeArquivo(e.Pasta() + "DURANTE.TXT"), antes);

    // The next run sees the deletion.
    ASSERT_EQ(TServicoExportacao(Pedido(e, "DEPOIS.TXT"), mudo).Executa().fim, FimExportacao::Exportada);
    EXPECT_EQ(DoTipo(Linhas(LeArquivo(e.Pasta() + "DEPOIS.TXT")), "60M").size(), 1u);
}

// A run holds its target for its whole length: a second run for the same
// file, by the same or another name, is refused at once and writes nothing.
TEST(ServicoTest, SegundaExportacaoParaOMesmoArquivoERecusada) {
    Exportacao e(MesCompleto());
    TProgressoMudo mudo;
    Porta porta;
    TServicoExportacao primeira(Pedido(e), mudo);
    primeira.AntesDaExportacao = [&] { porta.Espera(); };
    ASSERT_TRUE(primeira.Inicia());
    for (const std::string& nome : {std::string("SINTEGRA.TXT"), e.Pasta() + "SINTEGRA.TXT"}) {
        auto pedido = Pedido(e, nome);
        pedido.opcoes.empresa = 2;
        TServicoExportacao segunda(pedido, mudo);
        EXPECT_FALSE(segunda.Inicia());
        EXPECT_FALSE(segunda.Viva());
        const auto r = segunda.Resultado();
        EXPECT_EQ(r.fim, FimExportacao::Falhou);
        EXPECT_NE(r.mensagem.find(e.Pasta() + "SINTEGRA.TXT"), std::string::npos) << r.mensagem;
    }
    // Another target goes side by side.
    TServicoExportacao outra(Pedido(e, "OUTRA.TXT"), mudo);
    EXPECT_EQ(outra.Executa().fim, FimExportacao::Exportada);
    porta.Abre();
    primeira.Aguarda();
    EXPECT_EQ(primeira.Resultado().fim, FimExportacao::Exportada);
    EXPECT_NE(LeArquivo(e.Pasta() + "SINTEGRA.TXT").find("LOJA DE TESTES"), std::string::npos);
    // Free again once the run has ended.
    TServicoExportacao depois(Pedido(e), mudo);
    EXPECT_EQ(depois.Executa().fim, FimExportacao::Exportada);
    EXPECT_EQ(Restos(e.Pasta()), std::vector<std::string>{});
}

// Cancelar and the interrupt stop the statement the engine is running: a
// query that would run for hours ends the run (the time it took is recorded).
TEST(ServicoTest, ConsultaLongaParaAoCancelar) {
    Exportacao e(MesCompleto());
    for (const bool cancela : {true, false}) {
        SCOPED_TRACE(cancela ? "Cancela" : "Interrompe");
        testes::EscreveArquivo(e.Pasta() + "SINTEGRA.TXT", "anterior");
        TProgressoMudo mudo;
        TServicoExportacao servico(Pedido(e), mudo);
        std::promise<void> consultando;
        servico.AntesDaEtapa = [&](const std::string& etapa, TFDMExporta& dm) {
            if (etapa != "itens") return;
            TConjuntoDados longa("QLonga", "CDSLonga",
                                 {"SELECT COUNT(*) AS N FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, "
                                  "RDB$FIELDS D, RDB$FIELDS E"},
                                 {Inteiro("N")});
            longa.DefineConexao(&dm.SQLConnectionPRAXO);
            consultando.set_value();
            longa.Abre();
        };
        std::promise<ResultadoExportacao> fim;
        ASSERT_TRUE(servico.Inicia([&](const ResultadoExportacao& r) { fim.set_value(r); }));
        consultando.get_future().wait();
        const auto inicio = std::chrono::steady_clock::now();
        if (cancela) servico.Cancela();
        else servico.Interrompe();
        auto futuro = fim.get_future();
        ASSERT_EQ(futuro.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
        ::testing::Test::RecordProperty(cancela ? "ms_cancela" : "ms_interrompe", static_cast<int>(ms.count()));
        EXPECT_EQ(futuro.get().fim, cancela ? FimExportacao::Cancelada : FimExportacao::Interrompida);
        servico.Aguarda();
        EXPECT_EQ(LeArquivo(e.Pasta() + "SINTEGRA.TXT"), "anterior");
        EXPECT_EQ(Restos(e.Pasta()), std::vector<std::string>{});
    }
}

}  // namespace
