#include "ConjuntoDados.h"

#include "ArquivoIni.h"
#include "Datas.h"
#include "ParametrosSql.h"
#include "Texto.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

int Caracteres(std::string_view s) {
    int n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string TextoDeReal(double v) {
    char t[64];
    std::snprintf(t, sizeof t, "%.15g", v);
    return t;
}

bool LeInteiroDeTexto(std::string_view t, std::int64_t& v) {
    t = AparaEspacos(t);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

bool LeRealDeTexto(std::string_view t, double& v) {
    t = AparaEspacos(t);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
}

}  // namespace

// Conversions of a column's text, shared by both row sets.
namespace conversao {

std::int64_t InteiroDeTexto(std::string_view t) {
    std::int64_t v;
    if (!LeInteiroDeTexto(t, v)) throw ErroConversao("'" + std::string(t) + "' is not a valid integer value");
    return v;
}

double RealDeTexto(std::string_view t) {
    double v;
    if (!LeRealDeTexto(t, v)) throw ErroConversao("'" + std::string(t) + "' is not a valid floating point value");
    return v;
}

Data DataDeTexto(const std::string& t) {
    if (Data r; LeTextoData(t, r)) return r;
    throw ErroConversao("'" + t + "' is not a valid date");
}

std::string TextoDeReal(double v) { return ::TextoDeReal(v); }

std::string TextoNoTamanho(const DefinicaoCampo& def, std::string_view t) {
    std::string r(PrimeirosCaracteres(t, def.tamanho));
    if (def.fixo) r.append(static_cast<std::size_t>(std::max(0, def.tamanho - Caracteres(r))), ' ');
    return r;
}

// A value given by a caller in the form the column holds: text cut (and
// padded when fixed), whole numbers, dates, decimals to their places.
Valor ValorNaColuna(const DefinicaoCampo& def, const Valor& valor) {
    if (std::holds_alternative<std::monostate>(valor)) return Valor{};
    switch (def.tipo) {
        case TipoCampo::Texto: {
            std::string t;
            if (auto s = std::get_if<std::string>(&valor)) t = *s;
            else if (auto i = std::get_if<std::int64_t>(&valor)) t = std::to_string(*i);
            else if (auto d = std::get_if<double>(&valor)) t = TextoDeReal(*d);
            else t = TextoData(std::get<Data>(valor));
            return TextoNoTamanho(def, t);
        }
        case TipoCampo::Inteiro:
        case TipoCampo::Pequeno: {
            if (auto i = std::get_if<std::int64_t>(&valor)) return *i;
            if (auto d = std::get_if<double>(&valor)) return std::int64_t{std::llround(*d)};
            if (auto s = std::get_if<std::string>(&valor)) return InteiroDeTexto(*s);
            throw ErroConversao(def.nome + ": uma data não é um número inteiro");
        }
        case TipoCampo::DataCampo: {
            if (auto d = std::get_if<Data>(&valor)) return *d;
            if (auto s = std::get_if<std::string>(&valor)) return DataDeTexto(*s);
            throw ErroConversao(def.nome + ": um número não é uma data");
        }
        case TipoCampo::Decimal: {
            double v;
            if (auto i = std::get_if<std::int64_t>(&valor)) v = static_cast<double>(*i);
            else if (auto d = std::get_if<double>(&valor)) v = *d;
            else if (auto s = std::get_if<std::string>(&valor)) v = RealDeTexto(*s);
            else throw ErroConversao(def.nome + ": uma data não é um número");
            // Held as the database holds it: to its declared places.
            const double escala = static_cast<double>(Potencia10[std::clamp(def.casas, 0, 10)]);
            return std::round(v * escala) / escala;
        }
    }
    return Valor{};
}

}  // namespace conversao

std::string_view PrimeirosCaracteres(std::string_view s, int n) {
    int caracteres = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
        if (caracteres == n) return s.substr(0, i);
        ++caracteres;
    }
    return s;
}

DefinicaoCampo Texto(std::string nome, int tamanho) { return {std::move(nome), TipoCampo::Texto, tamanho, false, 0}; }
DefinicaoCampo TextoFixo(std::string nome, int tamanho) {
    return {std::move(nome), TipoCampo::Texto, tamanho, true, 0};
}
DefinicaoCampo Inteiro(std::string nome) { return {std::move(nome), TipoCampo::Inteiro, 0, false, 0}; }
DefinicaoCampo Pequeno(std::string nome) { return {std::move(nome), TipoCampo::Pequeno, 0, false, 0}; }
DefinicaoCampo DataCampo(std::string nome) { return {std::move(nome), TipoCampo::DataCampo, 0, false, 0}; }
DefinicaoCampo Decimal(std::string nome, int casas) { return {std::move(nome), TipoCampo::Decimal, 15, false, casas}; }

// ---------------------------------------------------------------- LinhaResultado

bool LinhaResultado::Nulo(int coluna) const { return fb::EhNulo(Origem(coluna), dados_); }

std::string_view LinhaResultado::Texto(int coluna, std::string& espaco) const {
    const auto& r = Origem(coluna);
    const auto& def = campos_[static_cast<std::size_t>(coluna)];
    std::string_view t;
    if (fb::EhTexto(r)) {
        t = fb::VistaTexto(r, dados_).value_or(std::string_view{});
    } else {
        espaco = fb::LeTexto(r, dados_).value_or(std::string{});
        t = espaco;
    }
    if (!def.fixo) return PrimeirosCaracteres(t, def.tamanho);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    t = PrimeirosCaracteres(t, def.tamanho);
    const int faltam = def.tamanho - Caracteres(t);
    if (faltam <= 0) return t;
    if (t.data() != espaco.data()) espaco.assign(t);
    else espaco.resize(t.size());
    espaco.append(static_cast<std::size_t>(faltam), ' ');
    return espaco;
}

// The sets ask for a value only after Nulo said the column has one.
std::int64_t LinhaResultado::Inteiro(int coluna) const { return fb::LeInteiro(Origem(coluna), dados_).value_or(0); }

Data LinhaResultado::DataValor(int coluna) const { return fb::LeData(Origem(coluna), dados_).value_or(Data{}); }

bool LinhaResultado::Escalado(int coluna, std::int64_t& valor) const {
    const auto escalado =
        fb::LeInteiroEscalado(Origem(coluna), dados_, campos_[static_cast<std::size_t>(coluna)].casas);
    if (!escalado) return false;
    valor = *escalado;
    return true;
}

double LinhaResultado::Real(int coluna) const { return fb::LeReal(Origem(coluna), dados_).value_or(0.0); }

// ---------------------------------------------------------------- TCampo

const std::string& TCampo::Nome() const { return conjunto_->campos_[static_cast<std::size_t>(indice_)].nome; }
bool TCampo::Nulo() const { return conjunto_->NuloAtual(indice_); }
std::string TCampo::Texto() const { return conjunto_->TextoAtual(indice_); }
std::string_view TCampo::TextoVista() const { return conjunto_->VistaAtual(indice_); }
std::int64_t TCampo::Inteiro() const { return conjunto_->InteiroAtual(indice_); }
double TCampo::Real() const { return conjunto_->RealAtual(indice_); }
Data TCampo::DataValor() const { return conjunto_->DataAtual(indice_); }

// ---------------------------------------------------------------- TConjunto

TConjunto::TConjunto(std::string nomeConsulta, std::string nome, std::vector<std::string> linhasSql,
                     std::vector<DefinicaoCampo> campos)
    : nome_(std::move(nome)), campos_(std::move(campos)), nomeConsulta_(std::move(nomeConsulta)) {
    std::string sql;
    for (std::size_t i = 0; i < linhasSql.size(); ++i) {
        if (i) sql += "\r\n";
        sql += linhasSql[i];
    }
    sql_ = TrocaParametros(sql, nomesParametros_);
    camposLidos_ = campos_.size();
}

TConjunto::~TConjunto() = default;

void TConjunto::AcrescentaCampoProprio(DefinicaoCampo campo) {
    if (ativo_) throw std::logic_error(nome_ + ": calculated column added to an open row set");
    campos_.push_back(std::move(campo));
}

void TConjunto::Parametro(std::string_view nome, Valor valor) {
    const std::string chave = MaiusculasAscii(nome);
    if (std::find(nomesParametros_.begin(), nomesParametros_.end(), chave) == nomesParametros_.end())
        throw std::runtime_error(nomeConsulta_ + ": Parameter '" + std::string(nome) + "' not found");
    parametros_[chave] = std::move(valor);
}

void TConjunto::Abre() {
    if (ativo_) return;
    const auto inicio = std::chrono::steady_clock::now();
    if (!conexao_) throw std::logic_error(nome_ + ": no connection");
    std::lock_guard trava(conexao_->Trava());
    fb::Conexao& conexao = conexao_->Conexao();
    fb::Transacao& transacao = conexao_->TransacaoLeitura();
    // A read that fails leaves no doubt about the transaction behind.
    struct Descarta {
        TConexaoSQL* conexao;
        bool ok = false;
        ~Descarta() {
            if (!ok) conexao->DescartaTransacaoLeitura();
        }
    } descarta{conexao_};
    if (!comando_ || comando_->Geracao() != conexao.Geracao()) {
        origens_.clear();
        comando_ = std::make_unique<fb::Comando>(conexao, transacao, sql_);
    }

    for (std::size_t i = 0; i < nomesParametros_.size(); ++i) {
        const auto p = parametros_.find(nomesParametros_[i]);
        comando_->DefineParametro(i, p == parametros_.end() ? Valor{} : p->second);
    }

    // Where each declared column lies in the result: found once per prepared
    // statement, not at every opening of a query reopened per document.
    const auto& resultado = comando_->Colunas();
    if (origens_.size() != camposLidos_) {
        std::vector<int> origens(camposLidos_, -1);
        for (std::size_t k = 0; k < camposLidos_; ++k) {
            for (std::size_t i = 0; i < resultado.size(); ++i)
                if (IguaisSemCaixa(resultado[i].nome, campos_[k].nome)) {
                    origens[k] = static_cast<int>(i);
                    break;
                }
            if (origens[k] < 0) throw std::runtime_error("Field '" + campos_[k].nome + "' not found");
        }
        origens_ = std::move(origens);
    }

    ComecaLeitura();
    try {
        comando_->Abre(transacao, [&](const unsigned char* dados) {
            LeLinha(LinhaResultado(resultado, origens_, campos_, dados, comando_->TamanhoLinha()));
        });
        TerminaLeitura();
    } catch (...) {
        DescartaLinhas();
        throw;
    }
    descarta.ok = true;
    tempoAberturas_ += std::chrono::steady_clock::now() - inicio;
    ++quantidadeAberturas_;
    ativo_ = true;
    Primeiro();
}

void TConjunto::Fecha() {
    ativo_ = false;
    DescartaLinhas();
    cursor_ = 0;
    fim_ = true;
}

void TConjunto::VerificaAberto() const {
    if (!ativo_) throw std::runtime_error(nome_ + ": Cannot perform this operation on a closed dataset");
}

void TConjunto::Primeiro() {
    VerificaAberto();
    cursor_ = 0;
    fim_ = QuantidadeRegistros() == 0;
}

void TConjunto::Proximo() {
    VerificaAberto();
    if (cursor_ + 1 < QuantidadeRegistros()) ++cursor_;
    else fim_ = true;
}

void TConjunto::Ultimo() {
    VerificaAberto();
    cursor_ = std::max(0, QuantidadeRegistros() - 1);
    fim_ = true;
}

bool TConjunto::IrPara(int numeroRegistro) {
    VerificaAberto();
    if (numeroRegistro < 1 || numeroRegistro > QuantidadeRegistros()) return false;
    cursor_ = numeroRegistro - 1;
    fim_ = false;
    return true;
}

int TConjunto::IndiceCampo(std::string_view nome) const {
    // Stages look columns up by name row after row: the length sorts out most.
    for (std::size_t i = 0; i < campos_.size(); ++i)
        if (campos_[i].nome.size() == nome.size() && IguaisSemCaixa(campos_[i].nome, nome)) return static_cast<int>(i);
    return -1;
}

int TConjunto::IndiceCampoGuardado(std::string_view nome) const {
    const int i = IndiceCampo(nome);
    if (i < 0) throw std::runtime_error(nome_ + ": Field '" + std::string(nome) + "' not found");
    if (!ColunaGuardada(i)) throw std::logic_error(nome_ + ": Field '" + std::string(nome) + "' is not kept");
    return i;
}

TCampo TConjunto::Campo(std::string_view nome) const { return TCampo(this, IndiceCampoGuardado(nome)); }

bool TConjunto::Localiza(std::string_view campo, const Valor& valor) {
    VerificaAberto();
    const int coluna = Campo(campo).Indice();
    const int n = QuantidadeRegistros();
    for (int i = 0; i < n; ++i) {
        if (IgualEm(i, coluna, valor)) {
            cursor_ = i;
            fim_ = false;
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- TConjuntoDados

TConjuntoDados::TConjuntoDados(std::string nomeConsulta, std::string nome, std::vector<std::string> linhasSql,
                               std::vector<DefinicaoCampo> campos)
    : TConjunto(std::move(nomeConsulta), std::move(nome), std::move(linhasSql), std::move(campos)) {
    colunas_.reserve(campos_.size());
    for (const auto& c : campos_) colunas_.emplace_back(c);
}

TConjuntoDados::~TConjuntoDados() = default;

void TConjuntoDados::AcrescentaCalculado(DefinicaoCampo campo, Calculo calculo) {
    AcrescentaCampoProprio(campo);
    colunas_.emplace_back(std::move(campo));
    calculos_.push_back(std::move(calculo));
}

void TConjuntoDados::DefineIndice(std::string campo) {
    campoIndice_ = std::move(campo);
    if (Ativo()) AplicaFiltroEIndice();
}

void TConjuntoDados::GuardaSoColunas(const std::vector<std::string_view>& nomes) {
    if (Ativo()) throw std::logic_error(nome_ + ": the kept columns change while the row set is open");
    guardadas_.clear();
    if (nomes.empty()) return;
    std::vector<bool> guardadas(campos_.size(), false);
    for (const auto nome : nomes) {
        const int i = IndiceCampo(nome);
        if (i < 0) throw std::runtime_error(nome_ + ": Field '" + std::string(nome) + "' not found");
        guardadas[static_cast<std::size_t>(i)] = true;
    }
    // A calculated column reads the row as it is read: kept with its inputs.
    const std::size_t lidas = colunas_.size() - calculos_.size();
    for (std::size_t k = lidas; k < guardadas.size(); ++k) guardadas[k] = true;
    guardadas_ = std::move(guardadas);
}

// ---------------------------------------------------------------- reading on a second thread

namespace {

std::atomic<std::size_t> LimiarLeituraParalela{8192};

}  // namespace

// The rows of a long result, copied as the engine hands them over and taken
// apart into the columns on a thread of its own, in their order, so that the
// engine goes on fetching meanwhile. The rows travel in blocks; a few blocks
// at most wait, so that a slow side holds the other back instead of filling
// memory. The set's columns belong to the thread until Termina or Abandona
// has joined it.
class TConjuntoDados::LeituraParalela {
public:
    LeituraParalela(TConjuntoDados& conjunto, const LinhaResultado& modelo)
        : conjunto_(conjunto),
          modelo_(modelo),
          tamanhoLinha_(modelo.Tamanho()),
          passo_((tamanhoLinha_ + Alinhamento - 1) / Alinhamento * Alinhamento),
          linhasPorBloco_(std::max<std::size_t>(16, TamanhoBloco / passo_)) {
        atual_ = NovoBloco();
        thread_ = std::thread([this] { Trabalha(); });
    }
    ~LeituraParalela() { Abandona(); }
    LeituraParalela(const LeituraParalela&) = delete;
    LeituraParalela& operator=(const LeituraParalela&) = delete;

    // On the fetching thread: one more row.
    void Acrescenta(const unsigned char* dados) {
        std::memcpy(atual_.dados.get() + atual_.linhas * passo_, dados, tamanhoLinha_);
        if (++atual_.linhas == linhasPorBloco_) Entrega();
    }
    // Every row was fetched: waits until all are in the columns; the
    // thread's failure, if any, goes on from here.
    void Termina() {
        if (atual_.linhas > 0) Entrega();
        {
            std::lock_guard trava(mutex_);
            fim_ = true;
        }
        avisoTrabalho_.notify_one();
        Junta();
        if (erro_) std::rethrow_exception(erro_);
    }
    // The opening failed or was stopped: the thread stops at its next block.
    void Abandona() noexcept {
        {
            std::lock_guard trava(mutex_);
            fim_ = true;
            abandonada_ = true;
        }
        avisoTrabalho_.notify_one();
        Junta();
    }

private:
    static constexpr std::size_t TamanhoBloco = 256 * 1024;
    // Each copy starts where the engine's buffer starts, at a multiple of
    // this, so that its numbers lie as aligned as in the engine's buffer.
    static constexpr std::size_t Alinhamento = alignof(std::max_align_t);
    static constexpr std::size_t BlocosEsperando = 4;

    // Rows copied one after another, each at a multiple of passo_; the bytes
    // past a row's end are never read.
    struct Bloco {
        std::unique_ptr<unsigned char[]> dados;
        std::size_t linhas = 0;
    };
    Bloco NovoBloco() const { return {std::make_unique_for_overwrite<unsigned char[]>(linhasPorBloco_ * passo_), 0}; }

    void Entrega() {
        std::unique_lock trava(mutex_);
        avisoEspaco_.wait(trava, [&] { return cheios_.size() < BlocosEsperando || erro_; });
        if (erro_) {
            trava.unlock();
            Junta();
            std::rethrow_exception(erro_);
        }
        cheios_.push_back(std::move(atual_));
        const bool reusa = !livres_.empty();
        if (reusa) {
            atual_ = std::move(livres_.back());
            livres_.pop_back();
        }
        trava.unlock();
        avisoTrabalho_.notify_one();
        if (!reusa) atual_ = NovoBloco();
        atual_.linhas = 0;
    }

    void Trabalha() {
        for (;;) {
            Bloco bloco;
            {
                std::unique_lock trava(mutex_);
                avisoTrabalho_.wait(trava, [&] { return !cheios_.empty() || fim_; });
                if (abandonada_ || cheios_.empty()) return;
                bloco = std::move(cheios_.front());
                cheios_.pop_front();
            }
            try {
                for (std::size_t i = 0; i < bloco.linhas; ++i)
                    conjunto_.GuardaLinha(modelo_.ComDados(bloco.dados.get() + i * passo_));
            } catch (...) {
                std::lock_guard trava(mutex_);
                erro_ = std::current_exception();
                avisoEspaco_.notify_one();
                return;
            }
            {
                std::lock_guard trava(mutex_);
                livres_.push_back(std::move(bloco));
            }
            avisoEspaco_.notify_one();
        }
    }

    void Junta() noexcept {
        if (thread_.joinable()) thread_.join();
    }

    TConjuntoDados& conjunto_;
    const LinhaResultado modelo_;
    const std::size_t tamanhoLinha_;
    const std::size_t passo_;  // the row's size rounded up to Alinhamento
    const std::size_t linhasPorBloco_;
    Bloco atual_;  // the block being filled, on the fetching thread
    std::mutex mutex_;
    std::condition_variable avisoTrabalho_, avisoEspaco_;
    std::deque<Bloco> cheios_;  // guarded by mutex_
    std::vector<Bloco> livres_;
    bool fim_ = false, abandonada_ = false;
    std::exception_ptr erro_;
    std::thread thread_;
};

void TConjuntoDados::DefineLimiarLeituraParalela(std::size_t linhas) { LimiarLeituraParalela = linhas; }

void TConjuntoDados::ComecaLeitura() { DescartaLinhas(); }

void TConjuntoDados::LeLinha(const LinhaResultado& r) {
    if (paralela_) {
        paralela_->Acrescenta(r.Dados());
        return;
    }
    GuardaLinha(r);
    // A long result: the rows that follow are taken apart beside the fetch.
    const std::size_t limiar = LimiarLeituraParalela;
    if (limiar > 0 && quantidade_ == limiar && r.Tamanho() > 0 && std::thread::hardware_concurrency() > 1)
        paralela_ = std::make_unique<LeituraParalela>(*this, r);
}

void TConjuntoDados::GuardaLinha(const LinhaResultado& r) {
    const std::size_t linha = quantidade_;
    const int lidas = static_cast<int>(colunas_.size() - calculos_.size());
    for (int k = 0; k < lidas; ++k) {
        if (!guardadas_.empty() && !guardadas_[static_cast<std::size_t>(k)]) continue;
        auto& c = colunas_[static_cast<std::size_t>(k)];
        const bool nulo = r.Nulo(k);
        if (nulo) c.MarcaNulo(linha);
        switch (c.Definicao().tipo) {
            case TipoCampo::Texto: {
                if (nulo) {
                    c.AcrescentaId(0);
                    break;
                }
                // The previous row's text is tried before the pool's table.
                const std::string_view t = r.Texto(k, preenchido_);
                if (linha > 0) {
                    const std::uint32_t anterior = c.Id(linha - 1);
                    if (textos_[anterior] == t) {
                        c.AcrescentaId(anterior);
                        break;
                    }
                }
                c.AcrescentaId(textos_.Guarda(t));
                break;
            }
            case TipoCampo::Inteiro:
            case TipoCampo::Pequeno: c.AcrescentaInteiro(nulo ? 0 : r.Inteiro(k)); break;
            case TipoCampo::DataCampo: c.AcrescentaInteiro(nulo ? 0 : DiasDesde1970(r.DataValor(k))); break;
            case TipoCampo::Decimal: {
                std::int64_t escalado;
                if (nulo) c.AcrescentaEscalado(0);
                else if (r.Escalado(k, escalado)) c.AcrescentaEscalado(escalado);
                else c.AcrescentaReal(r.Real(k));
                break;
            }
        }
    }
    ++quantidade_;
    if (!calculos_.empty()) {
        linhaEmAvaliacao_ = linha;
        struct Devolve {
            std::size_t& linha;
            ~Devolve() { linha = SemLinha; }
        } devolve{linhaEmAvaliacao_};
        for (std::size_t n = 0; n < calculos_.size(); ++n) {
            auto& c = colunas_[static_cast<std::size_t>(lidas) + n];
            const std::string v = calculos_[n](*this);
            c.AcrescentaId(textos_.Guarda(PrimeirosCaracteres(v, c.Definicao().tamanho)));
        }
    }
}

void TConjuntoDados::TerminaLeitura() {
    if (paralela_) {
        paralela_->Termina();
        paralela_.reset();
    }
    textos_.Fixa();
    for (auto& c : colunas_) c.Fixa();
    AplicaFiltroEIndice();
}

void TConjuntoDados::DescartaLinhas() {
    paralela_.reset();  // stops and joins the thread before its columns go
    linhaEmAvaliacao_ = SemLinha;
    for (auto& c : colunas_) c.Limpa();
    quantidade_ = 0;
    visiveis_.clear();
    visiveis_.shrink_to_fit();
    todasVisiveis_ = true;
    textos_.Limpa();
}

std::size_t TConjuntoDados::BytesDasLinhas() const {
    std::size_t bytes = visiveis_.capacity() * 4 + textos_.Bytes();
    for (const auto& c : colunas_) bytes += c.Bytes();
    return bytes;
}

int TConjuntoDados::QuantidadeRegistros() const {
    if (!Ativo()) return 0;
    return static_cast<int>(todasVisiveis_ ? quantidade_ : visiveis_.size());
}

std::string TConjuntoDados::TextoEm(std::size_t linha, int coluna) const {
    if (NuloEm(linha, coluna)) return {};
    const auto& c = Coluna(coluna);
    switch (c.Definicao().tipo) {
        case TipoCampo::Texto: return std::string(textos_[c.Id(linha)]);
        case TipoCampo::Inteiro:
        case TipoCampo::Pequeno: return std::to_string(c.Inteiro(linha));
        case TipoCampo::DataCampo: return TextoData(DataDeDias(static_cast<std::int32_t>(c.Inteiro(linha))));
        case TipoCampo::Decimal: return TextoDeReal(c.Real(linha));
    }
    return {};
}

std::int64_t TConjuntoDados::InteiroAtual(int coluna) const {
    const std::size_t l = LinhaAtual();
    if (NuloEm(l, coluna)) return 0;
    const auto& c = Coluna(coluna);
    switch (c.Definicao().tipo) {
        case TipoCampo::Inteiro:
        case TipoCampo::Pequeno:
        case TipoCampo::DataCampo: return c.Inteiro(l);
        case TipoCampo::Decimal: return std::llround(c.Real(l));
        case TipoCampo::Texto: return conversao::InteiroDeTexto(VistaEm(l, coluna));
    }
    return 0;
}

double TConjuntoDados::RealAtual(int coluna) const {
    const std::size_t l = LinhaAtual();
    if (NuloEm(l, coluna)) return 0;
    const auto& c = Coluna(coluna);
    switch (c.Definicao().tipo) {
        case TipoCampo::Decimal: return c.Real(l);
        case TipoCampo::Texto: return conversao::RealDeTexto(VistaEm(l, coluna));
        default: return static_cast<double>(c.Inteiro(l));
    }
}

Data TConjuntoDados::DataAtual(int coluna) const {
    const std::size_t l = LinhaAtual();
    if (NuloEm(l, coluna)) return Data{};
    const auto& c = Coluna(coluna);
    if (c.Definicao().tipo == TipoCampo::DataCampo) return DataDeDias(static_cast<std::int32_t>(c.Inteiro(l)));
    return conversao::DataDeTexto(TextoEm(l, coluna));
}

bool TConjuntoDados::IgualEm(int registro, int coluna, const Valor& valor) const {
    const std::size_t linha = LinhaDoRegistro(registro);
    const auto& c = Coluna(coluna);
    if (std::holds_alternative<std::monostate>(valor)) return NuloEm(linha, coluna);
    if (NuloEm(linha, coluna)) return false;
    switch (c.Definicao().tipo) {
        case TipoCampo::Texto:
            if (auto s = std::get_if<std::string>(&valor)) return VistaEm(linha, coluna) == *s;
            return false;
        case TipoCampo::Inteiro:
        case TipoCampo::Pequeno: {
            const std::int64_t v = c.Inteiro(linha);
            if (auto i = std::get_if<std::int64_t>(&valor)) return v == *i;
            if (auto d = std::get_if<double>(&valor)) return static_cast<double>(v) == *d;
            if (auto s = std::get_if<std::string>(&valor)) return std::to_string(v) == *s;
            return false;
        }
        case TipoCampo::DataCampo:
            if (auto d = std::get_if<Data>(&valor)) return c.Inteiro(linha) == DiasDesde1970(*d);
            return false;
        case TipoCampo::Decimal: {
            const double v = c.Real(linha);
            if (auto i = std::get_if<std::int64_t>(&valor)) return v == static_cast<double>(*i);
            if (auto d = std::get_if<double>(&valor)) return v == *d;
            return false;
        }
    }
    return false;
}

bool TConjuntoDados::AntesNoIndice(std::size_t a, std::size_t b, int coluna) const {
    const auto& c = Coluna(coluna);
    const bool nuloA = c.Nulo(a), nuloB = c.Nulo(b);
    if (nuloA || nuloB) return nuloA && !nuloB;  // NULLs first
    switch (c.Definicao().tipo) {
        case TipoCampo::Texto: return VistaEm(a, coluna) < VistaEm(b, coluna);
        case TipoCampo::Decimal: return c.Real(a) < c.Real(b);
        default: return c.Inteiro(a) < c.Inteiro(b);
    }
}

int TConjuntoDados::ComparaChave(std::size_t linha, int coluna, const Valor& chave) const {
    const auto& c = Coluna(coluna);
    const bool chaveNula = std::holds_alternative<std::monostate>(chave);
    if (c.Nulo(linha)) return chaveNula ? 0 : -1;
    if (chaveNula) return 1;
    auto ordem = [](const auto& a, const auto& b) { return a < b ? -1 : (b < a ? 1 : 0); };
    switch (c.Definicao().tipo) {
        case TipoCampo::Texto: return ordem(VistaEm(linha, coluna), std::string_view(std::get<std::string>(chave)));
        case TipoCampo::Decimal: return ordem(c.Real(linha), std::get<double>(chave));
        default: return ordem(c.Inteiro(linha), std::get<std::int64_t>(chave));
    }
}

bool TConjuntoDados::BuscaChave(const Valor& chave) {
    VerificaAberto();
    if (campoIndice_.empty()) throw std::runtime_error(nome_ + ": No index currently active");
    const int coluna = IndiceCampoGuardado(campoIndice_);
    // The key in the index column's own kind, so that the search follows the
    // index's order (numbers as numbers: 2 before 10).
    Valor procurado;
    try {
        procurado = conversao::ValorNaColuna(campos_[static_cast<std::size_t>(coluna)], chave);
    } catch (const std::exception&) {
        return false;  // a key the column cannot hold matches no row
    }
    const auto tipo = Coluna(coluna).Definicao().tipo;
    if (tipo == TipoCampo::DataCampo) {
        if (auto d = std::get_if<Data>(&procurado)) procurado = std::int64_t{DiasDesde1970(*d)};
    } else if (tipo == TipoCampo::Texto) {
        // The index holds texts as read, without cutting or padding the key.
        if (auto s = std::get_if<std::string>(&chave)) procurado = *s;
        else if (auto i = std::get_if<std::int64_t>(&chave)) procurado = std::to_string(*i);
    } else if (tipo == TipoCampo::Decimal) {
        if (auto i = std::get_if<std::int64_t>(&chave)) procurado = static_cast<double>(*i);
        else if (auto d = std::get_if<double>(&chave)) procurado = *d;
    } else if (auto d = std::get_if<double>(&chave)) {
        if (*d != std::floor(*d)) return false;  // no whole number equals it
    }
    // visiveis_ holds the rows that pass the filter, in index order.
    const auto it =
        std::lower_bound(visiveis_.begin(), visiveis_.end(), procurado,
                         [&](std::uint32_t linha, const Valor& v) { return ComparaChave(linha, coluna, v) < 0; });
    if (it == visiveis_.end() || ComparaChave(*it, coluna, procurado) != 0) return false;
    cursor_ = static_cast<int>(it - visiveis_.begin());
    fim_ = false;
    return true;
}

void TConjuntoDados::DefineFiltro(const std::string& texto) {
    std::string_view t = texto;
    auto apara = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '(')) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == ')')) s.remove_suffix(1);
        return s;
    };
    t = apara(t);
    const auto diferente = t.find("<>");
    const auto igual = t.find('=');
    const bool ehDiferente = diferente != std::string_view::npos;
    const auto op = ehDiferente ? diferente : igual;
    if (op == std::string_view::npos) throw std::runtime_error(nome_ + ": filtro não suportado: " + texto);
    std::string_view coluna = apara(t.substr(0, op));
    std::string_view valor = apara(t.substr(op + (ehDiferente ? 2 : 1)));
    if (valor.size() < 2 || valor.front() != '\'' || valor.back() != '\'')
        throw std::runtime_error(nome_ + ": filtro não suportado: " + texto);
    const int indice = IndiceCampoGuardado(coluna);
    filtro_ = texto;
    colunaFiltro_ = indice;
    filtroDiferente_ = ehDiferente;
    valorFiltro_ = std::string(valor.substr(1, valor.size() - 2));
    if (Ativo()) {
        AplicaFiltroEIndice();
        Primeiro();
    }
}

void TConjuntoDados::DefineFiltroFuncao(std::function<bool(const TConjuntoDados&)> condicao) {
    condicao_ = std::move(condicao);
    if (Ativo()) {
        AplicaFiltroEIndice();
        Primeiro();
    }
}

void TConjuntoDados::RemoveFiltro() {
    filtro_.clear();
    colunaFiltro_ = -1;
    condicao_ = nullptr;
    if (Ativo()) {
        AplicaFiltroEIndice();
        Primeiro();
    }
}

void TConjuntoDados::AplicaFiltroEIndice() {
    visiveis_.clear();
    visiveis_.shrink_to_fit();
    const int colunaIndice = campoIndice_.empty() ? -1 : IndiceCampoGuardado(campoIndice_);
    if (colunaFiltro_ >= 0 && !ColunaGuardada(colunaFiltro_))
        throw std::logic_error(nome_ + ": Field '" + campos_[static_cast<std::size_t>(colunaFiltro_)].nome +
                               "' is not kept");
    todasVisiveis_ = colunaFiltro_ < 0 && colunaIndice < 0 && !condicao_;
    if (todasVisiveis_) return;
    std::vector<std::uint32_t> ordem(quantidade_);
    for (std::uint32_t i = 0; i < quantidade_; ++i) ordem[i] = i;
    if (colunaIndice >= 0)
        std::stable_sort(ordem.begin(), ordem.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return AntesNoIndice(a, b, colunaIndice); });
    if (colunaFiltro_ < 0 && !condicao_) {
        visiveis_ = std::move(ordem);
        return;
    }
    struct Devolve {
        std::size_t& linha;
        ~Devolve() { linha = SemLinha; }
    } devolve{linhaEmAvaliacao_};
    const auto passa = [&](std::uint32_t linha) {
        if (colunaFiltro_ >= 0) {
            // A NULL compares as empty text.
            const bool iguais = Coluna(colunaFiltro_).Definicao().tipo == TipoCampo::Texto
                                    ? VistaEm(linha, colunaFiltro_) == valorFiltro_
                                    : TextoEm(linha, colunaFiltro_) == valorFiltro_;
            if (filtroDiferente_ == iguais) return false;
        }
        if (!condicao_) return true;
        linhaEmAvaliacao_ = linha;
        return condicao_(*this);
    };
    // The rows that pass, in place of the order they came from.
    std::size_t n = 0;
    for (const auto linha : ordem)
        if (passa(linha)) ordem[n++] = linha;
    ordem.resize(n);
    ordem.shrink_to_fit();
    visiveis_ = std::move(ordem);
}
