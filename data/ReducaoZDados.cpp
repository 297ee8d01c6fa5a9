#include "ReducaoZDados.h"

#include "Campos.h"
#include "Datas.h"
#include "Sintegra.h"
#include "Texto.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The columns of SINTREG60M and SINTREG60A: INTEGER and NUMERIC(15,2).
constexpr std::int64_t MaximoInteiroColuna = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t MaximoCentavosColuna = 999'999'999'999'999;

constexpr std::int64_t Noves(int digitos) {
    std::int64_t n = 0;
    for (int i = 0; i < digitos; ++i) n = n * 10 + 9;
    return n;
}

LimiteCampoReducaoZ LimiteInteiro(CampoReducaoZ campo, const char* nome, int largura) {
    return {campo, nome, false, largura, std::min(Noves(largura), MaximoInteiroColuna)};
}

LimiteCampoReducaoZ LimiteValor(CampoReducaoZ campo, const char* nome, int largura) {
    return {campo, nome, true, largura, std::min(Noves(largura), MaximoCentavosColuna)};
}

std::string TextoLimite(const LimiteCampoReducaoZ& l) {
    return l.valor ? TextoCentavos(l.maximo) : std::to_string(l.maximo);
}

// What Windows-1252 can hold, as the file and the column carry it.
bool Cabe1252(std::string_view texto) {
    for (unsigned char c : texto)
        if (c < 0x20) return false;
    return Windows1252ParaUtf8(ParaWindows1252(texto)) == texto;
}

std::string Maiusculas(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string MesAno(Data d) {
    return std::string(NomeMes(static_cast<int>(static_cast<unsigned>(d.month())))) + " de " +
           std::to_string(static_cast<int>(d.year()));
}

std::vector<DefinicaoCampo> CamposReducao() {
    return {Inteiro("COD60M"),        DataCampo("DATAEMISSAO"),  Texto("SERIEECF", 20),   Inteiro("NUMEROECF"),
            Inteiro("COOINICIAL"),    Inteiro("COOFINAL"),       Inteiro("CONTREDUCAOZ"), Inteiro("CONTREINICIO"),
            Decimal("VENDABRUTA", 2), Decimal("GRANDETOTAL", 2), Inteiro("CODEMPRESA")};
}

std::int64_t Centavos(const TCampo& campo) { return CentavosDeReal(campo.Real()); }

const char* const TextoRepetida = "Já existe movimento desta máquina para esta data.";
const char* const TextoInexistente =
    "Esta redução Z não existe mais: outro usuário a excluiu. Nada foi gravado; a lista foi atualizada.";

}  // namespace

const char* const MensagemConexaoPerdida =
    "A conexão com o banco de dados foi perdida (o servidor pode ter sido reiniciado). Nada foi gravado "
    "e o que foi digitado continua na tela: repita a operação, a conexão será refeita. Se o erro se "
    "repetir, confira se o servidor está ligado e abra esta janela de novo.";

bool ConexaoPerdida(const std::exception& erro) {
    const auto* e = dynamic_cast<const fb::ErroBanco*>(&erro);
    if (!e) return false;
    // A failure to open again already says in its own words what is wrong.
    if (std::string_view(e->what()).find("(Detalhe: ") != std::string_view::npos) return false;
    const auto causa = e->QualCausa();
    return causa == fb::Causa::ConexaoPerdida || causa == fb::Causa::ServidorFora;
}

const std::vector<LimiteCampoReducaoZ>& LimitesReducaoZ() {
    namespace L = sintegra::larguras60;
    static const std::vector<LimiteCampoReducaoZ> limites = {
        LimiteInteiro(CampoReducaoZ::Numero, "Número do ECF", L::NumeroOrdem),
        LimiteInteiro(CampoReducaoZ::PrimeiroCupom, "Primeiro Cupom Fiscal", L::COO),
        LimiteInteiro(CampoReducaoZ::UltimoCupom, "Último Cupom Fiscal", L::COO),
        LimiteInteiro(CampoReducaoZ::ContadorReducao, "Contador Redução Z", L::ContadorReducaoZ),
        LimiteInteiro(CampoReducaoZ::ContadorReinicio, "Contador de Reínicio", L::ContadorReinicio),
        LimiteValor(CampoReducaoZ::VendaBruta, "Venda Bruta", L::VendaBruta),
        LimiteValor(CampoReducaoZ::GrandeTotal, "Grande Total", L::GrandeTotal),
        LimiteValor(CampoReducaoZ::ValorAliquota, "Valor Acumulado", L::ValorTotalizador),
    };
    return limites;
}

const LimiteCampoReducaoZ& LimiteReducaoZ(CampoReducaoZ campo) {
    for (const auto& l : LimitesReducaoZ())
        if (l.campo == campo) return l;
    throw std::logic_error("campo sem limite");
}

std::string CodigoAliquota(std::string_view texto) {
    const std::string_view t = AparaBrancos(texto);
    const auto virgula = t.find(',');
    if (virgula != std::string_view::npos) {
        const auto inteira = t.substr(0, virgula);
        const auto decimais = t.substr(virgula + 1);
        if (SoDigitos(inteira) && inteira.size() <= 2 && SoDigitos(decimais) && decimais.size() <= 2)
            return std::string(2 - inteira.size(), '0') + std::string(inteira) + std::string(decimais) +
                   std::string(2 - decimais.size(), '0');
    }
    return std::string(PrimeirosCaracteres(t, sintegra::larguras60::Aliquota));
}

// ---------------------------------------------------------------- the reduction

TReducaoZDados::TReducaoZDados(TConexaoSQL& conexao)
    : conexao_(conexao),
      geraCodigo_("SQLGeraCodigo", "SQLGeraCodigo", {"SELECT NOVO", "FROM GERACODIGO(:GERADORCODIGO, :INCREMENTO)"},
                  {Decimal("NOVO", 1)}),
      regM_("QRegM", "CDSRegM", {"SELECT *", "FROM SINTREG60M", "WHERE COD60M = :CODIGO"}, CamposReducao()),
      regA_("QRegA", "CDSRegA", {"SELECT *", "FROM SINTREG60A", "WHERE COD60M = :CODIGO", "ORDER BY COD60A"},
            {Inteiro("COD60M"), Inteiro("COD60A"), Texto("ALIQUOTA", 4), Decimal("VALOR", 2)}),
      repetida_("QConsExisteData", "QConsExisteData",
                {"SELECT COUNT(*) AS QTDE", "FROM SINTREG60M", "WHERE UPPER(TRIM(SERIEECF)) = :SERIE",
                 "  AND DATAEMISSAO = :EMISSAO", "  AND COD60M <> :CODIGO"},
                {Inteiro("QTDE")}) {
    for (auto* c : {&geraCodigo_, &regM_, &regA_, &repetida_}) c->DefineConexao(&conexao_);
}

TReducaoZDados::~TReducaoZDados() = default;

void TReducaoZDados::DefinePeriodo(Data inicial, Data final) {
    inicial_ = inicial;
    final_ = final;
}

std::int64_t TReducaoZDados::NovoCodigo(const std::string& gerador, std::int64_t incremento) {
    geraCodigo_.Fecha();
    geraCodigo_.Parametro("GERADORCODIGO", gerador);
    geraCodigo_.Parametro("INCREMENTO", incremento);
    geraCodigo_.Abre();
    const std::int64_t novo = geraCodigo_.Campo("NOVO").Inteiro();
    geraCodigo_.Fecha();
    return novo;
}

void TReducaoZDados::Novo(std::optional<std::int64_t> empresa) {
    Fecha();
    aberta_ = true;
    empresa_ = empresa;
    lidos_ = {"", "0", "", "0", "0", "0", "0", TextoCentavos(0), TextoCentavos(0)};
}

bool TReducaoZDados::Carrega(std::int64_t codigo) {
    Fecha();
    regM_.Fecha();
    regM_.Parametro("CODIGO", codigo);
    regM_.Abre();
    if (regM_.Vazio()) {
        regM_.Fecha();
        return false;
    }
    auto inteiro = [&](const char* campo) { return std::to_string(regM_.Campo(campo).Inteiro()); };
    lidos_.serie = regM_.Campo("SERIEECF").Texto();
    lidos_.numero = inteiro("NUMEROECF");
    lidos_.data = regM_.Campo("DATAEMISSAO").Nulo() ? std::string() : TextoData(regM_.Campo("DATAEMISSAO").DataValor());
    lidos_.primeiroCupom = inteiro("COOINICIAL");
    lidos_.ultimoCupom = inteiro("COOFINAL");
    lidos_.contadorReducao = inteiro("CONTREDUCAOZ");
    lidos_.contadorReinicio = inteiro("CONTREINICIO");
    lidos_.vendaBruta = TextoCentavos(Centavos(regM_.Campo("VENDABRUTA")));
    lidos_.grandeTotal = TextoCentavos(Centavos(regM_.Campo("GRANDETOTAL")));
    empresa_ = regM_.Campo("CODEMPRESA").Nulo() ? std::nullopt
                                                : std::optional<std::int64_t>(regM_.Campo("CODEMPRESA").Inteiro());
    regM_.Fecha();
    regA_.Fecha();
    regA_.Parametro("CODIGO", codigo);
    regA_.Abre();
    for (regA_.Primeiro(); !regA_.Fim(); regA_.Proximo())
        aliquotas_.push_back(
            {regA_.Campo("COD60A").Inteiro(), regA_.Campo("ALIQUOTA").Texto(), Centavos(regA_.Campo("VALOR"))});
    regA_.Fecha();
    aberta_ = true;
    codigo_ = codigo;
    armazenada_ = true;
    return true;
}

void TReducaoZDados::Fecha() {
    aberta_ = false;
    armazenada_ = false;
    codigo_.reset();
    empresa_.reset();
    lidos_ = {};
    aliquotas_.clear();
}

std::optional<RecusaReducaoZ> TReducaoZDados::IncluiAliquota(std::string_view codigo, std::string_view valor) {
    const RecusaReducaoZ vazia{"Deve ser informado uma alíquota e o Valor.", CampoReducaoZ::Aliquota};
    const std::string aliquota = CodigoAliquota(codigo);
    if (aliquota.empty()) return vazia;
    const auto& limite = LimiteReducaoZ(CampoReducaoZ::ValorAliquota);
    std::int64_t centavos = 0;
    switch (LeValorBrasileiro(valor, centavos)) {
        case LeituraNumero::Ok: break;
        case LeituraNumero::Invalido:
            return RecusaReducaoZ{"\"" + std::string(AparaBrancos(valor)) + "\" não é um valor válido para o " +
                                      limite.nome + ". Informe-o como 1.234,56.",
                                  CampoReducaoZ::ValorAliquota};
        case LeituraNumero::CasasDemais:
            return RecusaReducaoZ{std::string("O ") + limite.nome + " aceita no máximo duas casas decimais: \"" +
                                      std::string(AparaBrancos(valor)) + "\".",
                                  CampoReducaoZ::ValorAliquota};
        case LeituraNumero::Grande: centavos = limite.maximo + 1; break;
    }
    if (centavos == 0) return vazia;
    if (centavos > limite.maximo || centavos < -limite.maximo)
        return RecusaReducaoZ{
            std::string("O ") + limite.nome + " de uma alíquota aceita no máximo " + TextoLimite(limite) + ".",
            CampoReducaoZ::ValorAliquota};
    if (!Cabe1252(aliquota))
        return RecusaReducaoZ{"A alíquota \"" + aliquota +
                                  "\" tem caracteres que o arquivo Sintegra não aceita. Informe-a como "
                                  "1700, CANC, DESC, F, I, N ou ISS.",
                              CampoReducaoZ::Aliquota};
    aliquotas_.push_back({NovoCodigo("COD60A_GEN"), aliquota, centavos});
    return std::nullopt;
}

void TReducaoZDados::RemoveAliquota(std::size_t indice) {
    if (indice < aliquotas_.size()) aliquotas_.erase(aliquotas_.begin() + static_cast<std::ptrdiff_t>(indice));
}

std::int64_t TReducaoZDados::VendaLiquida() const {
    std::int64_t liquida = 0;
    for (const auto& a : aliquotas_) {
        const auto codigo = AparaBrancos(a.aliquota);
        liquida += codigo == "CANC" || codigo == "DESC" ? -a.centavos : a.centavos;
    }
    return liquida;
}

std::int64_t TReducaoZDados::SomaAliquotas() const {
    std::int64_t soma = 0;
    for (const auto& a : aliquotas_) soma += a.centavos;
    return soma;
}

std::optional<RecusaReducaoZ> TReducaoZDados::Verifica(const TextosReducaoZ& t) {
    using C = CampoReducaoZ;
    std::string semBarras = t.data;
    std::erase(semBarras, '/');
    if (AparaBrancos(semBarras).empty())
        return RecusaReducaoZ{"Deve ser informado a Data do Movimento.", C::DataReducao};
    if (AparaBrancos(t.serie).empty())
        return RecusaReducaoZ{"Deve ser informado o Número de série do equipamento.", C::Serie};
    if (AparaBrancos(t.numero).empty()) return RecusaReducaoZ{"Deve ser informado o Número do equipamento.", C::Numero};

    // Every number as typed, against its limit; none is negative.
    struct Numero {
        C campo;
        const std::string& texto;
        std::int64_t& destino;
    };
    const Numero numeros[] = {
        {C::Numero, t.numero, numero_},
        {C::PrimeiroCupom, t.primeiroCupom, primeiro_},
        {C::UltimoCupom, t.ultimoCupom, ultimo_},
        {C::ContadorReducao, t.contadorReducao, contadorReducao_},
        {C::ContadorReinicio, t.contadorReinicio, contadorReinicio_},
        {C::VendaBruta, t.vendaBruta, vendaBruta_},
        {C::GrandeTotal, t.grandeTotal, grandeTotal_},
    };
    for (const auto& n : numeros) {
        const auto& limite = LimiteReducaoZ(n.campo);
        const std::string texto(AparaBrancos(n.texto));
        const auto leitura = limite.valor ? LeValorBrasileiro(texto, n.destino) : LeInteiroBrasileiro(texto, n.destino);
        if (leitura == LeituraNumero::Invalido)
            return RecusaReducaoZ{"\"" + texto + "\" não é um " + (limite.valor ? "valor" : "número") +
                                      " válido para o campo " + limite.nome + "." +
                                      (limite.valor ? " Informe-o como 1.234,56." : ""),
                                  n.campo};
        if (leitura == LeituraNumero::CasasDemais)
            return RecusaReducaoZ{
                std::string("O campo ") + limite.nome + " aceita no máximo duas casas decimais: \"" + texto + "\".",
                n.campo};
        if (leitura == LeituraNumero::Ok && n.destino < 0)
            return RecusaReducaoZ{std::string("O campo ") + limite.nome + " não pode ser negativo.", n.campo};
        if (leitura == LeituraNumero::Grande || n.destino > limite.maximo)
            return RecusaReducaoZ{
                std::string("O campo ") + limite.nome + " aceita no máximo " + TextoLimite(limite) + ".", n.campo};
    }
    if (numero_ < 1)
        return RecusaReducaoZ{"O Número do ECF deve ser de 1 a " + TextoLimite(LimiteReducaoZ(C::Numero)) + ".",
                              C::Numero};
    if (primeiro_ > ultimo_)
        return RecusaReducaoZ{"O Número do PRIMEIRO cupom emitido é maior que o número do ÚLTIMO cupom.",
                              C::PrimeiroCupom};

    const std::string data(AparaBrancos(t.data));
    if (!LeTextoData(data, data_))
        return RecusaReducaoZ{"A Data do Movimento " + t.data + " não é uma data válida.", C::DataReducao};
    if (data_ < inicial_ || data_ > final_)
        return RecusaReducaoZ{"A Data do Movimento " + data +
                                  " está fora do período de trabalho: informe uma data de " + MesAno(inicial_) +
                                  ", ou confirme o período desta data.",
                              C::DataReducao};

    serie_ = Maiusculas(AparaBrancos(t.serie));
    if (!Cabe1252(serie_))
        return RecusaReducaoZ{"O Número de Série \"" + serie_ +
                                  "\" tem caracteres que o arquivo Sintegra não aceita. Informe-o como está "
                                  "impresso na redução Z.",
                              C::Serie};
    if (PrimeirosCaracteres(serie_, sintegra::larguras60::SerieEquipamento).size() < serie_.size())
        return RecusaReducaoZ{"O Número de Série aceita no máximo " +
                                  std::to_string(sintegra::larguras60::SerieEquipamento) + " caracteres.",
                              C::Serie};

    for (const auto& a : aliquotas_) {
        if (a.centavos < 0)
            return RecusaReducaoZ{"O valor " + TextoCentavos(a.centavos) + " da alíquota " + a.aliquota +
                                      " não pode ser negativo: o arquivo Sintegra não leva sinal. Remova a linha "
                                      "e informe o valor sem o sinal.",
                                  C::Aliquotas};
        if (!Cabe1252(a.aliquota))
            return RecusaReducaoZ{"A alíquota \"" + a.aliquota + "\" tem caracteres que o arquivo Sintegra não aceita.",
                                  C::Aliquotas};
    }

    repetida_.Fecha();
    repetida_.Parametro("SERIE", serie_);
    repetida_.Parametro("EMISSAO", data_);
    repetida_.Parametro("CODIGO", armazenada_ ? *codigo_ : std::int64_t{0});
    repetida_.Abre();
    const bool repetida = repetida_.Campo("QTDE").Inteiro() > 0;
    repetida_.Fecha();
    if (repetida) return RecusaReducaoZ{TextoRepetida, C::DataReducao, "PRAXO Sintegra"};
    return std::nullopt;
}

std::optional<std::string> TReducaoZDados::PerguntaVendaBruta() const {
    const std::int64_t soma = SomaAliquotas();
    if (soma == vendaBruta_) return std::nullopt;
    return "A Venda Bruta (" + TextoCentavos(vendaBruta_) + ") é diferente da soma das alíquotas (" +
           TextoCentavos(soma) +
           "), e o validador do Sintegra recusa o arquivo com esta redução.\r\r"
           "Gravar assim mesmo?";
}

namespace {

// Statements of the storing transaction.
class Instrucoes {
public:
    Instrucoes(fb::Conexao& conexao, fb::Transacao& transacao) : conexao_(conexao), transacao_(transacao) {}
    std::uint64_t Executa(const std::string& sql, const std::vector<Valor>& valores) {
        fb::Comando c(conexao_, transacao_, sql);
        for (std::size_t i = 0; i < valores.size(); ++i) c.DefineParametro(i, valores[i]);
        c.Executa(transacao_);
        return c.LinhasAfetadas();
    }
    std::int64_t Numero(const std::string& sql, const std::vector<Valor>& valores) {
        fb::Comando c(conexao_, transacao_, sql);
        for (std::size_t i = 0; i < valores.size(); ++i) c.DefineParametro(i, valores[i]);
        std::int64_t n = 0;
        c.Abre(transacao_, [&](const unsigned char* linha) { n = fb::LeInteiro(c.Colunas()[0], linha).value_or(0); });
        return n;
    }

private:
    fb::Conexao& conexao_;
    fb::Transacao& transacao_;
};

double Reais(std::int64_t centavos) { return static_cast<double>(centavos) / 100.0; }

}  // namespace

void TReducaoZDados::Armazena() {
    if (!aberta_) throw std::logic_error("nenhuma redução Z aberta");
    std::lock_guard trava(conexao_.Trava());
    try {
        fb::Conexao& conexao = conexao_.Conexao();
        fb::Transacao transacao(conexao);
        Instrucoes sql(conexao, transacao);
        if (armazenada_ && sql.Numero("SELECT COUNT(*) FROM SINTREG60M WHERE COD60M = ?", {*codigo_}) == 0)
            throw ErroReducaoZ(TextoInexistente, CampoReducaoZ::Nenhum, true);
        if (sql.Numero("SELECT COUNT(*) FROM SINTREG60M WHERE UPPER(TRIM(SERIEECF)) = ? AND DATAEMISSAO = ? "
                       "AND COD60M <> ?",
                       {serie_, data_, armazenada_ ? *codigo_ : std::int64_t{0}}) > 0)
            throw ErroReducaoZ(TextoRepetida, CampoReducaoZ::DataReducao, false, "PRAXO Sintegra");
        if (AposTeste) AposTeste();

        // A key the generator hands out that is already stored (the generator
        // was set back) is skipped: the generator moves past the stored keys.
        auto chaveLivre = [&](const std::string& tabela, const std::string& coluna, const std::string& gerador,
                              std::int64_t chave) {
            if (sql.Numero("SELECT COUNT(*) FROM " + tabela + " WHERE " + coluna + " = ?", {chave}) == 0) return chave;
            const std::int64_t maior = sql.Numero("SELECT MAX(" + coluna + ") FROM " + tabela, {});
            const std::int64_t atual = NovoCodigo(gerador, 0);
            return NovoCodigo(gerador, maior >= atual ? maior - atual + 1 : 1);
        };

        const std::vector<Valor> valores = {data_,
                                            serie_,
                                            numero_,
                                            primeiro_,
                                            ultimo_,
                                            contadorReducao_,
                                            contadorReinicio_,
                                            Reais(vendaBruta_),
                                            Reais(grandeTotal_)};
        if (!armazenada_) {
            if (!codigo_) codigo_ = NovoCodigo("COD60M_GEN");
            codigo_ = chaveLivre("SINTREG60M", "COD60M", "COD60M_GEN", *codigo_);
            std::vector<Valor> linha;
            linha.reserve(valores.size() + 2);
            linha.emplace_back(std::in_place_type<std::int64_t>, *codigo_);
            linha.insert(linha.end(), valores.begin(), valores.end());
            if (empresa_) linha.emplace_back(std::in_place_type<std::int64_t>, *empresa_);
            else linha.emplace_back();
            sql.Executa(
                "INSERT INTO SINTREG60M (COD60M, DATAEMISSAO, SERIEECF, NUMEROECF, COOINICIAL, COOFINAL, "
                "CONTREDUCAOZ, CONTREINICIO, VENDABRUTA, GRANDETOTAL, CODEMPRESA) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                linha);
        } else {
            auto linha = valores;
            linha.emplace_back(std::in_place_type<std::int64_t>, *codigo_);
            if (sql.Executa("UPDATE SINTREG60M SET DATAEMISSAO = ?, SERIEECF = ?, NUMEROECF = ?, COOINICIAL = ?, "
                            "COOFINAL = ?, CONTREDUCAOZ = ?, CONTREINICIO = ?, VENDABRUTA = ?, GRANDETOTAL = ? "
                            "WHERE COD60M = ?",
                            linha) != 1)
                throw ErroReducaoZ(TextoInexistente, CampoReducaoZ::Nenhum, true);
            sql.Executa("DELETE FROM SINTREG60A WHERE COD60M = ?", {*codigo_});
        }
        for (auto& a : aliquotas_) {
            a.codigo = chaveLivre("SINTREG60A", "COD60A", "COD60A_GEN", a.codigo);
            sql.Executa("INSERT INTO SINTREG60A (COD60M, COD60A, ALIQUOTA, VALOR) VALUES (?, ?, ?, ?)",
                        {*codigo_, a.codigo, a.aliquota, Reais(a.centavos)});
        }
        transacao.Confirma();
        armazenada_ = true;
    } catch (const ErroReducaoZ&) {
        throw;
    } catch (const std::exception& e) {
        Traduz(e);
    }
}

void TReducaoZDados::Exclui(std::int64_t codigo) {
    std::lock_guard trava(conexao_.Trava());
    try {
        fb::Conexao& conexao = conexao_.Conexao();
        fb::Transacao transacao(conexao);
        Instrucoes sql(conexao, transacao);
        // The rate rows go with their reduction: none is left without it.
        sql.Executa("DELETE FROM SINTREG60A WHERE COD60M = ?", {codigo});
        if (sql.Executa("DELETE FROM SINTREG60M WHERE COD60M = ?", {codigo}) != 1)
            throw ErroReducaoZ("Esta redução Z já foi excluída por outro usuário. A lista foi atualizada.",
                               CampoReducaoZ::Nenhum, true);
        transacao.Confirma();
    } catch (const ErroReducaoZ&) {
        throw;
    } catch (const std::exception& e) {
        Traduz(e);
    }
}

void TReducaoZDados::Traduz(const std::exception& erro) {
    if (ConexaoPerdida(erro)) {
        try {
            conexao_.Desconecta();
        } catch (const std::exception&) {
        }
        throw ErroReducaoZ(MensagemConexaoPerdida, CampoReducaoZ::Nenhum);
    }
    if (const auto* e = dynamic_cast<const fb::ErroBanco*>(&erro)) {
        const std::string_view texto = e->what();
        const auto causa = e->QualCausa();
        if (causa == fb::Causa::ChaveRepetida) {
            if (texto.find("SINTREG60M_MAQUINA_DIA") != std::string_view::npos)
                throw ErroReducaoZ(TextoRepetida, CampoReducaoZ::DataReducao, false, "PRAXO Sintegra");
            throw ErroReducaoZ(
                "Outra gravação usou ao mesmo tempo a chave desta redução Z. Nada foi gravado: "
                "grave de novo.",
                CampoReducaoZ::Nenhum);
        }
        if (causa == fb::Causa::Conflito)
            throw ErroReducaoZ(
                "Outro usuário alterou esta redução Z ao mesmo tempo. Nada foi gravado: cancele, "
                "confira a redução na lista e informe-a de novo.",
                CampoReducaoZ::Nenhum, true);
        if (causa == fb::Causa::Conversao)
            throw ErroReducaoZ(
                "Um dos valores não cabe na sua coluna do banco de dados. Nada foi gravado: "
                "confira os números e os valores.",
                CampoReducaoZ::Nenhum);
        if (causa == fb::Causa::TextoIntraduzivel)
            throw ErroReducaoZ(
                "Um dos textos tem caracteres que o banco de dados não guarda. Nada foi gravado: "
                "confira o Número de Série e as alíquotas.",
                CampoReducaoZ::Nenhum);
    }
    throw;
}
