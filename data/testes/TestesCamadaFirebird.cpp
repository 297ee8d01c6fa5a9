// The layer over the client library: a constructor that fails releases what
// it took, a value that does not fit its column is refused with the column's
// name before it is sent, and NULL arrives as an empty optional (the row set
// makes it the 0 or "" its users expect).
#include "BancoTeste.h"

#include <ibase.h>

#include <limits>

namespace {

using testes::BancoTeste;

bool Contem(const std::string& texto, const std::string& trecho) { return texto.find(trecho) != std::string::npos; }

TEST(CamadaFirebirdTest, ConstrutorQueFalhaLiberaOQueTomou) {
    BancoTeste banco;
    auto conexao = fb::Conexao::Abre(banco.Arquivo(), {"PRAXO", "varelomi", {}});
    fb::Transacao transacao(conexao);
    const std::string sql = "SELECT CODEMPRESA, RAZAOSOCIAL FROM EMPRESA WHERE CODEMPRESA = ?";
    const long antes = fb::HandlesAbertos();
    for (const char* etapa : {"preparo", "entrada", "saida", "descricao"}) {
        fb::InjetaFalha(etapa);
        EXPECT_THROW(fb::Comando(conexao, transacao, sql), fb::ErroBanco) << etapa;
        EXPECT_EQ(fb::HandlesAbertos(), antes) << "a handle was kept after a failure at " << etapa;
    }
    // Nothing was left behind that would hold the transaction or the attachment.
    fb::Comando comando(conexao, transacao, sql);
    EXPECT_EQ(fb::HandlesAbertos(), antes + 3);
    transacao.Confirma();
    conexao.Fecha();
}

TEST(CamadaFirebirdTest, ValorQueNaoCabeNaColunaEhRecusadoComONomeDela) {
    BancoTeste banco(
        "CREATE TABLE VALORES (ID INTEGER, VALOR NUMERIC(15,2), TAXA NUMERIC(9,4), "
        "QUANTIDADE BIGINT, NOME VARCHAR(5));");
    auto conexao = fb::Conexao::Abre(banco.Arquivo(), {"PRAXO", "varelomi", {}});
    fb::Transacao transacao(conexao);
    fb::Comando insere(conexao, transacao,
                       "INSERT INTO VALORES (ID, VALOR, TAXA, QUANTIDADE, NOME) VALUES (?, ?, ?, ?, ?)");
    ASSERT_EQ(insere.NomeParametro(1), "VALOR");
    const std::int64_t maior = std::numeric_limits<std::int64_t>::max();
    struct Caso {
        std::size_t parametro;
        Valor valor;
        std::vector<std::string> trechos;  // empty: accepted
    };
    const Caso casos[] = {
        {1, std::int64_t{maior / 10}, {"coluna VALOR", "excede o maior"}},
        {1, 1e300, {"coluna VALOR", "excede o maior"}},
        {1, std::string("92233720368547758.08"), {"coluna VALOR", "excede o maior"}},
        {1, std::string("12.345"), {"O valor 12.345", "coluna VALOR", "mais casas decimais que as 2"}},
        {2, std::string("0.00001"), {"coluna TAXA", "mais casas decimais que as 4"}},
        {3, std::string("99999999999999999999"), {"coluna QUANTIDADE", "excede o maior"}},
        {4, std::string("um texto longo demais"), {"coluna NOME", "maior que a coluna"}},
        {1, std::string("12.340"), {}},
        {1, std::string("-0.5"), {}},
        {1, std::int64_t{maior / 100}, {}},
        {2, 1.23456, {}},
    };
    for (const auto& c : casos) {
        try {
            insere.DefineParametro(c.parametro, c.valor);
            EXPECT_TRUE(c.trechos.empty()) << "accepted: parameter " << c.parametro;
        } catch (const fb::ErroBanco& e) {
            EXPECT_FALSE(c.trechos.empty()) << e.what();
            for (const auto& t : c.trechos) EXPECT_TRUE(Contem(e.what(), t)) << e.what();
            EXPECT_EQ(e.QualCausa(), fb::Causa::Conversao);
        }
    }
    // What was accepted is stored exactly; a refused value left its parameter NULL.
    insere.DefineParametro(0, std::int64_t{1});
    insere.DefineParametro(1, std::string("12.340"));
    insere.DefineParametro(2, 1.23456);
    EXPECT_THROW(insere.DefineParametro(3, std::string("99999999999999999999")), fb::ErroBanco);
    insere.DefineParametro(4, std::string("cinco"));
    insere.Executa(transacao);
    fb::Comando le(conexao, transacao, "SELECT VALOR, TAXA, QUANTIDADE, NOME FROM VALORES WHERE ID = ?");
    EXPECT_EQ(le.NomeParametro(0), "ID");
    le.DefineParametro(0, std::int64_t{1});
    int linhas = 0;
    le.Abre(transacao, [&](const unsigned char* l) {
        ++linhas;
        EXPECT_EQ(fb::LeTexto(le.Colunas()[0], l), "12.34");
        EXPECT_EQ(fb::LeTexto(le.Colunas()[1], l), "1.2346");
        EXPECT_FALSE(fb::LeInteiro(le.Colunas()[2], l).has_value());
        EXPECT_EQ(fb::LeTexto(le.Colunas()[3], l), "cinco");
    });
    EXPECT_EQ(linhas, 1);
}

TEST(CamadaFirebirdTest, NuloChegaVazioDaCamadaEComoZeroOuTextoVazioDoConjunto) {
    BancoTeste banco;
    const std::string sql =
        "SELECT CAST(NULL AS INTEGER) AS I, CAST(NULL AS VARCHAR(5)) AS T, CAST(NULL AS CHAR(3)) AS F, "
        "CAST(NULL AS DATE) AS D, CAST(NULL AS NUMERIC(15,2)) AS N, CAST(NULL AS DOUBLE PRECISION) AS R "
        "FROM RDB$DATABASE";
    auto conexao = fb::Conexao::Abre(banco.Arquivo(), {"PRAXO", "varelomi", {}});
    {
        fb::Transacao transacao(conexao, true);
        fb::Comando comando(conexao, transacao, sql);
        comando.Abre(transacao, [&](const unsigned char* l) {
            for (const auto& c : comando.Colunas()) {
                EXPECT_TRUE(fb::EhNulo(c, l)) << c.nome;
                EXPECT_FALSE(fb::LeTexto(c, l).has_value()) << c.nome;
                EXPECT_FALSE(fb::VistaTexto(c, l).has_value()) << c.nome;
            }
            const auto& c = comando.Colunas();
            EXPECT_FALSE(fb::LeInteiro(c[0], l).has_value());
            EXPECT_FALSE(fb::LeData(c[3], l).has_value());
            EXPECT_FALSE(fb::LeInteiroEscalado(c[4], l, 2).has_value());
            EXPECT_FALSE(fb::LeReal(c[5], l).has_value());
        });
    }
    conexao.Fecha();

    auto dm = banco.Modulo();
    TConjuntoDados q(
        "QNulos", "CDSNulos", {sql},
        {Inteiro("I"), Texto("T", 5), TextoFixo("F", 3), DataCampo("D"), Decimal("N", 2), Decimal("R", 2)});
    q.DefineConexao(&dm->SQLConnectionPRAXO);
    q.Abre();
    ASSERT_FALSE(q.Vazio());
    EXPECT_EQ(q.Campo("I").Inteiro(), 0);
    EXPECT_EQ(q.Campo("T").Texto(), "");
    EXPECT_EQ(q.Campo("F").Texto(), "");
    EXPECT_EQ(q.Campo("N").Real(), 0.0);
    EXPECT_EQ(q.Campo("R").Real(), 0.0);
    for (const char* campo : {"I", "T", "F", "D", "N", "R"}) EXPECT_TRUE(q.Campo(campo).Nulo()) << campo;
}

}  // namespace

namespace {

// What each of the library's codes means is decided in the layer; nothing
// above it reads them.
TEST(CamadaFirebirdTest, CausaDecididaPelosCodigosDaBiblioteca) {
    using fb::Causa;
    struct Caso {
        std::vector<std::intptr_t> codigos;
        int erroSistema;
        Causa causa;
    };
    const Caso casos[] = {
        {{isc_io_error, isc_io_open_err}, ENOENT, Causa::Inexistente},
        {{isc_io_error, isc_io_open_err}, EACCES, Causa::SemAcesso},
        {{isc_io_error, isc_io_open_err}, EROFS, Causa::SomenteLeitura},
        {{isc_no_priv}, 0, Causa::SomenteLeitura},
        {{isc_sys_request}, ENOTDIR, Causa::PastaMotor},
        {{isc_sys_request}, EACCES, Causa::PastaMotor},
        {{isc_charset_not_installed}, 0, Causa::InstalacaoMotor},
        {{isc_bad_conn_str, isc_transliteration_failed}, EILSEQ, Causa::CaminhoInvalido},
        {{isc_transliteration_failed}, 0, Causa::TextoIntraduzivel},
        {{isc_already_opened}, 0, Causa::EmUso},
        {{isc_bad_db_format}, 0, Causa::NaoEBanco},
        {{isc_login}, 0, Causa::Login},
        {{isc_connect_reject}, 0, Causa::ServicoErrado},
        {{isc_network_error, isc_net_connect_err}, 0, Causa::ServidorFora},
        {{isc_network_error, isc_net_read_err}, 0, Causa::ConexaoPerdida},
        {{isc_att_shutdown}, 0, Causa::ConexaoPerdida},
        {{isc_unique_key_violation}, 0, Causa::ChaveRepetida},
        {{isc_update_conflict}, 0, Causa::Conflito},
        {{isc_cancelled}, 0, Causa::Cancelada},
        {{isc_arith_except, isc_numeric_out_of_range}, 0, Causa::Conversao},
        {{isc_random}, 0, Causa::Outra},
    };
    for (const auto& c : casos) {
        fb::ErroBanco e("texto do motor", c.codigos);
        e.DefineErroSistema(c.erroSistema);
        EXPECT_EQ(e.QualCausa(), c.causa) << "first code " << c.codigos.front();
    }
    EXPECT_EQ(fb::ErroBanco("já em português", Causa::JaExplicada).QualCausa(), Causa::JaExplicada);
}

}  // namespace
