#include "ConjuntoEditavel.h"

#include "Datas.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

const Valor Nenhum{};

// One statement of a store: its text and its values in order.
struct Instrucao {
    std::string sql;
    std::vector<Valor> valores;
};

// "A = ? AND B IS NULL ...": the row as it was read.
void AcrescentaCondicao(Instrucao& i, const std::vector<std::string>& nomes, const std::vector<Valor>& lidos) {
    i.sql += " WHERE ";
    for (std::size_t k = 0; k < nomes.size(); ++k) {
        if (k) i.sql += " AND ";
        if (std::holds_alternative<std::monostate>(lidos[k])) {
            i.sql += nomes[k] + " IS NULL";
        } else {
            i.sql += nomes[k] + " = ?";
            i.valores.push_back(lidos[k]);
        }
    }
}

}  // namespace

TCampoEditavel::TCampoEditavel(TConjuntoEditavel* conjunto, int indice) : TCampo(conjunto, indice) {}

void TCampoEditavel::Define(const Valor& valor) const {
    auto* conjunto = const_cast<TConjuntoEditavel*>(static_cast<const TConjuntoEditavel*>(conjunto_));
    conjunto->DefineValor(Nome(), valor);
}

TConjuntoEditavel::TConjuntoEditavel(std::string nomeConsulta, std::string nome, std::vector<std::string> linhasSql,
                                     std::vector<DefinicaoCampo> campos, std::string tabela)
    : TConjunto(std::move(nomeConsulta), std::move(nome), std::move(linhasSql), std::move(campos)),
      tabela_(std::move(tabela)) {
    if (tabela_.empty()) throw std::logic_error(nome_ + ": an editable row set needs its table");
}

TConjuntoEditavel::~TConjuntoEditavel() = default;

TCampoEditavel TConjuntoEditavel::Campo(std::string_view nome) {
    return TCampoEditavel(this, TConjunto::Campo(nome).Indice());
}

int TConjuntoEditavel::QuantidadeRegistros() const { return Ativo() ? static_cast<int>(linhas_.size()) : 0; }

// ---------------------------------------------------------------- reading

void TConjuntoEditavel::ComecaLeitura() { DescartaLinhas(); }

void TConjuntoEditavel::LeLinha(const LinhaResultado& r) {
    std::vector<Valor> valores(campos_.size());
    std::string espaco;
    for (std::size_t k = 0; k < campos_.size(); ++k) {
        const int c = static_cast<int>(k);
        if (r.Nulo(c)) continue;
        switch (campos_[k].tipo) {
            case TipoCampo::Texto: valores[k] = std::string(r.Texto(c, espaco)); break;
            case TipoCampo::Inteiro:
            case TipoCampo::Pequeno: valores[k] = r.Inteiro(c); break;
            case TipoCampo::DataCampo: valores[k] = r.DataValor(c); break;
            case TipoCampo::Decimal: {
                // An integer divided by an exact power of ten is the double
                // nearest to the decimal value.
                std::int64_t escalado;
                if (r.Escalado(c, escalado))
                    valores[k] = static_cast<double>(escalado) /
                                 static_cast<double>(Potencia10[std::clamp(campos_[k].casas, 0, 10)]);
                else valores[k] = r.Real(c);
                break;
            }
        }
    }
    linhas_.push_back({valores, std::move(valores)});
}

void TConjuntoEditavel::DescartaLinhas() {
    linhas_.clear();
    removidas_.clear();
    antesDaEdicao_.clear();
    estado_ = EstadoConjunto::Navegando;
}

const Valor& TConjuntoEditavel::ValorAtual(int coluna) const {
    VerificaAberto();
    if (linhas_.empty()) return Nenhum;  // an empty row set reads as NULLs
    return linhas_[static_cast<std::size_t>(cursor_)].valores[static_cast<std::size_t>(coluna)];
}

bool TConjuntoEditavel::NuloAtual(int coluna) const {
    return std::holds_alternative<std::monostate>(ValorAtual(coluna));
}

std::string_view TConjuntoEditavel::VistaAtual(int coluna) const {
    if (auto t = std::get_if<std::string>(&ValorAtual(coluna))) return *t;
    return {};
}

std::string TConjuntoEditavel::TextoAtual(int coluna) const {
    const Valor& v = ValorAtual(coluna);
    if (std::holds_alternative<std::monostate>(v)) return {};
    if (auto t = std::get_if<std::string>(&v)) return *t;
    if (auto i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto d = std::get_if<double>(&v)) return conversao::TextoDeReal(*d);
    return TextoData(std::get<Data>(v));
}

std::int64_t TConjuntoEditavel::InteiroAtual(int coluna) const {
    const Valor& v = ValorAtual(coluna);
    if (std::holds_alternative<std::monostate>(v)) return 0;
    if (auto i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto d = std::get_if<double>(&v)) return std::llround(*d);
    if (auto d = std::get_if<Data>(&v)) return DiasDesde1970(*d);
    return conversao::InteiroDeTexto(std::get<std::string>(v));
}

double TConjuntoEditavel::RealAtual(int coluna) const {
    const Valor& v = ValorAtual(coluna);
    if (std::holds_alternative<std::monostate>(v)) return 0;
    if (auto d = std::get_if<double>(&v)) return *d;
    if (auto t = std::get_if<std::string>(&v)) return conversao::RealDeTexto(*t);
    return static_cast<double>(InteiroAtual(coluna));
}

Data TConjuntoEditavel::DataAtual(int coluna) const {
    const Valor& v = ValorAtual(coluna);
    if (std::holds_alternative<std::monostate>(v)) return Data{};
    if (auto d = std::get_if<Data>(&v)) return *d;
    return conversao::DataDeTexto(TextoAtual(coluna));
}

bool TConjuntoEditavel::IgualEm(int registro, int coluna, const Valor& valor) const {
    const Valor& v = linhas_[static_cast<std::size_t>(registro)].valores[static_cast<std::size_t>(coluna)];
    if (std::holds_alternative<std::monostate>(valor)) return std::holds_alternative<std::monostate>(v);
    if (std::holds_alternative<std::monostate>(v)) return false;
    try {
        return v == conversao::ValorNaColuna(campos_[static_cast<std::size_t>(coluna)], valor);
    } catch (const std::exception&) {
        return false;  // a value the column cannot hold equals none of its values
    }
}

// ---------------------------------------------------------------- editing

void TConjuntoEditavel::Insere() {
    VerificaAberto();
    if (estado_ != EstadoConjunto::Navegando) Posta();
    linhas_.push_back({std::vector<Valor>(campos_.size()), std::nullopt});
    cursor_ = static_cast<int>(linhas_.size()) - 1;
    fim_ = false;
    estado_ = EstadoConjunto::Inserindo;
    if (AoNovoRegistro) AoNovoRegistro(*this);
}

void TConjuntoEditavel::Edita() {
    VerificaAberto();
    if (estado_ != EstadoConjunto::Navegando) return;
    if (linhas_.empty()) {  // nothing to edit: a new row, as the user would get
        Insere();
        return;
    }
    antesDaEdicao_ = linhas_[static_cast<std::size_t>(cursor_)].valores;
    estado_ = EstadoConjunto::Editando;
}

void TConjuntoEditavel::DefineValor(std::string_view campo, const Valor& valor) {
    VerificaAberto();
    if (estado_ == EstadoConjunto::Navegando)
        throw std::runtime_error(nome_ + ": o conjunto não está em edição nem em inclusão");
    const int coluna = TConjunto::Campo(campo).Indice();
    linhas_[static_cast<std::size_t>(cursor_)].valores[static_cast<std::size_t>(coluna)] =
        conversao::ValorNaColuna(campos_[static_cast<std::size_t>(coluna)], valor);
}

void TConjuntoEditavel::Posta() {
    if (!Ativo() || estado_ == EstadoConjunto::Navegando) return;
    if (AntesDePostar) AntesDePostar(*this);  // may refuse the row by raising
    estado_ = EstadoConjunto::Navegando;
    antesDaEdicao_.clear();
}

void TConjuntoEditavel::CancelaEdicao() {
    if (!Ativo()) return;
    if (estado_ == EstadoConjunto::Inserindo) {
        linhas_.erase(linhas_.begin() + cursor_);
        cursor_ = std::max(0, std::min(cursor_, static_cast<int>(linhas_.size()) - 1));
        fim_ = linhas_.empty();
    } else if (estado_ == EstadoConjunto::Editando) {
        linhas_[static_cast<std::size_t>(cursor_)].valores = antesDaEdicao_;
    }
    estado_ = EstadoConjunto::Navegando;
    antesDaEdicao_.clear();
}

void TConjuntoEditavel::Exclui() {
    VerificaAberto();
    if (estado_ == EstadoConjunto::Inserindo) {
        CancelaEdicao();
        return;
    }
    CancelaEdicao();
    if (linhas_.empty()) throw std::runtime_error(nome_ + ": não há registro a excluir (o conjunto está vazio)");
    const auto i = static_cast<std::size_t>(cursor_);
    if (linhas_[i].lidos) removidas_.push_back(*linhas_[i].lidos);
    linhas_.erase(linhas_.begin() + cursor_);
    cursor_ = std::max(0, std::min(cursor_, static_cast<int>(linhas_.size()) - 1));
    fim_ = linhas_.empty();
}

bool TConjuntoEditavel::AlteracoesPendentes() const {
    if (estado_ != EstadoConjunto::Navegando || !removidas_.empty()) return true;
    for (const auto& l : linhas_)
        if (!l.lidos || *l.lidos != l.valores) return true;
    return false;
}

void TConjuntoEditavel::AplicaAlteracoes(TConexaoSQL& conexao, fb::Transacao& transacao) {
    VerificaAberto();
    Posta();
    std::vector<std::string> nomes;
    for (const auto& c : campos_) nomes.push_back(c.nome);

    // Removed rows first, then changed rows, then new rows.
    std::vector<std::pair<Instrucao, bool>> instrucoes;  // bool: must find its row
    for (const auto& lidos : removidas_) {
        Instrucao i{"DELETE FROM " + tabela_, {}};
        AcrescentaCondicao(i, nomes, lidos);
        instrucoes.emplace_back(std::move(i), true);
    }
    for (const auto& l : linhas_) {
        if (!l.lidos || *l.lidos == l.valores) continue;
        Instrucao i{"UPDATE " + tabela_ + " SET ", {}};
        bool primeira = true;
        for (std::size_t k = 0; k < nomes.size(); ++k) {
            if (l.valores[k] == (*l.lidos)[k]) continue;
            i.sql += (primeira ? "" : ", ") + nomes[k] + " = ?";
            i.valores.push_back(l.valores[k]);
            primeira = false;
        }
        AcrescentaCondicao(i, nomes, *l.lidos);
        instrucoes.emplace_back(std::move(i), true);
    }
    for (const auto& l : linhas_) {
        if (l.lidos) continue;
        Instrucao i{"INSERT INTO " + tabela_ + " (", l.valores};
        std::string marcas;
        for (std::size_t k = 0; k < nomes.size(); ++k) {
            i.sql += (k ? ", " : "") + nomes[k];
            marcas += k ? ", ?" : "?";
        }
        i.sql += ") VALUES (" + marcas + ")";
        instrucoes.emplace_back(std::move(i), false);
    }

    std::lock_guard trava(conexao.Trava());
    fb::Conexao& c = conexao.Conexao();
    for (const auto& [instrucao, achaLinha] : instrucoes) {
        fb::Comando comando(c, transacao, instrucao.sql);
        for (std::size_t k = 0; k < instrucao.valores.size(); ++k) comando.DefineParametro(k, instrucao.valores[k]);
        comando.Executa(transacao);
        if (achaLinha && comando.LinhasAfetadas() != 1)
            throw ErroArmazenamento("O registro de " + tabela_ +
                                    " não foi encontrado como foi lido: outro usuário o alterou ou excluiu. "
                                    "Cancele e consulte de novo.");
    }
}

void TConjuntoEditavel::FundeAlteracoes() {
    if (!Ativo()) return;
    Posta();
    removidas_.clear();
    for (auto& l : linhas_) l.lidos = l.valores;
}

bool TConjuntoEditavel::RegistroArmazenado() const {
    if (!Ativo() || linhas_.empty()) return false;
    return linhas_[static_cast<std::size_t>(cursor_)].lidos.has_value();
}

Valor TConjuntoEditavel::ValorLido(std::string_view campo) const {
    if (!RegistroArmazenado()) return Valor{};
    return (*linhas_[static_cast<std::size_t>(cursor_)].lidos)[static_cast<std::size_t>(Campo(campo).Indice())];
}
