#include "Datas.h"
#include "Texto.h"
#include "Valores.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// ---------------------------------------------------------------- text

// A fixed-width field or a CHAR column loses its spaces alone: a tab or a line
// break at its ends is data. What a person types loses any white space.
TEST(TextoTest, AparaEspacosOuBrancos) {
    struct Caso {
        const char* texto;
        const char* semEspacos;
        const char* semBrancos;
    } casos[] = {
        {"", "", ""},
        {"   ", "", ""},
        {" \t ", "\t", ""},
        {"  ABC  ", "ABC", "ABC"},
        {"\tABC ", "\tABC", "ABC"},
        {" A B\r\n", "A B\r\n", "A B"},
        {"\f\v1.0\n", "\f\v1.0\n", "1.0"},
        {"X", "X", "X"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.texto)));
        EXPECT_EQ(AparaEspacos(c.texto), c.semEspacos);
        EXPECT_EQ(AparaBrancos(c.texto), c.semBrancos);
        std::string noLugar = c.texto;
        AparaEspacosEm(noLugar);
        EXPECT_EQ(noLugar, c.semEspacos);
    }
}

TEST(TextoTest, SoDigitosESoEspacos) {
    EXPECT_TRUE(SoDigitos("0123456789"));
    for (const char* t : {"", " 1", "1 ", "-1", "1,0", "١"}) EXPECT_FALSE(SoDigitos(t)) << t;
    EXPECT_TRUE(SoEspacos(""));
    EXPECT_TRUE(SoEspacos("    "));
    EXPECT_FALSE(SoEspacos(" \t "));
    EXPECT_FALSE(SoEspacos("  0"));
}

// ---------------------------------------------------------------- dates

TEST(DatasTest, PrimeiroEUltimoDiaDoMes) {
    struct Caso {
        Data dia, primeiro, ultimo;
    } casos[] = {
        {FazData(2008, 2, 10), FazData(2008, 2, 1), FazData(2008, 2, 29)},
        {FazData(1900, 2, 28), FazData(1900, 2, 1), FazData(1900, 2, 28)},
        {FazData(2000, 2, 1), FazData(2000, 2, 1), FazData(2000, 2, 29)},
        {FazData(2007, 12, 31), FazData(2007, 12, 1), FazData(2007, 12, 31)},
        {FazData(2008, 1, 1), FazData(2008, 1, 1), FazData(2008, 1, 31)},
        {FazData(2010, 4, 15), FazData(2010, 4, 1), FazData(2010, 4, 30)},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(PrimeiroDiaMes(c.dia), c.primeiro) << TextoData(c.dia);
        EXPECT_EQ(UltimoDiaMes(c.dia), c.ultimo) << TextoData(c.dia);
        EXPECT_EQ(DiasDoMes(static_cast<int>(c.dia.year()), static_cast<int>(static_cast<unsigned>(c.dia.month()))),
                  static_cast<int>(static_cast<unsigned>(c.ultimo.day())))
            << TextoData(c.dia);
    }
}

TEST(DatasTest, TextosDeData) {
    EXPECT_EQ(InverteData(FazData(2008, 3, 5)), "2008/03/05");
    EXPECT_EQ(TextoData(FazData(2008, 3, 5)), "05/03/2008");
    EXPECT_EQ(TextoData(FazData(2008, 12, 25), '-'), "25-12-2008");
    EXPECT_EQ(TextoData(FazData(10, 1, 2)), "02/01/0010");
    EXPECT_EQ(TextoData(Data{}), "00/00/0000");
}

// The day must exist in its month: 31/02 never, 29/02 only in a leap year
// (2000 is one, 1900 and 2100 are not); the year has four digits.
TEST(DatasTest, LeituraDeDatas) {
    struct Caso {
        const char* texto;
        bool valida;
        Data data;
    } casos[] = {
        {"31/03/2010", true, FazData(2010, 3, 31)},
        {"1/3/2010", true, FazData(2010, 3, 1)},
        {" 01/03/2010 ", true, FazData(2010, 3, 1)},
        {"1 /03/2010", true, FazData(2010, 3, 1)},
        {"29/02/2012", true, FazData(2012, 2, 29)},
        {"29/02/2000", true, FazData(2000, 2, 29)},
        {"29/02/2011", false, {}},
        {"29/02/1900", false, {}},
        {"29/02/2100", false, {}},
        {"31/02/2010", false, {}},
        {"31/04/2010", false, {}},
        {"32/01/2010", false, {}},
        {"00/01/2010", false, {}},
        {"01/00/2010", false, {}},
        {"01/13/2010", false, {}},
        {"01/03/10", false, {}},
        {"01/03/20100", false, {}},
        {"001/03/2010", false, {}},
        {"-1/03/2010", false, {}},
        {"+1/03/2010", false, {}},
        {"31/03/2010x", false, {}},
        {"31/03/2010/1", false, {}},
        {"2010-03-31", false, {}},
        {"  /  /    ", false, {}},
        {"", false, {}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        Data d = FazData(1999, 9, 9);
        EXPECT_EQ(LeTextoData(c.texto, d), c.valida);
        EXPECT_EQ(d, c.valida ? c.data : FazData(1999, 9, 9));  // a bad text leaves the date as it was
    }
}

TEST(DatasTest, DataIsoEDataCompacta) {
    Data d;
    EXPECT_TRUE(LeDataIso("2010-03-31", d));
    EXPECT_EQ(d, FazData(2010, 3, 31));
    EXPECT_FALSE(LeDataIso("2011-02-29", d));
    EXPECT_FALSE(LeDataIso("31/03/2010", d));
    EXPECT_TRUE(LeDataCompacta("20120229", d));
    EXPECT_EQ(d, FazData(2012, 2, 29));
    for (const char* t :
         {"20110229", "20100231", "20101301", "20100100", "2010031", "201003311", " 2010031", "2010-3-1", "20100a31"})
        EXPECT_FALSE(LeDataCompacta(t, d)) << t;
}

TEST(DatasTest, NomesDosMeses) {
    EXPECT_STREQ(NomeMes(1), "Janeiro");
    EXPECT_STREQ(NomeMes(3), "Março");
    EXPECT_STREQ(NomeMes(10), "Outubro");
    EXPECT_STREQ(NomeMes(12), "Dezembro");
    EXPECT_STREQ(NomeMes(0), "");
    EXPECT_STREQ(NomeMes(13), "");
}

// ---------------------------------------------------------------- amounts

TEST(ValoresTest, CentavosEmFormaBrasileira) {
    const CentavosLongos maximo64 = std::numeric_limits<std::int64_t>::max();
    const CentavosLongos minimo64 = std::numeric_limits<std::int64_t>::min();
    struct Caso {
        CentavosLongos centavos;
        const char* texto;
    } casos[] = {
        {0, "0,00"},
        {5, "0,05"},
        {-5, "-0,05"},
        {-50, "-0,50"},
        {-100, "-1,00"},
        {99999, "999,99"},
        {100000, "1.000,00"},
        {123456, "1.234,56"},
        {-123456789, "-1.234.567,89"},
        {123456789012, "1.234.567.890,12"},
        {999999999999999, "9.999.999.999.999,99"},
        {maximo64, "92.233.720.368.547.758,07"},
        {minimo64, "-92.233.720.368.547.758,08"},
        {maximo64 * 1000, "92.233.720.368.547.758.070,00"},
        {std::numeric_limits<CentavosLongos>::min(), "-1.701.411.834.604.692.317.316.873.037.158.841.057,28"},
    };
    for (const auto& c : casos) EXPECT_EQ(TextoCentavos(c.centavos), c.texto);
}

// Amounts read as doubles from NUMERIC columns; halves away from zero.
TEST(ValoresTest, CentavosDeReal) {
    const std::pair<double, std::int64_t> casos[] = {
        {0, 0},      {1234.56, 123456}, {-1234567.891, -123456789},         {0.005, 1}, {-0.005, -1}, {999.995, 100000},
        {-0.004, 0}, {0.1 + 0.2, 30},   {9999999999999.99, 999999999999999}};
    for (const auto& [valor, centavos] : casos) EXPECT_EQ(CentavosDeReal(valor), centavos) << valor;
    EXPECT_EQ(TextoCentavos(CentavosDeReal(-0.004)), "0,00");
}

TEST(ValoresTest, TextosDigitadosNaFormaBrasileira) {
    struct Caso {
        const char* texto;
        LeituraNumero leitura;
        std::int64_t centavos;
    };
    const Caso casos[] = {
        {"1.234", LeituraNumero::Ok, 123400},
        {"152.340", LeituraNumero::Ok, 15234000},
        {"1.234,5", LeituraNumero::Ok, 123450},
        {"152.340,55", LeituraNumero::Ok, 15234055},
        {" 17,00 ", LeituraNumero::Ok, 1700},
        {"\t17,00\t", LeituraNumero::Ok, 1700},
        {",5", LeituraNumero::Ok, 50},
        {"1,230", LeituraNumero::Ok, 123},
        {"-5", LeituraNumero::Ok, -500},
        {"- 5", LeituraNumero::Ok, -500},
        {"", LeituraNumero::Ok, 0},
        {"99.999.999.999.999,99", LeituraNumero::Ok, 9999999999999999},
        {"0,005", LeituraNumero::CasasDemais, 0},
        {"1e20", LeituraNumero::Invalido, 0},
        {"nan", LeituraNumero::Invalido, 0},
        {"inf", LeituraNumero::Invalido, 0},
        {"1234.56", LeituraNumero::Invalido, 0},
        {"1.23.456", LeituraNumero::Invalido, 0},
        {"12,3,4", LeituraNumero::Invalido, 0},
        {"--5", LeituraNumero::Invalido, 0},
        {",", LeituraNumero::Invalido, 0},
        {"99999999999999999999", LeituraNumero::Grande, 0},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto);
        std::int64_t centavos = -1;
        EXPECT_EQ(LeValorBrasileiro(caso.texto, centavos), caso.leitura);
        if (caso.leitura == LeituraNumero::Ok) {
            EXPECT_EQ(centavos, caso.centavos);
        }
    }
    std::int64_t n = 0;
    EXPECT_EQ(LeInteiroBrasileiro("1.000", n), LeituraNumero::Ok);
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(LeInteiroBrasileiro("12,5", n), LeituraNumero::Invalido);
    EXPECT_EQ(LeInteiroBrasileiro("2147483648", n), LeituraNumero::Ok);
    EXPECT_EQ(LeInteiroBrasileiro("-999.999.999.999.999.999", n), LeituraNumero::Ok);
    EXPECT_EQ(n, -999999999999999999);
    EXPECT_EQ(LeInteiroBrasileiro("9999999999999999999", n), LeituraNumero::Grande);
}

}  // namespace
