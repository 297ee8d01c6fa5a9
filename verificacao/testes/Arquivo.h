// A small clean Sintegra file written by the program's own writer, and the
// means to spoil one field of it and check the result.
#pragma once

#include "../../sintegra/testes/Auxiliar.h"
#include "Sintegra.h"
#include "Verificacao.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace verificacao::testes {

using sintegra::testes::LeArquivo;
using sintegra::testes::PastaTemporaria;

inline sintegra::Data D(int a, int m, int d) {
    return std::chrono::year_month_day{std::chrono::year{a}, std::chrono::month{static_cast<unsigned>(m)},
                                       std::chrono::day{static_cast<unsigned>(d)}};
}

// Lines of the clean file, by number:
//  1 10 | 2 11 | 3 50 exit 120 | 4 50 entry 451 | 5 50 without items 205 |
//  6-8 54 of 120 (P1, P2, freight 991) | 9 54 of 451 (P3) | 10 60M | 11-12 60A |
// 13 60D | 14 60I | 15 60R | 16 61 | 17 61R (P4) | 18 74 (P5) | 19-23 75 P1..P5 |
// 24 88EC | 25 88SF | 26-33 90: 50, 54, 60, 61, 74, 75, 88, 99.
inline std::string ConteudoLimpo() {
    static const std::string conteudo = [] {
        PastaTemporaria pasta;
        sintegra::tSintegra s(pasta.Prefixo());
        if (!s.AbreArquivo("LIMPO.TXT")) throw std::runtime_error("clean file");
        const std::string cnpj = "83.512.494/0001-10", ie = "254.356.710";
        s.Registro10(cnpj, ie, "EMPÓRIO BOA VISTA LTDA", "FLORIANÓPOLIS", "SC", "4832223345", D(2010, 3, 1),
                     D(2010, 3, 31), 3, 3, 1);
        s.Registro11("RUA FELIPE SCHMIDT", "515", "", "CENTRO", "88010001", "JOÃO DA SILVA", "04832223344");
        s.Registro50("22333444000181", "253.987.652", D(2010, 3, 8), "SC", "01", "1", "120", "5102", "P", 110, 100, 17,
                     0, 10, 17, "N");
        s.Registro50("76543210000198", "90123456-63", D(2010, 3, 5), "PR", "01", "2", "451", "2102", "T", 50, 50, 6, 0,
                     0, 12, "N");
        s.Registro50("22333444000181", "", D(2010, 3, 12), "SC", "55", "1", "205", "5929", "P", 0, 0, 0, 0, 0, 0, "N");
        s.Registro54("22333444000181", "01", "1", "120", "5102", "000", "1", "P1", 2, 60, 0, 60, 0, 0, 17);
        s.Registro54("22333444000181", "01", "1", "120", "5102", "000", "2", "P2", 1, 40, 0, 40, 0, 0, 17);
        s.Registro54("22333444000181", "01", "1", "120", "5102", "", "991", "", 0, 0, 10, 0, 0, 0, 0);
        s.Registro54("76543210000198", "01", "2", "451", "2102", "000", "1", "P3", 5, 50, 0, 50, 0, 0, 12);
        const std::string ecf = "BE051075600000012345";
        s.Registro60M(ecf, "1", D(2010, 3, 15), "2D", 100, 110, 20, 1, 70, 1500);
        s.Registro60A(ecf, "1700", D(2010, 3, 15), 50);
        s.Registro60A(ecf, "FF", D(2010, 3, 15), 20);
        s.Registro60D(ecf, "P1", D(2010, 3, 15), "1700", 1, 30, 30, 5.1);
        s.Registro60I(ecf, "2D", D(2010, 3, 15), "P1", "1700", 105, 1, 1, 30, 30, 5.1);
        s.Registro60R("032010", "P1", "1700", 1, 30, 30);
        s.Registro61(2, "D  ", D(2010, 3, 12), 501, 502, 20, 20, 3.4, 0, 0, 17);
        s.Registro61R(3, 2010, "P4", 2, 20, 20, 17);
        s.Registro74("P5", D(2010, 3, 31), "SC", 3, 45);
        for (const char* p : {"P1", "P2", "P3", "P4", "P5"})
            s.Registro75(p, "", D(2010, 3, 1), D(2010, 3, 31), std::string("PRODUTO ") + p, "UN", 0, 17, 0, 0);
        s.Registro88EC("MARIA APARECIDA", "529.982.247-25", "SC-012345", "4832224455", "maria@contabil.com.br", "1");
        s.Registro88SF();
        s.Registro90(cnpj, ie, "50", s.Qtd50());
        s.Registro90(cnpj, ie, "54", s.Qtd54());
        s.Registro90(cnpj, ie, "60", s.Qtd60());
        s.Registro90(cnpj, ie, "61", s.Qtd61());
        s.Registro90(cnpj, ie, "74", s.Qtd74());
        s.Registro90(cnpj, ie, "75", s.Qtd75());
        s.Registro90(cnpj, ie, "88", s.Qtd88());
        s.Registro90(cnpj, ie, "99", s.QtdTotal() + 3);
        s.FechaArquivo();
        return LeArquivo(pasta.Caminho() / "LIMPO.TXT");
    }();
    return conteudo;
}

// The clean file's lines, each with its CR LF.
inline std::vector<std::string> LinhasLimpas() {
    std::vector<std::string> linhas;
    const std::string c = ConteudoLimpo();
    for (std::size_t i = 0; i < c.size();) {
        const std::size_t fim = c.find('\n', i);
        linhas.push_back(c.substr(i, fim - i + 1));
        i = fim + 1;
    }
    return linhas;
}

inline std::string Junta(const std::vector<std::string>& linhas) {
    std::string r;
    for (const auto& l : linhas) r += l;
    return r;
}

// Writes `texto` over line `n` (1-based) from position `posicao` on.
inline void Troca(std::vector<std::string>& linhas, int n, int posicao, const std::string& texto) {
    linhas.at(static_cast<std::size_t>(n - 1)).replace(static_cast<std::size_t>(posicao - 1), texto.size(), texto);
}

// Fields of a record written by hand: text left-aligned with blanks, numbers
// right-aligned with zeros.
inline std::string X(const std::string& texto, std::size_t largura) {
    return texto + std::string(largura - std::min(largura, texto.size()), ' ');
}
inline std::string N(long long numero, std::size_t largura) {
    const std::string t = std::to_string(numero);
    return std::string(largura - std::min(largura, t.size()), '0') + t;
}
inline std::string Registro(std::initializer_list<std::string> campos) {
    std::string l;
    for (const auto& c : campos) l += c;
    if (l.size() != 126) throw std::logic_error("record of " + std::to_string(l.size()) + " characters: " + l);
    return l + "\r\n";
}

// A file with each record type that this program does not write, and the
// records they refer to, as another system writes them. Lines by number:
//  1 10 | 2 11 | 3 50 exit 120 (SC) | 4 50 entry 451 (PR) | 5 51 of 120 | 6 53 of 451 |
//  7-9 54 of 120 (items 1, 2, freight 991) | 10 54 of 451 | 11 55 GNRE to PR | 12 56 of item 1 of 120 |
// 13 57 of item 2 of 120 | 14 70 transport document 77 | 15 71 of 70 no. 77 | 16-18 75 P1..P3 |
// 19 76 communication note 33 | 20 77 of note 33 | 21 85 export | 22 86 of the export | 23-24 90.
inline std::vector<std::string> LinhasOutrosRegistros() {
    const auto l = LinhasLimpas();
    const std::string cliente = "22333444000181", ieCliente = X("253987652", 14);
    const std::string fornecedor = "76543210000198", ieFornecedor = X("9012345663", 14);
    std::vector<std::string> r = {l[0], l[1], l[2], l[3]};
    r.push_back(Registro({"51", cliente, ieCliente, "20100308", "SC", X("1", 3), N(120, 6), "5102", N(11000, 13),
                          N(500, 13), N(0, 13), N(0, 13), X("", 20), "N"}));
    r.push_back(Registro({"53", fornecedor, ieFornecedor, "20100305", "PR", "01", X("2", 3), N(451, 6), "2102", "T",
                          N(5000, 13), N(900, 13), N(0, 13), "N", " ", X("", 29)}));
    r.insert(r.end(), {l[5], l[6], l[7], l[8]});
    r.push_back(Registro({"55", "83512494000110", ieFornecedor, "20100310", "SC", "PR", "001", "1234",
                          X("GNRE0001", 20), N(900, 13), "20100310", "032010", X("PROTOCOLO ICMS 41/08", 30)}));
    r.push_back(Registro({"56", cliente, "01", X("1", 3), N(120, 6), "5102", "000", "001", X("P1", 14), "3", N(0, 14),
                          N(0, 4), "9BWZZZ377VT004251", X("", 39)}));
    r.push_back(Registro({"57", cliente, ieCliente, "01", X("1", 3), N(120, 6), "5102", "000", "002", X("P2", 14),
                          X("LOTE-2010-03", 20), X("", 41)}));
    r.push_back(Registro({"70", fornecedor, ieFornecedor, "20100306", "PR", "08", "1", "  ", N(77, 6), "2353",
                          N(3000, 13), N(3000, 14), N(360, 14), N(0, 14), N(0, 14), "1", "N"}));
    r.push_back(Registro({"71", fornecedor, ieFornecedor, "20100306", "PR", "08", "1", "  ", N(77, 6), "SC", cliente,
                          ieCliente, "20100308", "01", X("1", 3), N(120, 6), N(11000, 14), X("", 12)}));
    r.insert(r.end(), {l[18], l[19], l[20]});
    r.push_back(Registro({"76", cliente, ieCliente, "22", X("1", 2), "  ", N(33, 10), "5303", "1", "20100320", "SC",
                          N(10000, 13), N(10000, 13), N(2500, 12), N(0, 12), N(0, 12), "25", "N"}));
    r.push_back(Registro({"77", cliente, "22", X("1", 2), "  ", N(33, 10), "5303", "1", "001", X("ASSINATURA", 11),
                          N(1000, 13), N(10000, 12), N(0, 12), N(10000, 12), "25", N(0, 14), "4832223345"}));
    r.push_back(
        Registro({"85", "20100012345", "20100315", "1", "100012345001", "20100314", X("CE123456", 16), "20100316", "01",
                  "0249", N(0, 8), "20100318", N(130, 6), "20100313", "55", X("1", 3), X("", 19)}));
    r.push_back(Registro({"86", "100012345001", "20100314", cliente, ieCliente, "SC", N(88, 6), "20100310", "01",
                          X("1", 3), X("P1", 14), N(2000, 11), N(3000, 12), N(6000, 12), "0", X("", 5)}));
    const std::string noventa = "90" + std::string("83512494000110") + X("254356710", 14);
    std::string pares1, pares2;
    for (const auto& [t, n] : std::vector<std::pair<int, int>>{
             {50, 2}, {51, 1}, {53, 1}, {54, 4}, {55, 1}, {56, 1}, {57, 1}, {70, 1}, {71, 1}})
        pares1 += N(t, 2) + N(n, 8);
    for (const auto& [t, n] : std::vector<std::pair<int, int>>{{75, 3}, {76, 1}, {77, 1}, {85, 1}, {86, 1}})
        pares2 += N(t, 2) + N(n, 8);
    pares2 += "99" + N(static_cast<long long>(r.size()) + 2, 8);
    r.push_back(Registro({noventa, pares1, X("", 5), "2"}));
    r.push_back(Registro({noventa, pares2, X("", 35), "2"}));
    return r;
}

inline std::vector<Achado> Verifica(const std::string& conteudo, std::size_t pedaco = 0) {
    std::vector<Achado> achados;
    TVerificadorSintegra v([&](const Achado& a) { achados.push_back(a); });
    if (pedaco == 0) {
        v.Trecho(conteudo.data(), conteudo.size());
    } else {
        for (std::size_t i = 0; i < conteudo.size(); i += pedaco)
            v.Trecho(conteudo.data() + i, std::min(pedaco, conteudo.size() - i));
    }
    v.Termina();
    return achados;
}

// What a test expects of a finding: line, record, first position, level.
using Esperado = std::tuple<std::uint64_t, std::string, int, Nivel>;

inline std::vector<Esperado> Resumidos(const std::vector<Achado>& achados) {
    std::vector<Esperado> r;
    for (const auto& a : achados) r.emplace_back(a.Linha, a.Registro, a.Inicio, a.NivelAchado);
    std::sort(r.begin(), r.end());
    return r;
}

inline std::string Lista(const std::vector<Achado>& achados) {
    std::string r;
    for (const auto& a : achados) r += "  " + TextoAchado(a) + "\n";
    return r;
}

// One spoiled file: what the test changes in clean lines, and the findings
// that change must give.
struct Caso {
    const char* nome;
    std::function<void(std::vector<std::string>&)> altera;
    std::vector<Esperado> esperados;
};

// Each case on its own copy of `limpas`. The file may come from any system:
// no message sends the user to this one, none ends in ".:".
inline void Confere(const std::vector<std::string>& limpas, const std::vector<Caso>& casos) {
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.nome);
        auto linhas = limpas;
        caso.altera(linhas);
        const auto achados = Verifica(Junta(linhas));
        auto esperados = caso.esperados;
        std::sort(esperados.begin(), esperados.end());
        EXPECT_EQ(Resumidos(achados), esperados) << Lista(achados);
        for (const auto& a : achados) {
            EXPECT_EQ(a.Mensagem.find(".:"), std::string::npos) << a.Mensagem;
            EXPECT_EQ(a.Mensagem.find("PRAXO"), std::string::npos) << a.Mensagem;
        }
    }
}

}  // namespace verificacao::testes
