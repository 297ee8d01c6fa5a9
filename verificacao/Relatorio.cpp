// The report of a check in words: one finding a line, the summary for the
// accountant, and the same as CSV.
#include "Verificacao.h"

#include <algorithm>
#include <vector>

namespace verificacao {

namespace {

std::string Posicoes(const Achado& a) {
    if (a.Inicio == 0) return "";
    if (a.Inicio == a.Fim) return " (posição " + std::to_string(a.Inicio) + ")";
    return " (posições " + std::to_string(a.Inicio) + "-" + std::to_string(a.Fim) + ")";
}

std::string CampoCSV(const std::string& s) {
    if (s.find_first_of(";\"\n") == std::string::npos) return s;
    std::string r = "\"";
    for (char c : s) {
        if (c == '"') r += '"';
        r += c;
    }
    return r + "\"";
}

std::string Data(const std::string& aaaammdd) {
    if (aaaammdd.size() != 8) return aaaammdd;
    return aaaammdd.substr(6, 2) + "/" + aaaammdd.substr(4, 2) + "/" + aaaammdd.substr(0, 4);
}

// Characters of a UTF-8 text: the continuation bytes take no column.
std::size_t Colunas(const std::string& s) {
    std::size_t colunas = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++colunas;
    return colunas;
}

std::string Coluna(std::string s, std::size_t largura, bool direita = false) {
    const std::size_t colunas = Colunas(s);
    if (colunas >= largura) return s;
    const std::string brancos(largura - colunas, ' ');
    return direita ? brancos + s : s + brancos;
}

// A table of the summary: each column as wide as its widest cell, and two
// blanks between columns, so that no figure runs into the next one.
class Tabela {
public:
    explicit Tabela(std::vector<std::string> titulos) { linhas_.push_back(std::move(titulos)); }
    void Linha(std::vector<std::string> celulas) { linhas_.push_back(std::move(celulas)); }
    void Escreve(std::string& r) const {
        std::vector<std::size_t> larguras;
        for (const auto& l : linhas_)
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (larguras.size() <= i) larguras.push_back(0);
                larguras[i] = std::max(larguras[i], Colunas(l[i]));
            }
        for (const auto& l : linhas_) {
            std::string linha = " ";
            for (std::size_t i = 0; i < l.size(); ++i)
                linha += " " + (i > 0 ? std::string(" ") : std::string()) + Coluna(l[i], larguras[i], i > 0);
            r += linha + "\n";
        }
    }

private:
    std::vector<std::vector<std::string>> linhas_;
};

void Totais(std::string& r, const std::string& chave, const auto& mapa) {
    Tabela t({chave, "Registros", "Valor total", "Base ICMS", "ICMS", "Isentas", "Outras"});
    for (const auto& [c, v] : mapa)
        t.Linha({c, std::to_string(v.Registros), TextoCentavos(v.Valor), TextoCentavos(v.Base), TextoCentavos(v.ICMS),
                 TextoCentavos(v.Isenta), TextoCentavos(v.Outras)});
    t.Escreve(r);
}

}  // namespace

bool OrdemNumerica::operator()(const std::string& a, const std::string& b) const {
    // The integer part's length first: "7,00" before "12,00"; codes of letters after the numbers.
    auto inteiro = [](const std::string& s) {
        std::size_t n = 0;
        while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
        return n;
    };
    const std::size_t ia = inteiro(a), ib = inteiro(b);
    if ((ia == 0) != (ib == 0)) return ib == 0;
    if (ia != ib) return ia < ib;
    return a < b;
}

std::string TextoAchado(const Achado& a) {
    std::string r = TextoNivel(a.NivelAchado);
    if (a.Linha > 0) r += " linha " + std::to_string(a.Linha);
    if (!a.Registro.empty()) r += " registro " + a.Registro;
    if (!a.Campo.empty()) r += " campo " + a.Campo + Posicoes(a);
    return r + ": " + a.Mensagem;
}

std::string CabecalhoCSV() { return "Nível;Linha;Registro;Campo;Início;Fim;Mensagem"; }

std::string LinhaCSV(const Achado& a) {
    return std::string(TextoNivel(a.NivelAchado)) + ";" + std::to_string(a.Linha) + ";" + CampoCSV(a.Registro) + ";" +
           CampoCSV(a.Campo) + ";" + std::to_string(a.Inicio) + ";" + std::to_string(a.Fim) + ";" +
           CampoCSV(a.Mensagem);
}

std::string TextoFinalidade(const std::string& codigo) {
    const char* descricao = codigo == "1"   ? "Normal"
                            : codigo == "2" ? "Retificação total de arquivo: substituição total de informações "
                                              "prestadas pelo contribuinte referentes a este período"
                            : codigo == "3" ? "Retificação aditiva de arquivo: acréscimo de informação não "
                                              "incluída em arquivos já apresentados"
                            : codigo == "5" ? "Desfazimento: arquivo de informação referente a operações/prestações "
                                              "não efetivadas"
                                            : "código desconhecido";
    return codigo + " - " + descricao;
}

std::string TextoResumo(const Resumo& s) {
    std::string r = "Resumo do arquivo\n";
    if (!s.CNPJ.empty())
        r += "  Empresa: " + s.RazaoSocial + "  CNPJ " + s.CNPJ + "  UF " + s.UF +
             "\n  Período: " + Data(s.DataInicial) + " a " + Data(s.DataFinal) +
             "\n  Finalidade: " + TextoFinalidade(s.Finalidade) + "\n";
    r += "  Linhas: " + std::to_string(s.Linhas) + "\n\nRegistros por tipo\n";
    {
        Tabela t({"Tipo", "Registros"});
        for (const auto& [tipo, n] : s.RegistrosPorTipo) t.Linha({tipo, std::to_string(n)});
        t.Escreve(r);
    }
    if (!s.Registros50PorCFOP.empty() || s.Registros50Cancelados > 0) {
        r += "\nNotas fiscais (registros 50) por CFOP\n";
        Totais(r, "CFOP", s.Registros50PorCFOP);
        r += "\nNotas fiscais (registros 50) por alíquota\n";
        Totais(r, "Alíquota", s.Registros50PorAliquota);
        if (s.Registros50Cancelados > 0)
            r += "  Registros 50 de notas canceladas ou denegadas (fora dos totais): " +
                 std::to_string(s.Registros50Cancelados) + "\n";
    }
    if (!s.VendaPorImpressora.empty()) {
        r += "\nCupons fiscais: venda bruta por impressora\n";
        Tabela t({"Impressora", "Reduções Z", "Venda bruta", "Totalizador geral"});
        for (const auto& [serie, v] : s.VendaPorImpressora)
            t.Linha({serie, std::to_string(v.Reducoes), TextoCentavos(v.VendaBruta), TextoCentavos(v.GrandeTotal)});
        t.Escreve(r);
    }
    if (!s.ECFPorAliquota.empty()) {
        r += "\nCupons fiscais: totais por alíquota (registros 60A)\n";
        Tabela t({"Código", "Valor"});
        for (const auto& [codigo, v] : s.ECFPorAliquota) t.Linha({codigo, TextoCentavos(v)});
        t.Escreve(r);
    }
    return r;
}

std::string ResumoCSV(const Resumo& s) {
    std::string r = "Quadro;Chave;Registros;Valor;Base ICMS;ICMS;Isentas;Outras\n";
    if (!s.Finalidade.empty()) r += "Finalidade;" + CampoCSV(TextoFinalidade(s.Finalidade)) + ";;;;;;\n";
    r += "Linhas;;" + std::to_string(s.Linhas) + ";;;;;\n";
    for (const auto& [tipo, n] : s.RegistrosPorTipo)
        r += "Registros por tipo;" + tipo + ";" + std::to_string(n) + ";;;;;\n";
    auto totais = [&](const char* quadro, const auto& m) {
        for (const auto& [c, t] : m)
            r += std::string(quadro) + ";" + CampoCSV(c) + ";" + std::to_string(t.Registros) + ";" +
                 TextoCentavos(t.Valor) + ";" + TextoCentavos(t.Base) + ";" + TextoCentavos(t.ICMS) + ";" +
                 TextoCentavos(t.Isenta) + ";" + TextoCentavos(t.Outras) + "\n";
    };
    totais("Registros 50 por CFOP", s.Registros50PorCFOP);
    totais("Registros 50 por alíquota", s.Registros50PorAliquota);
    if (s.Registros50Cancelados > 0)
        r += "Registros 50 cancelados;;" + std::to_string(s.Registros50Cancelados) + ";;;;;\n";
    for (const auto& [serie, t] : s.VendaPorImpressora)
        r += "Venda bruta por impressora;" + CampoCSV(serie) + ";" + std::to_string(t.Reducoes) + ";" +
             TextoCentavos(t.VendaBruta) + ";;;;\n";
    for (const auto& [codigo, v] : s.ECFPorAliquota)
        r += "ECF por alíquota;" + CampoCSV(codigo) + ";;" + TextoCentavos(v) + ";;;;\n";
    return r;
}

}  // namespace verificacao
