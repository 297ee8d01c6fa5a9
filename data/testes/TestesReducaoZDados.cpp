// A Z-reduction and its rate rows: what a person types becomes exactly the
// number stored or a refusal naming the field; the limits are those of the
// file's records 60M and 60A; one reduction per printer and day, also with two
// attachments storing at once; the engine's failures in the user's words.
#include "BancoTeste.h"
#include "ReducaoZDados.h"
#include "Sintegra.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using testes::BancoTeste;
using C = CampoReducaoZ;

// One reduction of MAQ1 on 15 March 2010 with two rate rows.
const char* Fixture = R"(
INSERT INTO SINTREG60M VALUES (1, '2010-03-15', 'MAQ1', 1, 999, 1000, 10, 1, 35.00, 1000.00, 1);
INSERT INTO SINTREG60A VALUES (1, 1, '1700', 30.00);
INSERT INTO SINTREG60A VALUES (1, 2, 'F', 5.00);
SET GENERATOR COD60M_GEN TO 1;
SET GENERATOR COD60A_GEN TO 2;
)";

// A complete reduction of MAQ2 on 16 March, as typed.
TextosReducaoZ Valida() { return {"MAQ2", "2", "16/03/2010", "45", "46", "5", "1", "0,00", "5.000,00"}; }

class ReducaoZDadosTest : public ::testing::Test {
protected:
    BancoTeste banco{Fixture};
    std::unique_ptr<TFDMExporta> dm = banco.Modulo();
    TReducaoZDados r{dm->SQLConnectionPRAXO};

    void SetUp() override { r.DefinePeriodo(FazData(2010, 3, 1), FazData(2010, 3, 31)); }

    std::vector<std::string> Reducoes() {
        return testes::LinhasDaConsulta(
            dm->SQLConnectionPRAXO,
            "SELECT COD60M, DATAEMISSAO, SERIEECF, NUMEROECF, COOINICIAL, COOFINAL, CONTREDUCAOZ, "
            "CONTREINICIO, CAST(VENDABRUTA * 100 AS BIGINT) AS VB, CAST(GRANDETOTAL * 100 AS BIGINT) "
            "AS GT FROM SINTREG60M ORDER BY COD60M",
            {Inteiro("COD60M"), DataCampo("DATAEMISSAO"), Texto("SERIEECF"), Inteiro("NUMEROECF"),
             Inteiro("COOINICIAL"), Inteiro("COOFINAL"), Inteiro("CONTREDUCAOZ"), Inteiro("CONTREINICIO"),
             Inteiro("VB"), Inteiro("GT")});
    }
    std::vector<std::string> Aliquotas() {
        return testes::LinhasDaConsulta(
            dm->SQLConnectionPRAXO,
            "SELECT COD60M, COD60A, ALIQUOTA, CAST(VALOR * 100 AS BIGINT) AS V FROM SINTREG60A "
            "ORDER BY COD60M, COD60A",
            {Inteiro("COD60M"), Inteiro("COD60A"), Texto("ALIQUOTA", 4), Inteiro("V")});
    }

    // Novo, the rate rows, Gravar: the refusal, or nothing when stored.
    std::optional<RecusaReducaoZ> Grava(TReducaoZDados& reducao, const TextosReducaoZ& t,
                                        std::vector<std::pair<std::string, std::string>> aliquotas = {}) {
        reducao.Novo(1);
        for (const auto& [codigo, valor] : aliquotas)
            if (auto recusa = reducao.IncluiAliquota(codigo, valor)) return recusa;
        if (auto recusa = reducao.Verifica(t)) return recusa;
        reducao.Armazena();
        return std::nullopt;
    }
};

TEST(LeituraTest, CodigoDaAliquota) {
    const std::pair<const char*, const char*> casos[] = {{"17,00", "1700"}, {"7,5", "0750"},  {" 1700 ", "1700"},
                                                         {"17000", "1700"}, {"CANC", "CANC"}, {"F", "F"}};
    for (const auto& [texto, codigo] : casos) EXPECT_EQ(CodigoAliquota(texto), codigo) << texto;
}

// Each field's largest value is stored and carried by the writer; the next
// one is refused with the field's name and its limit, and nothing is stored.
TEST_F(ReducaoZDadosTest, LimitesDosCampos) {
    sintegra::tSintegra escritor(banco.Pasta());
    ASSERT_TRUE(escritor.AbreArquivo("LIMITES.TXT"));
    for (const auto& limite : LimitesReducaoZ()) {
        SCOPED_TRACE(limite.nome);
        // The column's limit or the record's, whichever is smaller.
        std::int64_t registro = 1;
        for (int i = 0; i < limite.largura; ++i) registro *= 10;
        EXPECT_LE(limite.maximo, registro - 1);
        auto texto = [&](std::int64_t v) { return limite.valor ? TextoCentavos(v) : std::to_string(v); };
        for (const std::int64_t valor : {limite.maximo, limite.maximo + 1}) {
            TextosReducaoZ t = Valida();
            std::vector<std::pair<std::string, std::string>> aliquotas;
            switch (limite.campo) {
                case C::Numero: t.numero = texto(valor); break;
                case C::PrimeiroCupom:
                    t.primeiroCupom = texto(valor);
                    t.ultimoCupom = texto(valor);
                    break;
                case C::UltimoCupom: t.ultimoCupom = texto(valor); break;
                case C::ContadorReducao: t.contadorReducao = texto(valor); break;
                case C::ContadorReinicio: t.contadorReinicio = texto(valor); break;
                case C::VendaBruta: t.vendaBruta = texto(valor); break;
                case C::GrandeTotal: t.grandeTotal = texto(valor); break;
                case C::ValorAliquota: aliquotas.push_back({"1700", texto(valor)}); break;
                default: FAIL();
            }
            const auto antes = Reducoes();
            const auto recusa = Grava(r, t, aliquotas);
            if (valor == limite.maximo) {
                ASSERT_FALSE(recusa) << recusa->mensagem;
                EXPECT_EQ(Reducoes().size(), antes.size() + 1);
                // The writer carries it.
                const auto a = limite.campo == C::ValorAliquota ? valor : 0;
                auto i = [&](C c, const std::string& s) { return limite.campo == c ? valor : std::stoll(s); };
                EXPECT_NO_THROW(escritor.Registro60M(
                    "MAQ2", std::to_string(i(C::Numero, "2")), FazData(2010, 3, 16), "2D", i(C::PrimeiroCupom, "45"),
                    i(C::UltimoCupom, "46"), i(C::ContadorReducao, "5"), i(C::ContadorReinicio, "1"),
                    limite.campo == C::VendaBruta ? static_cast<double>(valor) / 100.0 : 0,
                    limite.campo == C::GrandeTotal ? static_cast<double>(valor) / 100.0 : 0));
                EXPECT_NO_THROW(
                    escritor.Registro60A("MAQ2", "1700", FazData(2010, 3, 16), static_cast<double>(a) / 100.0));
                dm->SQLConnectionPRAXO.Conexao().Executa("DELETE FROM SINTREG60A WHERE COD60M > 1");
                dm->SQLConnectionPRAXO.Conexao().Executa("DELETE FROM SINTREG60M WHERE COD60M > 1");
            } else {
                ASSERT_TRUE(recusa);
                EXPECT_EQ(recusa->campo, limite.campo);
                EXPECT_NE(recusa->mensagem.find(limite.nome), std::string::npos) << recusa->mensagem;
                EXPECT_NE(recusa->mensagem.find(texto(limite.maximo)), std::string::npos) << recusa->mensagem;
                EXPECT_EQ(Reducoes(), antes);
            }
        }
    }
}

// Typed texts and what each becomes in the database, or the refusal it gets.
TEST_F(ReducaoZDadosTest, TextosDigitadosGravados) {
    struct Caso {
        const char* vendaBruta;
        const char* gravado;  // VENDABRUTA in cents, or nullptr: refused
        const char* recusa;
    };
    const Caso casos[] = {
        {"1.234", "123400", nullptr},
        {"1.234,5", "123450", nullptr},
        {"152.340", "15234000", nullptr},
        {"9.999.999.999.999,99", "999999999999999", nullptr},
        {"0,005", nullptr, "duas casas decimais"},
        {"1e20", nullptr, "não é um valor válido para o campo Venda Bruta"},
        {"nan", nullptr, "não é um valor válido"},
        {"inf", nullptr, "não é um valor válido"},
        {"-5", nullptr, "não pode ser negativo"},
        {"99999999999999999999", nullptr, "aceita no máximo 9.999.999.999.999,99"},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.vendaBruta);
        TextosReducaoZ t = Valida();
        t.vendaBruta = caso.vendaBruta;
        const auto recusa = Grava(r, t);
        if (caso.gravado) {
            ASSERT_FALSE(recusa) << recusa->mensagem;
            const auto gravada = Reducoes().back();
            EXPECT_EQ(gravada.substr(gravada.find(' ') + 1),
                      std::string("16/03/2010 MAQ2 2 45 46 5 1 ") + caso.gravado + " 500000");
            dm->SQLConnectionPRAXO.Conexao().Executa("DELETE FROM SINTREG60M WHERE COD60M > 1");
        } else {
            ASSERT_TRUE(recusa);
            EXPECT_EQ(recusa->campo, C::VendaBruta);
            EXPECT_NE(recusa->mensagem.find(caso.recusa), std::string::npos) << recusa->mensagem;
            EXPECT_EQ(Reducoes().size(), 1u);
        }
    }
}

// Counters, coupon numbers and totals are never negative, nor are the rate rows.
TEST_F(ReducaoZDadosTest, NegativosRecusados) {
    TextosReducaoZ t = Valida();
    t.contadorReducao = "-233";
    auto recusa = Grava(r, t);
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->campo, C::ContadorReducao);
    EXPECT_EQ(recusa->mensagem, "O campo Contador Redução Z não pode ser negativo.");

    t = Valida();
    t.vendaBruta = "-50,00";
    recusa = Grava(r, t, {{"1700", "-50,00"}});
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->campo, C::VendaBruta);

    t = Valida();
    t.vendaBruta = "50,00";
    recusa = Grava(r, t, {{"1700", "100,00"}, {"DESC", "-50,00"}});
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->campo, C::Aliquotas);
    EXPECT_NE(recusa->mensagem.find("-50,00"), std::string::npos);
    EXPECT_EQ(Reducoes().size(), 1u);
    EXPECT_EQ(Aliquotas().size(), 2u);
}

// The date falls in the confirmed month.
TEST_F(ReducaoZDadosTest, DataForaDoMesConfirmado) {
    for (const char* data : {"17/04/2010", "28/02/2010", "15/03/2009"}) {
        SCOPED_TRACE(data);
        TextosReducaoZ t = Valida();
        t.data = data;
        const auto recusa = Grava(r, t);
        ASSERT_TRUE(recusa);
        EXPECT_EQ(recusa->campo, C::DataReducao);
        EXPECT_NE(recusa->mensagem.find("Março de 2010"), std::string::npos) << recusa->mensagem;
    }
    TextosReducaoZ t = Valida();
    t.data = "31/03/2010";
    EXPECT_FALSE(Grava(r, t));
}

// One reduction per printer serial and day, whatever its number, on insert
// and on edit; the serial is compared without regard to case and blanks.
TEST_F(ReducaoZDadosTest, UmaReducaoPorMaquinaEDia) {
    const char* repetida = "Já existe movimento desta máquina para esta data.";
    for (const auto& [serie, numero] :
         std::vector<std::pair<const char*, const char*>>{{"MAQ1", "1"}, {"MAQ1", "7"}, {" maq1 ", "2"}}) {
        SCOPED_TRACE(serie);
        TextosReducaoZ t = Valida();
        t.serie = serie;
        t.numero = numero;
        t.data = "15/03/2010";
        const auto recusa = Grava(r, t);
        ASSERT_TRUE(recusa);
        EXPECT_EQ(recusa->mensagem, repetida);
        EXPECT_EQ(recusa->titulo, "PRAXO Sintegra");
        EXPECT_EQ(recusa->campo, C::DataReducao);
    }
    // The number of the printer is at least 1.
    TextosReducaoZ t = Valida();
    t.numero = "0";
    auto recusa = Grava(r, t);
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->campo, C::Numero);
    EXPECT_EQ(recusa->mensagem, "O Número do ECF deve ser de 1 a 999.");

    // Stored in capitals; an edit onto another reduction's day is refused,
    // and a reduction does not count as its own duplicate.
    t = Valida();
    t.serie = " maq1 ";
    ASSERT_FALSE(Grava(r, t));
    EXPECT_EQ(Reducoes().back(), "2 16/03/2010 MAQ1 2 45 46 5 1 0 500000");
    ASSERT_TRUE(r.Carrega(2));
    t.data = "15/03/2010";
    recusa = r.Verifica(t);
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->mensagem, repetida);
    t.data = "16/03/2010";
    t.contadorReducao = "6";
    ASSERT_FALSE(r.Verifica(t));
    r.Armazena();
    EXPECT_EQ(Reducoes().back(), "2 16/03/2010 MAQ1 2 45 46 6 1 0 500000");
}

// The gross sale against the sum of its rate rows.
TEST_F(ReducaoZDadosTest, VendaBrutaContraAsAliquotas) {
    r.Novo(1);
    ASSERT_FALSE(r.IncluiAliquota("1700", "1.000,00"));
    ASSERT_FALSE(r.IncluiAliquota("CANC", "234,56"));
    TextosReducaoZ t = Valida();
    t.vendaBruta = "1.234,56";
    ASSERT_FALSE(r.Verifica(t));
    EXPECT_FALSE(r.PerguntaVendaBruta());
    EXPECT_EQ(r.VendaLiquida(), 76544);
    t.vendaBruta = "1.200,00";
    ASSERT_FALSE(r.Verifica(t));
    const auto pergunta = r.PerguntaVendaBruta();
    ASSERT_TRUE(pergunta);
    EXPECT_NE(pergunta->find("1.200,00"), std::string::npos) << *pergunta;
    EXPECT_NE(pergunta->find("1.234,56"), std::string::npos) << *pergunta;
}

// What the file cannot carry is refused before the engine sees it; a
// generator behind the stored keys is moved past them.
TEST_F(ReducaoZDadosTest, TextosForaDoWindows1252EGeradorAtrasado) {
    TextosReducaoZ t = Valida();
    t.serie = "ΩMEGA";
    auto recusa = Grava(r, t);
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->campo, C::Serie);
    r.Novo(1);
    recusa = r.IncluiAliquota("ΩMEGA", "1,00");
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->campo, C::Aliquota);
    EXPECT_TRUE(r.Aliquotas().empty());
    t = Valida();
    t.primeiroCupom = "2147483648";
    recusa = Grava(r, t);
    ASSERT_TRUE(recusa);
    EXPECT_EQ(recusa->campo, C::PrimeiroCupom);

    dm->SQLConnectionPRAXO.Conexao().Executa("SET GENERATOR COD60M_GEN TO 0");
    dm->SQLConnectionPRAXO.Conexao().Executa("SET GENERATOR COD60A_GEN TO 0");
    t = Valida();
    t.vendaBruta = "10,00";
    ASSERT_FALSE(Grava(r, t, {{"1700", "10,00"}}));
    EXPECT_EQ(Reducoes().back(), "2 16/03/2010 MAQ2 2 45 46 5 1 1000 500000");
    EXPECT_EQ(Aliquotas().back(), "2 3 1700 1000");
}

// Excluir removes the rate rows with their reduction; a second deletion of
// the same reduction says that it is gone.
TEST_F(ReducaoZDadosTest, ExcluiComAsAliquotasUmaVez) {
    r.Exclui(1);
    EXPECT_TRUE(Reducoes().empty());
    EXPECT_TRUE(Aliquotas().empty());
    try {
        r.Exclui(1);
        FAIL();
    } catch (const ErroReducaoZ& e) {
        EXPECT_TRUE(e.RecarregaLista());
        EXPECT_NE(std::string(e.what()).find("já foi excluída"), std::string::npos);
    }
}

// Two windows, each on its own attachment.
class DuasJanelasTest : public ReducaoZDadosTest {
protected:
    std::unique_ptr<TFDMExporta> dm2 = banco.Modulo();
    TReducaoZDados r2{dm2->SQLConnectionPRAXO};

    // Holds r's store after its duplicate test until Solta().
    std::mutex m;
    std::condition_variable cv;
    bool testada = false, solta = false;
    void Retem() {
        r.AposTeste = [this] {
            std::unique_lock trava(m);
            testada = true;
            cv.notify_all();
            cv.wait(trava, [&] { return solta; });
        };
    }
    void EsperaTeste() {
        std::unique_lock trava(m);
        cv.wait(trava, [&] { return testada; });
    }
    void Solta() {
        {
            std::lock_guard trava(m);
            solta = true;
        }
        cv.notify_all();
    }
    void SetUp() override {
        ReducaoZDadosTest::SetUp();
        r2.DefinePeriodo(FazData(2010, 3, 1), FazData(2010, 3, 31));
    }
};

// Both pass the duplicate test before either commits: the one that commits
// first stores, the other is refused with the window's words.
TEST_F(DuasJanelasTest, GravacoesSimultaneasDoMesmoDia) {
    Retem();
    r.Novo(1);
    ASSERT_FALSE(r.Verifica(Valida()));
    std::string erro;
    std::thread primeira([&] {
        try {
            r.Armazena();
        } catch (const ErroReducaoZ& e) {
            erro = e.what();
        }
    });
    EsperaTeste();
    TextosReducaoZ t = Valida();
    t.serie = " maq2";  // another case and blanks: the same printer
    t.numero = "3";
    EXPECT_FALSE(Grava(r2, t));
    Solta();
    primeira.join();
    EXPECT_EQ(erro, "Já existe movimento desta máquina para esta data.");
    EXPECT_EQ(Reducoes().size(), 2u);
    EXPECT_EQ(Reducoes().back().substr(0, 20), "2 16/03/2010 MAQ2 3 ");
}

// An edit of a reduction that the other window deletes meanwhile stores
// nothing, neither the reduction nor a rate row without it.
TEST_F(DuasJanelasTest, EdicaoDeUmaReducaoExcluidaNoMeioTempo) {
    for (const bool durante : {false, true}) {
        SCOPED_TRACE(durante ? "during the store" : "before the store");
        dm->SQLConnectionPRAXO.Conexao().Executa(
            "INSERT INTO SINTREG60M VALUES (5, '2010-03-20', 'MAQ5', 1, 1, 2, 10, 1, 0, 0, 1)");
        ASSERT_TRUE(r.Carrega(5));
        ASSERT_FALSE(r.IncluiAliquota("1700", "10,00"));
        TextosReducaoZ t = r.Lidos();
        t.vendaBruta = "10,00";
        ASSERT_FALSE(r.Verifica(t));
        std::string erro;
        bool recarrega = false;
        auto grava = [&] {
            try {
                r.Armazena();
            } catch (const ErroReducaoZ& e) {
                erro = e.what();
                recarrega = e.RecarregaLista();
            }
        };
        if (durante) {
            testada = solta = false;
            Retem();
            std::thread primeira(grava);
            EsperaTeste();
            r2.Exclui(5);
            Solta();
            primeira.join();
            r.AposTeste = nullptr;
        } else {
            r2.Exclui(5);
            grava();
        }
        EXPECT_NE(erro.find("não existe mais"), std::string::npos) << erro;
        EXPECT_TRUE(recarrega);
        EXPECT_EQ(Reducoes().size(), 1u);
        EXPECT_EQ(Aliquotas().size(), 2u);
    }
}

// A connection that the server shut down: the store says so in Portuguese
// and the next one opens it again, with what was typed still in place.
TEST_F(DuasJanelasTest, ConexaoPerdidaEReaberta) {
    r.Novo(1);
    ASSERT_FALSE(r.IncluiAliquota("1700", "10,00"));
    TextosReducaoZ t = Valida();
    t.vendaBruta = "10,00";
    ASSERT_FALSE(r.Verifica(t));
    dm2->SQLConnectionPRAXO.Conexao().Executa(
        "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0");
    try {
        r.Armazena();
        FAIL();
    } catch (const ErroReducaoZ& e) {
        EXPECT_EQ(std::string(e.what()), MensagemConexaoPerdida);
    }
    EXPECT_EQ(r.Aliquotas().size(), 1u);
    ASSERT_FALSE(r.Verifica(t));
    r.Armazena();
    EXPECT_EQ(Reducoes().size(), 2u);
    EXPECT_EQ(Aliquotas().back().substr(0, 2), "2 ");
}

}  // namespace
