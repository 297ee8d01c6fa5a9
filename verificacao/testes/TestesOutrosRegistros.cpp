// The record types other systems write (51, 53, 55, 56, 57, 70, 71, 76, 77,
// 85, 86), the alphanumeric CNPJ, the reductions, and the files that are no
// Sintegra file at all: one field spoiled, and the finding it gives.
#include "Arquivo.h"

namespace verificacao::testes {
namespace {

constexpr Nivel E = Nivel::Erro;
constexpr Nivel A = Nivel::Aviso;

TEST(OutrosRegistrosTest, ArquivoDeOutroSistemaNaoTemAchado) {
    const auto achados = Verifica(Junta(LinhasOutrosRegistros()));
    EXPECT_TRUE(achados.empty()) << Lista(achados);
}

TEST(OutrosRegistrosTest, CadaDefeitoDaSeuAchado) {
    Confere(
        LinhasOutrosRegistros(),
        {
            // 51: the note's IPI.
            {"51 com situação inválida", [](auto& l) { Troca(l, 5, 126, "Z"); }, {{5, "51", 126, E}}},
            {"51 sem o seu 50", [](auto& l) { Troca(l, 5, 44, "000121"); }, {{5, "51", 3, E}}},
            {"51 fora do período", [](auto& l) { Troca(l, 5, 31, "20100401"); }, {{5, "51", 31, E}}},
            {"51 com CFOP de outro estado",
             [](auto& l) { Troca(l, 5, 50, "6102"); },
             {{5, "51", 50, E}, {5, "51", 3, E}}},
            // 53: tax substitution; its 50 must be there.
            {"53 sem o seu 50", [](auto& l) { Troca(l, 6, 46, "000452"); }, {{6, "53", 3, E}}},
            {"53 com código de antecipação inexistente", [](auto& l) { Troca(l, 6, 97, "9"); }, {{6, "53", 97, E}}},
            {"53 com valor não numérico", [](auto& l) { Troca(l, 6, 70, "00000000009A0"); }, {{6, "53", 70, E}}},
            {"53 com Inscrição Estadual errada", [](auto& l) { Troca(l, 6, 17, "9012345664"); }, {{6, "53", 17, E}}},
            // 55: the GNRE.
            {"55 com valor não numérico", [](auto& l) { Troca(l, 11, 70, "X"); }, {{11, "55", 70, E}}},
            {"55 sem CNPJ", [](auto& l) { Troca(l, 11, 3, "00000000000000"); }, {{11, "55", 3, E}}},
            {"55 com mês de referência inexistente", [](auto& l) { Troca(l, 11, 91, "13"); }, {{11, "55", 91, E}}},
            {"55 para estado sem nota com substituição",
             [](auto& l) {
                 Troca(l, 11, 41, "SC");
                 Troca(l, 11, 17, "253987652     ");
             },
             {{11, "55", 41, A}}},
            // 56 and 57: vehicles and lots of the items of record 54.
            {"56 com tipo de operação inexistente", [](auto& l) { Troca(l, 12, 52, "5"); }, {{12, "56", 52, E}}},
            {"56 de item que a nota não tem", [](auto& l) { Troca(l, 12, 35, "003"); }, {{12, "56", 17, E}}},
            {"56 de faturamento direto sem concessionária",
             [](auto& l) { Troca(l, 12, 52, "2"); },
             {{12, "56", 53, E}}},
            {"56 sem chassi", [](auto& l) { Troca(l, 12, 71, std::string(17, ' ')); }, {{12, "56", 71, E}}},
            {"57 sem lote", [](auto& l) { Troca(l, 13, 66, std::string(20, ' ')); }, {{13, "57", 66, E}}},
            {"57 de nota sem 54", [](auto& l) { Troca(l, 13, 36, "000121"); }, {{13, "57", 31, E}}},
            // 70 and 71: transport documents and the notes they cover.
            {"70 com modelo de nota fiscal",
             [](auto& l) {
                 Troca(l, 14, 41, "01");
                 Troca(l, 15, 41, "01");
             },
             {{14, "70", 41, E}, {15, "71", 41, E}}},
            {"70 com modalidade de frete inexistente", [](auto& l) { Troca(l, 14, 125, "7"); }, {{14, "70", 125, E}}},
            {"70 sem CNPJ nem CPF", [](auto& l) { Troca(l, 14, 3, "00000000000000"); }, {}},
            {"71 sem o seu 70", [](auto& l) { Troca(l, 15, 46, "000078"); }, {{15, "71", 31, E}}},
            {"71 com CNPJ da nota errado", [](auto& l) { Troca(l, 15, 54, "22333444000182"); }, {{15, "71", 54, E}}},
            {"71 com data da nota irreal", [](auto& l) { Troca(l, 15, 82, "20100230"); }, {{15, "71", 82, E}}},
            // 76 and 77: communication notes and their items.
            {"76 com tipo de receita inexistente", [](auto& l) { Troca(l, 19, 51, "4"); }, {{19, "76", 51, E}}},
            {"76 fora do período", [](auto& l) { Troca(l, 19, 52, "20100220"); }, {{19, "76", 52, E}}},
            {"76 com modelo de mercadoria",
             [](auto& l) {
                 Troca(l, 19, 31, "01");
                 Troca(l, 20, 17, "01");
             },
             {{19, "76", 31, E}, {20, "77", 17, E}}},
            {"77 sem o seu 76", [](auto& l) { Troca(l, 20, 23, "0000000034"); }, {{20, "77", 3, E}}},
            {"77 com item 000", [](auto& l) { Troca(l, 20, 38, "000"); }, {{20, "77", 38, E}}},
            // 85 and 86: exports.
            {"85 com natureza inexistente", [](auto& l) { Troca(l, 21, 22, "3"); }, {{21, "85", 22, E}}},
            {"85 com data irreal", [](auto& l) { Troca(l, 21, 59, "20101316"); }, {{21, "85", 59, E}}},
            {"86 sem o seu 85", [](auto& l) { Troca(l, 22, 3, "100012345002"); }, {{22, "86", 3, E}}},
            {"86 com UF inexistente", [](auto& l) { Troca(l, 22, 51, "XX"); }, {{22, "86", 51, E}}},
            // Their totals in record 90.
            {"total do 77 errado", [](auto& l) { Troca(l, 24, 53, "00000002"); }, {{24, "90", 33, E}}},
        });
}

// The alphanumeric CNPJ wherever a CNPJ is checked: valid with one AVISO for
// the file (the state's validator may not take it yet), a wrong digit ERRO.
TEST(CNPJAlfanumericoTest, ValidoDaUmAvisoPorArquivoEDigitoErradoDaErro) {
    const std::string valido = "12ABC34501DE35", errado = "12ABC34501DE36", outro = "A1B2C3D4000193";
    Confere(LinhasLimpas(),
            {
                {"no registro 10",
                 [&](auto& l) {
                     for (int n : {1, 26, 27, 28, 29, 30, 31, 32, 33}) Troca(l, n, 3, valido);
                 },
                 {{1, "10", 3, A}}},
                {"no registro 10 com dígito errado",
                 [&](auto& l) {
                     for (int n : {1, 26, 27, 28, 29, 30, 31, 32, 33}) Troca(l, n, 3, errado);
                 },
                 {{1, "10", 3, E}}},
                {"nos registros 50 e 54",
                 [&](auto& l) {
                     Troca(l, 4, 3, outro);
                     Troca(l, 9, 3, outro);
                     Troca(l, 5, 3, valido);
                 },
                 {{4, "50", 3, A}}},
                {"no registro 54 com dígito errado",
                 [&](auto& l) { Troca(l, 9, 3, errado); },
                 {{9, "54", 3, E}, {9, "54", 3, E}}},
                {"no registro 50 com dígito errado", [&](auto& l) { Troca(l, 5, 3, errado); }, {{5, "50", 3, E}}},
                {"com letras minúsculas", [&](auto& l) { Troca(l, 5, 3, "12abc34501de35"); }, {{5, "50", 3, E}}},
                {"com letra nos dígitos verificadores",
                 [&](auto& l) { Troca(l, 5, 3, "12ABC34501DE3A"); },
                 {{5, "50", 3, E}}},
            });
    Confere(LinhasOutrosRegistros(),
            {
                {"no registro 70", [&](auto& l) { Troca(l, 14, 3, valido); }, {{14, "70", 3, A}}},
                {"no registro 70 com dígito errado", [&](auto& l) { Troca(l, 14, 3, errado); }, {{14, "70", 3, E}}},
            });
}

// A party without CNPJ or CPF (a person without CPF, a foreign party) has the
// field zeroed, as the layout's orientation says; a number is asked only where
// the layout asks for one.
TEST(CNPJAlfanumericoTest, ZerosParaQuemNaoTemCNPJNemCPF) {
    Confere(LinhasLimpas(),
            {
                {"50 de pessoa sem CPF", [](auto& l) { Troca(l, 5, 3, "00000000000000"); }, {}},
                {"50 do exterior",
                 [](auto& l) {
                     Troca(l, 5, 3, "00000000000000");
                     Troca(l, 5, 17, "ISENTO  ");
                     Troca(l, 5, 39, "EX");
                     Troca(l, 5, 52, "7949");
                 },
                 {}},
                {"88SF sem CNPJ", [](auto& l) { Troca(l, 25, 40, "00000000000000"); }, {{25, "88SF", 40, E}}},
            });
}

// Record 74 of own stock (possession code 1) names no possessor.
TEST(ReducoesEEstoqueTest, EstoqueProprioSemPossuidor) {
    Confere(LinhasLimpas(),
            {
                {"posse 1 com CNPJ", [](auto& l) { Troca(l, 18, 52, "22333444000181"); }, {{18, "74", 52, E}}},
                {"posse 1 com Inscrição Estadual", [](auto& l) { Troca(l, 18, 66, "253987652"); }, {{18, "74", 66, E}}},
                {"posse 2 com possuidor",
                 [](auto& l) {
                     Troca(l, 18, 51, "2");
                     Troca(l, 18, 52, "22333444000181");
                     Troca(l, 18, 66, "253987652");
                 },
                 {}},
                {"posse 3 com Inscrição Estadual errada",
                 [](auto& l) {
                     Troca(l, 18, 51, "3");
                     Troca(l, 18, 52, "22333444000181");
                     Troca(l, 18, 66, "253987653");
                 },
                 {{18, "74", 66, E}}},
            });
}

// Each printer has one reduction a day, and each reduction its rate totals.
TEST(ReducoesEEstoqueTest, ReducaoRepetidaESemTotaisPorAliquota) {
    Confere(LinhasLimpas(),
            {
                {"60M repetido",
                 [](auto& l) {
                     l.insert(l.begin() + 12, {l[9], l[10], l[11]});  // the same day again, with its 60A
                     Troca(l, 31, 33, "00000009");                    // the 60 total
                     Troca(l, 36, 33, "00000036");                    // the grand total
                 },
                 {{13, "60M", 12, E}}},
                {"60M sem 60A",
                 [](auto& l) {
                     l.erase(l.begin() + 10, l.begin() + 12);
                     Troca(l, 26, 33, "00000004");
                     Troca(l, 31, 33, "00000031");
                 },
                 {{10, "60M", 12, E}}},
                {"dois 60M da mesma impressora em dias diferentes",
                 [](auto& l) {
                     l.insert(l.begin() + 14, {l[9], l[10]});
                     Troca(l, 15, 4, "20100316");
                     Troca(l, 16, 4, "20100316");
                     Troca(l, 15, 58, "0000000000005000");
                     Troca(l, 30, 33, "00000008");
                     Troca(l, 35, 33, "00000035");
                 },
                 {}},
            });
}

// The record 90 totals the types 50 to 88; a total of type 10, 11 or 90 is
// the fault, not a difference of counts.
TEST(ReducoesEEstoqueTest, NoventaQueTotalizaOTipoDez) {
    auto l = LinhasLimpas();
    Troca(l, 27, 31, "1000000001");  // the 54 pair turned into a total of type 10
    const auto achados = Verifica(Junta(l));
    ASSERT_FALSE(achados.empty());
    bool tipo10 = false;
    for (const auto& a : achados)
        if (a.Linha == 27) {
            tipo10 = true;
            EXPECT_EQ(a.Campo, "Tipo a ser totalizado");
            EXPECT_NE(a.Mensagem.find("só entram no total geral"), std::string::npos) << a.Mensagem;
            EXPECT_EQ(a.Mensagem.find("e o arquivo tem 1 registros"), std::string::npos) << a.Mensagem;
        }
    EXPECT_TRUE(tipo10) << Lista(achados);
}

// A file that is no Sintegra file gives one finding that says so, whatever
// its size and in pieces of any size.
TEST(NaoSintegraTest, UmSoAchado) {
    std::string banco(100000, '\0');  // a database file: binary, no line breaks
    banco.replace(0, 16, "\x01\x00\x39\x30\x00\x10\x00\x00FIREBIRD", 16);
    std::string planilha = "CNPJ;Nome;Valor\r\n";
    for (int i = 0; i < 2000; ++i) planilha += "83512494000110;EMPRESA;" + std::to_string(i) + ",00\r\n";
    const std::string semRegistro10 = "Relatório de vendas de março\r\n" + ConteudoLimpo();
    for (const std::string* c : std::initializer_list<const std::string*>{&banco, &planilha, &semRegistro10})
        for (std::size_t pedaco : {0u, 1u, 100u}) {
            const auto achados = Verifica(*c, pedaco);
            ASSERT_EQ(achados.size(), 1u) << Lista(achados);
            EXPECT_EQ(achados[0].Campo, "Arquivo");
            EXPECT_NE(achados[0].Mensagem.find("não é um arquivo Sintegra"), std::string::npos);
        }
    // A Sintegra file whose record 10 is spoiled is still checked as one.
    auto l = LinhasLimpas();
    Troca(l, 1, 3, "8351249400011 ");
    EXPECT_EQ(Resumidos(Verifica(Junta(l))).size(), 9u);  // the CNPJ, and the 90 lines that differ from it
    auto m = LinhasLimpas();
    m[0].erase(100, 1);  // a record 10 of 125 characters
    const auto largura = Verifica(Junta(m));
    ASSERT_EQ(largura.size(), 1u) << Lista(largura);
    EXPECT_EQ(largura[0].Campo, "Linha");
    // The reading may stop at once.
    TVerificadorSintegra v({});
    v.Trecho(banco.data(), 1000);
    EXPECT_TRUE(v.Concluido());
}

}  // namespace
}  // namespace verificacao::testes
