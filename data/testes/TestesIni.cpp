#include "ArquivoIni.h"

#include <gtest/gtest.h>

namespace {

TEST(IniTest, PrimeiraLinhaValeESemDiferencaDeCaixa) {
    const auto ini = TArquivoIni::DeTexto(
        "[Empresa]\r\nDatabase=a.fdb\r\n; comentário\r\ndatabase=b.fdb\r\n\r\n"
        "[EMPRESA]\r\nDatabase=c.fdb\r\n");
    EXPECT_EQ(ini.Valor("EMPRESA", "DATABASE"), "a.fdb");
    EXPECT_EQ(ini.Secao("empresa").size(), 2u);
    EXPECT_EQ(ini.Valor("OUTRA", "X", "padrão"), "padrão");
}

// The key "Servidor Aplicação" is found whether the file is saved in
// Windows-1252 or in UTF-8.
TEST(IniTest, ChaveAcentuadaEmWindows1252OuUtf8) {
    const std::string utf8 = "[EMPRESA]\nServidor Aplicação=\\\\SERVIDOR\\PRAXO\n";
    const std::string cp1252 = "[EMPRESA]\nServidor Aplica\xE7\xE3o=\\\\SERVIDOR\\PRAXO\n";
    for (const auto& conteudo : {utf8, cp1252, "\xEF\xBB\xBF" + utf8})
        EXPECT_EQ(TArquivoIni::DeTexto(conteudo).Valor("EMPRESA", "Servidor Aplicação"), "\\\\SERVIDOR\\PRAXO");
}

TEST(IniTest, ConversaoDeWindows1252) {
    EXPECT_EQ(Windows1252ParaUtf8("S\xC3O \x80 \x93x\x94"), "SÃO € “x”");
    EXPECT_TRUE(Utf8Valido("São José"));
    EXPECT_FALSE(Utf8Valido("S\xE3o"));
    EXPECT_FALSE(Utf8Valido("\xC3"));
}

}  // namespace
