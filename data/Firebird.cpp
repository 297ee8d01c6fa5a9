#include "Firebird.h"

#include "Datas.h"
#include "Script.h"
#include "Texto.h"
#include "ErroSistema.h"
#include "Sistema.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

using namespace Firebird;

namespace fb {

namespace {

// Days from Firebird's date origin (17 November 1858) to 1 January 1970.
constexpr int DiasAte1970 = 40587;

struct Motor {
    IMaster* mestre = nullptr;
    std::string recusa;        // why the engine's folder was not used
    bool raizPropria = false;  // FIREBIRD names the folder built here
};

const Motor& Iniciado() {
    static const Motor motor = [] {
        Motor m;
        // The engine reads FIREBIRD_LOCK and FIREBIRD when it starts: set them
        // before anything else, and only to a folder that passed the checks.
        const auto preparo = PreparaPastaDoMotor(reinterpret_cast<const void*>(&fb_get_master_interface));
        m.recusa = preparo.recusa;
        m.raizPropria = preparo.raizPropria;
        m.mestre = fb_get_master_interface();
        return m;
    }();
    return motor;
}

IMaster* Mestre() { return Iniciado().mestre; }

std::atomic<std::uint64_t> ProximaGeracao{0};

IUtil* Util() { return Mestre()->getUtilInterface(); }

std::string TextoDoStatus(const IStatus* status) {
    char texto[2048];
    Util()->formatStatus(texto, sizeof texto, const_cast<IStatus*>(status));
    return texto;
}

// A status for one call into the library; failures become ErroBanco.
class Estado {
public:
    Estado() : status_(Mestre()->getStatus()) {}
    ~Estado() { status_.dispose(); }
    ThrowStatusWrapper* operator&() { return &status_; }

private:
    ThrowStatusWrapper status_;
};

// The library's error codes and the system's error number of a status vector.
ErroBanco ErroDoStatus(const IStatus* status) {
    std::vector<std::intptr_t> codigos;
    int erroSistema = 0;
    for (const ISC_STATUS* v = const_cast<IStatus*>(status)->getErrors(); v && *v != isc_arg_end;) {
        const ISC_STATUS tipo = *v++;
        const ISC_STATUS valor = *v++;
        if (tipo == isc_arg_gds) codigos.push_back(valor);
        else if (tipo == isc_arg_unix) erroSistema = static_cast<int>(valor);
        else if (tipo == isc_arg_cstring) ++v;  // length, then the text
    }
    ErroBanco erro(TextoDoStatus(status), std::move(codigos));
    erro.DefineErroSistema(erroSistema);
    return erro;
}

template <typename F>
auto Chama(F&& f) {
    Estado estado;
    try {
        return f(&estado);
    } catch (const FbException& e) {
        throw ErroDoStatus(e.getStatus());
    }
}

struct Construtor {
    IXpbBuilder* xpb;
    ~Construtor() { xpb->dispose(); }
};

std::vector<unsigned char> ParametrosConexao(const Credenciais& c, bool criacao) {
    return Chama([&](ThrowStatusWrapper* st) {
        Construtor b{Util()->getXpbBuilder(st, IXpbBuilder::DPB, nullptr, 0)};
        if (!c.usuario.empty()) b.xpb->insertString(st, isc_dpb_user_name, c.usuario.c_str());
        if (!c.senha.empty()) b.xpb->insertString(st, isc_dpb_password, c.senha.c_str());
        if (!c.papel.empty()) b.xpb->insertString(st, isc_dpb_sql_role_name, c.papel.c_str());
        b.xpb->insertString(st, isc_dpb_lc_ctype, "UTF8");
        b.xpb->insertInt(st, isc_dpb_sql_dialect, 3);
        b.xpb->insertTag(st, isc_dpb_utf8_filename);  // the path is UTF-8, whatever the locale
        if (criacao) {
            b.xpb->insertInt(st, isc_dpb_page_size, 8192);
            b.xpb->insertString(st, isc_dpb_set_db_charset, "WIN1252");
        }
        const auto* p = b.xpb->getBuffer(st);
        return std::vector<unsigned char>(p, p + b.xpb->getBufferLength(st));
    });
}

std::vector<ColunaResultado> Descreve(IMessageMetadata* m) {
    return Chama([&](ThrowStatusWrapper* st) {
        std::vector<ColunaResultado> colunas(m->getCount(st));
        for (unsigned i = 0; i < colunas.size(); ++i) {
            auto& c = colunas[i];
            c.nome = m->getAlias(st, i);
            c.tipo = m->getType(st, i) & ~1u;
            c.escala = m->getScale(st, i);
            c.tamanho = m->getLength(st, i);
            c.deslocamento = m->getOffset(st, i);
            c.deslocamentoNulo = m->getNullOffset(st, i);
        }
        return colunas;
    });
}

std::int64_t Potencia10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

[[noreturn]] void ErroConversao(const std::string& texto) {
    throw ErroBanco("conversion error from string \"" + texto + "\"", {isc_convert_error});
}

// Reads a decimal text ("-12.50") as an integer scaled by 10^casas. Places
// beyond `casas` are dropped when `corta`, else the text is refused unless
// they are zeros; nothing when the value leaves the 64-bit range.
enum class Decimal { Ok, Invalido, CasasDemais, Excede };

Decimal LeDecimal(const std::string& t, int casas, bool corta, std::int64_t& valor) {
    std::size_t i = t.find_first_not_of(' ');
    const std::size_t fim = t.find_last_not_of(' ');
    if (i == std::string::npos) return Decimal::Invalido;
    bool negativo = false;
    if (t[i] == '-' || t[i] == '+') negativo = t[i++] == '-';
    std::int64_t inteiro = 0;
    int decimais = -1;
    bool algum = false, demais = false;
    for (; i <= fim; ++i) {
        const char ch = t[i];
        if (ch == '.' && decimais < 0) {
            decimais = 0;
            continue;
        }
        if (ch < '0' || ch > '9') return Decimal::Invalido;
        algum = true;
        if (decimais >= 0) {
            if (decimais == casas) {
                demais = demais || ch != '0';
                continue;
            }
            ++decimais;
        }
        if (__builtin_mul_overflow(inteiro, 10, &inteiro) || __builtin_add_overflow(inteiro, ch - '0', &inteiro))
            return Decimal::Excede;
    }
    if (!algum) return Decimal::Invalido;
    if (demais && !corta) return Decimal::CasasDemais;
    for (int k = std::max(decimais, 0); k < casas; ++k)
        if (__builtin_mul_overflow(inteiro, 10, &inteiro)) return Decimal::Excede;
    valor = negativo ? -inteiro : inteiro;
    return Decimal::Ok;
}

// The reading side: a text column read as a number, places beyond `casas` cut.
std::int64_t TextoParaEscalado(const std::string& t, int casas) {
    std::int64_t v = 0;
    const auto r = LeDecimal(t, casas, true, v);
    if (r == Decimal::Invalido) ErroConversao(t);
    if (r == Decimal::Excede) throw ErroBanco("o valor " + t + " excede o maior número aceito", Causa::Conversao);
    return v;
}

// The program's dd/mm/aaaa, or the engine's own aaaa-mm-dd.
bool TextoParaData(const std::string& t, Data& d) { return LeTextoData(t, d) || LeDataIso(t, d); }

ISC_DATE ParaDataFirebird(Data d) {
    return static_cast<ISC_DATE>(std::chrono::sys_days(d).time_since_epoch().count() + DiasAte1970);
}

std::string TextoDoEscalado(std::int64_t v, int escala) {
    if (escala >= 0) return std::to_string(v * Potencia10(escala));
    const int casas = -escala;
    const bool negativo = v < 0;
    std::string digitos = std::to_string(negativo ? -v : v);
    if (static_cast<int>(digitos.size()) <= casas)
        digitos.insert(0, static_cast<std::size_t>(casas + 1) - digitos.size(), '0');
    digitos.insert(digitos.size() - static_cast<std::size_t>(casas), ".");
    return negativo ? "-" + digitos : digitos;
}

// Integer parameters are bound as 64-bit integers (with their scale): the
// engine converts them to the column's type and reports an overflow, where a
// cut to 16 or 32 bits here would change the value without a word. A new
// description, or nothing when no parameter needs one.
IMessageMetadata* ParametrosInteirosEm64Bits(ThrowStatusWrapper* st, IMessageMetadata* m) {
    const unsigned n = m->getCount(st);
    bool algum = false;
    for (unsigned i = 0; i < n && !algum; ++i) {
        const unsigned tipo = m->getType(st, i) & ~1u;
        algum = tipo == SQL_SHORT || tipo == SQL_LONG;
    }
    if (!algum) return nullptr;
    IMetadataBuilder* b = m->getBuilder(st);
    struct Solta {
        IMetadataBuilder* b;
        ~Solta() { b->release(); }
    } solta{b};
    for (unsigned i = 0; i < n; ++i) {
        const unsigned tipo = m->getType(st, i) & ~1u;
        if (tipo != SQL_SHORT && tipo != SQL_LONG) continue;
        b->setType(st, i, SQL_INT64 | (m->getType(st, i) & 1u));
        b->setLength(st, i, sizeof(std::int64_t));
        b->setScale(st, i, m->getScale(st, i));
    }
    return b->getMetadata(st);
}

}  // namespace

std::string PastaDeTravas() { return PastaDeTravasDoMotor(); }

std::string MotivoPastaMotorRecusada() { return Iniciado().recusa; }
bool PastaConfiguracaoPropria() { return Iniciado().raizPropria; }

bool ErroBanco::Tem(std::intptr_t codigo) const {
    return std::find(codigos_.begin(), codigos_.end(), codigo) != codigos_.end();
}

Causa ErroBanco::QualCausa() const {
    if (causa_) return *causa_;
    if (Tem(isc_cancelled)) return Causa::Cancelada;
    if (Tem(isc_already_opened) || Tem(isc_lock_timeout) || Tem(isc_no_lock_mgr)) return Causa::EmUso;
    if (Tem(isc_lock_dir_access) || (Tem(isc_sys_request) && !Tem(isc_io_error))) return Causa::PastaMotor;
    if (Tem(isc_charset_not_installed) || Tem(isc_charset_not_found)) return Causa::InstalacaoMotor;
    if (Tem(isc_bad_conn_str)) return Causa::CaminhoInvalido;
    if (Tem(isc_transliteration_failed)) return Causa::TextoIntraduzivel;
    if (Tem(isc_unique_key_violation) || Tem(isc_no_dup)) return Causa::ChaveRepetida;
    if (Tem(isc_update_conflict) || Tem(isc_deadlock)) return Causa::Conflito;
    if (Tem(isc_att_shutdown) || Tem(isc_shutdown) || Tem(isc_net_read_err) || Tem(isc_net_write_err) ||
        Tem(isc_conn_lost) || Tem(isc_lost_db_connection))
        return Causa::ConexaoPerdida;
    if (Tem(isc_bad_db_format)) return Causa::NaoEBanco;
    if (Tem(isc_read_only_database) || (Tem(isc_no_priv) && !Tem(isc_login))) return Causa::SomenteLeitura;
    if (Tem(isc_io_error) || Tem(isc_io_open_err) || Tem(isc_io_access_err) || Tem(isc_io_create_err)) {
        if (erroSistema_ == ENOENT) return Causa::Inexistente;
        if (erroSistema_ == EROFS) return Causa::SomenteLeitura;
        return Causa::SemAcesso;
    }
    if (Tem(isc_login)) return Causa::Login;
    if (Tem(isc_connect_reject)) return Causa::ServicoErrado;
    if (Tem(isc_network_error) || Tem(isc_unavailable) || Tem(isc_net_connect_err)) return Causa::ServidorFora;
    if (Tem(isc_arith_except) || Tem(isc_numeric_out_of_range) || Tem(isc_string_truncation) || Tem(isc_convert_error))
        return Causa::Conversao;
    return Causa::Outra;
}

std::string PastaConfiguracaoEmbutida() {
    Mestre();
    const char* raiz = std::getenv("FIREBIRD");
    return raiz ? raiz : "";
}

std::vector<std::string> ProcessosComArquivo(const std::string& arquivo) { return ::ProcessosComArquivo(arquivo); }

bool BancoLocal(const std::string& banco) {
    const auto doisPontos = banco.find(':');
    if (doisPontos == std::string::npos) return true;
    if (doisPontos == 1) return true;  // a drive letter
    return banco[0] == '/' || banco[0] == '.';
}

// ---------------------------------------------------------------- handles

namespace {
std::atomic<long> Handles{0};
std::mutex TravaFalha;
std::string FalhaInjetada;

void TalvezFalhe(const char* etapa) {
    std::lock_guard trava(TravaFalha);
    if (FalhaInjetada.empty() || FalhaInjetada != etapa) return;
    FalhaInjetada.clear();
    throw ErroBanco(std::string("falha injetada em ") + etapa);
}
}  // namespace

void ContaHandle(int n) noexcept { Handles += n; }
long HandlesAbertos() { return Handles.load(); }

void InjetaFalha(std::string etapa) {
    std::lock_guard trava(TravaFalha);
    FalhaInjetada = std::move(etapa);
}

// Each ends the handle the way that also releases it; when that fails, the
// object is still ours to release.
void Libera(IAttachment* a) noexcept {
    try {
        Chama([&](ThrowStatusWrapper* st) { a->detach(st); });
    } catch (...) {
        a->release();
    }
}

void Libera(ITransaction* t) noexcept {
    try {
        Chama([&](ThrowStatusWrapper* st) { t->rollback(st); });
    } catch (...) {
        t->release();
    }
}

void Libera(IStatement* c) noexcept {
    try {
        Chama([&](ThrowStatusWrapper* st) { c->free(st); });
    } catch (...) {
        c->release();
    }
}

void Libera(IResultSet* r) noexcept {
    try {
        Chama([&](ThrowStatusWrapper* st) { r->close(st); });
    } catch (...) {
        r->release();
    }
}

void Libera(IMessageMetadata* m) noexcept { m->release(); }

// ---------------------------------------------------------------- Conexao

Conexao::~Conexao() = default;

Conexao::Conexao(Conexao&& outra) noexcept
    : anexo_(std::move(outra.anexo_)), geracao_(std::exchange(outra.geracao_, 0)) {}

Conexao& Conexao::operator=(Conexao&& outra) noexcept {
    if (this != &outra) {
        anexo_ = std::move(outra.anexo_);
        geracao_ = std::exchange(outra.geracao_, 0);
    }
    return *this;
}

namespace {

// What the embedded engine needs before it may touch a local file: its folder
// sound and with room, and the database a regular file.
void VerificaAntesDeAnexar(const std::string& banco, bool criacao) {
    // A server is reached with the installed configuration when the folder
    // was refused (nothing of it was read); a local file needs the folder.
    const std::string recusa = MotivoPastaMotorRecusada();
    if (!BancoLocal(banco)) return;
    if (!recusa.empty()) throw ErroBanco(recusa, Causa::JaExplicada);
    const std::string travas = PastaDeTravas();
    if (const auto livre = EspacoLivre(travas); livre && *livre < EspacoMinimoPastaMotor)
        throw ErroBanco("A pasta " + travas +
                            ", onde o motor do banco de dados guarda suas travas, está sem "
                            "espaço livre (restam " +
                            std::to_string(*livre / 1024) + " KB; são precisos ao menos " +
                            std::to_string(EspacoMinimoPastaMotor >> 20) +
                            " MB). Libere espaço no disco dessa pasta "
                            "(ou aponte FIREBIRD_LOCK para outra) e tente de novo.",
                        Causa::JaExplicada);
    // A FIREBIRD of the environment is the user's choice; one without the
    // character sets fails later with an engine text about WIN1252.
    if (const char* raiz = std::getenv("FIREBIRD"); raiz && *raiz && !PastaConfiguracaoPropria()) {
        std::error_code e;
        for (const char* parte : {"intl/libfbintl.so", "intl/fbintl.conf"})
            if (!std::filesystem::exists(std::filesystem::path(raiz) / parte, e))
                throw ErroBanco(std::string("A variável de ambiente FIREBIRD aponta para ") + raiz +
                                    ", onde falta parte da instalação do Firebird (" + parte +
                                    ", os conjuntos de caracteres). Corrija a variável ou remova-a, e tente de novo.",
                                Causa::JaExplicada);
    }
    if (!criacao)
        if (const auto motivo = MotivoNaoArquivoComum(banco); !motivo.empty())
            throw ErroBanco("O banco de dados " + banco + " " + motivo +
                                ", não um arquivo: confira o valor de "
                                "Database na seção [EMPRESA] de dbxconnections.ini.",
                            Causa::JaExplicada);
}

// Attaches to a database, or creates it.
IAttachment* Anexa(const std::string& banco, const Credenciais& credenciais, bool criacao) {
    VerificaAntesDeAnexar(banco, criacao);
    const auto dpb = ParametrosConexao(credenciais, criacao);
    return Chama([&](ThrowStatusWrapper* st) {
        IProvider* provedor = Mestre()->getDispatcher();
        struct Libera {
            IProvider* p;
            ~Libera() { p->release(); }
        } libera{provedor};
        const auto n = static_cast<unsigned>(dpb.size());
        TLocaleUtf8DaLinha utf8;
        return criacao ? provedor->createDatabase(st, banco.c_str(), n, dpb.data())
                       : provedor->attachDatabase(st, banco.c_str(), n, dpb.data());
    });
}

}  // namespace

Conexao Conexao::Abre(const std::string& banco, const Credenciais& credenciais) {
    Conexao c;
    c.anexo_ = Posse<IAttachment>(Anexa(banco, credenciais, false));
    c.geracao_ = ++ProximaGeracao;
    return c;
}

Conexao Conexao::Cria(const std::string& banco, const Credenciais& credenciais) {
    Conexao c;
    c.anexo_ = Posse<IAttachment>(Anexa(banco, credenciais, true));
    c.geracao_ = ++ProximaGeracao;
    return c;
}

void Conexao::Fecha() {
    geracao_ = 0;
    anexo_.Reinicia();
}

void Conexao::Interrompe() {
    if (IAttachment* a = anexo_.get()) {
        try {
            Chama([&](ThrowStatusWrapper* st) { a->cancelOperation(st, fb_cancel_raise); });
        } catch (const ErroBanco&) {
            // nothing was running
        }
    }
}

void Conexao::Executa(const std::string& sql) {
    Transacao t(*this);
    Chama([&](ThrowStatusWrapper* st) {
        anexo_->execute(st, t.Ponteiro(), 0, sql.c_str(), 3, nullptr, nullptr, nullptr, nullptr);
    });
    t.Confirma();
}

// ---------------------------------------------------------------- Transacao

Transacao::Transacao(Conexao& conexao, bool somenteLeitura, bool instantanea) {
    if (!conexao.Aberta()) throw ErroBanco("a conexão com o banco de dados não está aberta");
    transacao_ = Posse<ITransaction>(Chama([&](ThrowStatusWrapper* st) {
        Construtor b{Util()->getXpbBuilder(st, IXpbBuilder::TPB, nullptr, 0)};
        if (instantanea) {
            b.xpb->insertTag(st, isc_tpb_concurrency);
        } else {
            b.xpb->insertTag(st, isc_tpb_read_committed);
            b.xpb->insertTag(st, isc_tpb_rec_version);
        }
        b.xpb->insertTag(st, somenteLeitura ? isc_tpb_read : isc_tpb_write);
        b.xpb->insertTag(st, isc_tpb_wait);
        return conexao.Anexo()->startTransaction(st, b.xpb->getBufferLength(st), b.xpb->getBuffer(st));
    }));
}

Transacao::~Transacao() = default;  // the handle rolls back what was not committed

void Transacao::Confirma() {
    Chama([&](ThrowStatusWrapper* st) { transacao_->commit(st); });
    transacao_.Solta();
}

void Transacao::Desfaz() {
    if (!transacao_) return;
    try {
        Chama([&](ThrowStatusWrapper* st) { transacao_->rollback(st); });
        transacao_.Solta();
    } catch (const ErroBanco&) {
        transacao_.Solta()->release();
        throw;
    }
}

// ---------------------------------------------------------------- Comando

namespace {

bool CaractereDeNome(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

// The column each "?" of a statement stands for, as the statement names it:
// the column list of an INSERT, or the column a parameter is compared with
// or assigned to ("X = ?", "X BETWEEN ? AND ?"). Empty where there is none.
std::vector<std::string> NomesDosParametros(const std::string& sql) {
    std::vector<std::string> nomes;
    std::vector<std::string> colunasInsercao;
    std::string maiusculo(sql);
    for (auto& c : maiusculo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto insercao = maiusculo.find("INSERT");
    const auto valores = maiusculo.find("VALUES");
    std::size_t inicioValores = std::string::npos;
    if (insercao != std::string::npos && valores != std::string::npos) {
        const auto abre = sql.find('(', insercao), fecha = sql.find(')', insercao);
        if (abre < valores && fecha < valores) {
            std::string_view lista(sql.data() + abre + 1, fecha - abre - 1);
            while (!lista.empty()) {
                const auto virgula = lista.find(',');
                colunasInsercao.emplace_back(AparaBrancos(lista.substr(0, virgula)));
                lista = virgula == std::string_view::npos ? std::string_view() : lista.substr(virgula + 1);
            }
            inicioValores = valores;
        }
    }
    std::string ultimaComparada;
    for (std::size_t i = 0; i < sql.size();) {
        const std::size_t fim = FimDeTextoOuComentario(sql, i);
        if (fim != i) {
            i = fim;
            continue;
        }
        if (sql[i] != '?') {
            ++i;
            continue;
        }
        std::string nome;
        if (inicioValores != std::string::npos && i > inicioValores) {
            if (nomes.size() < colunasInsercao.size()) nome = colunasInsercao[nomes.size()];
        } else {
            // Back over blanks, an operator or BETWEEN/AND, then the name.
            std::size_t k = i;
            while (k > 0 && std::isspace(static_cast<unsigned char>(sql[k - 1]))) --k;
            std::size_t j = k;
            while (j > 0 && std::strchr("=<>!", sql[j - 1])) --j;
            if (j == k) {
                std::size_t p = k;
                while (p > 0 && CaractereDeNome(sql[p - 1])) --p;
                const std::string palavra = maiusculo.substr(p, k - p);
                if (palavra == "AND" && !ultimaComparada.empty()) nome = ultimaComparada;
                j = palavra == "BETWEEN" ? p : k;
                if (j == k) j = std::string::npos;
            }
            if (j != std::string::npos && nome.empty()) {
                while (j > 0 && std::isspace(static_cast<unsigned char>(sql[j - 1]))) --j;
                std::size_t p = j;
                while (p > 0 && CaractereDeNome(sql[p - 1])) --p;
                nome = sql.substr(p, j - p);
            }
        }
        ultimaComparada = nome;
        nomes.push_back(nome);
        ++i;
    }
    return nomes;
}

}  // namespace

Comando::Comando(Conexao& conexao, Transacao& transacao, const std::string& sql) : geracao_(conexao.Geracao()) {
    // Every handle is owned the moment it is taken: when a later call fails,
    // the members release what was taken so far.
    Chama([&](ThrowStatusWrapper* st) {
        TalvezFalhe("preparo");
        comando_.Reinicia(conexao.Anexo()->prepare(st, transacao.Ponteiro(), 0, sql.c_str(), 3,
                                                   IStatement::PREPARE_PREFETCH_METADATA));
        TalvezFalhe("entrada");
        entrada_.Reinicia(comando_->getInputMetadata(st));
        if (IMessageMetadata* larga = ParametrosInteirosEm64Bits(st, entrada_.get())) entrada_.Reinicia(larga);
        TalvezFalhe("saida");
        saida_.Reinicia(comando_->getOutputMetadata(st));
        bufferEntrada_.assign(entrada_->getMessageLength(st), 0);
        bufferSaida_.assign(saida_->getMessageLength(st), 0);
    });
    TalvezFalhe("descricao");
    parametros_ = Descreve(entrada_.get());
    colunas_ = Descreve(saida_.get());
    nomesParametros_ = NomesDosParametros(sql);
    nomesParametros_.resize(parametros_.size());
    for (std::size_t i = 0; i < nomesParametros_.size(); ++i)
        if (nomesParametros_[i].empty()) nomesParametros_[i] = "parâmetro " + std::to_string(i + 1);
    // Every parameter starts as NULL.
    for (const auto& p : parametros_) *reinterpret_cast<short*>(&bufferEntrada_[p.deslocamentoNulo]) = -1;
}

namespace {

// With the codes the engine gives a value that does not fit, for the callers
// that tell their users about those.
[[noreturn]] void RecusaValor(const std::string& valor, const std::string& coluna, const std::string& porque,
                              bool texto = false) {
    throw ErroBanco("O valor " + valor + " não pode ser gravado na coluna " + coluna + ": " + porque + ".",
                    {isc_arith_except, texto ? isc_string_truncation : isc_numeric_out_of_range});
}

}  // namespace

void Comando::DefineParametro(std::size_t indice, const Valor& valor) {
    const auto& p = parametros_.at(indice);
    const std::string& coluna = nomesParametros_.at(indice);
    unsigned char* dado = &bufferEntrada_[p.deslocamento];
    short& nulo = *reinterpret_cast<short*>(&bufferEntrada_[p.deslocamentoNulo]);
    nulo = -1;  // until a value is in place
    if (std::holds_alternative<std::monostate>(valor)) return;
    // The value as text, for the conversions that go through text.
    auto comoTexto = [&]() -> std::string {
        if (auto s = std::get_if<std::string>(&valor)) return *s;
        if (auto i = std::get_if<std::int64_t>(&valor)) return std::to_string(*i);
        if (auto d = std::get_if<double>(&valor)) {
            char t[64];
            std::snprintf(t, sizeof t, "%.15g", *d);
            return t;
        }
        return TextoData(std::get<Data>(valor));
    };
    auto recusa = [&](const std::string& porque) { RecusaValor(comoTexto(), coluna, porque); };
    switch (p.tipo) {
        case SQL_TEXT: {
            const std::string t = comoTexto();
            if (t.size() > p.tamanho) RecusaValor(t, coluna, "o texto é maior que a coluna", true);
            std::memcpy(dado, t.data(), t.size());
            std::memset(dado + t.size(), ' ', p.tamanho - t.size());
            break;
        }
        case SQL_VARYING: {
            const std::string t = comoTexto();
            if (t.size() > p.tamanho) RecusaValor(t, coluna, "o texto é maior que a coluna", true);
            const auto n = static_cast<unsigned short>(t.size());
            std::memcpy(dado, &n, sizeof n);
            std::memcpy(dado + 2, t.data(), t.size());
            break;
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            const int casas = -p.escala;
            const std::int64_t fator = Potencia10(casas);
            const std::string excede = "o número excede o maior que a coluna aceita";
            std::int64_t v = 0;
            if (auto i = std::get_if<std::int64_t>(&valor)) {
                if (__builtin_mul_overflow(*i, fator, &v)) recusa(excede);
            } else if (auto d = std::get_if<double>(&valor)) {
                const double escalado = std::round(*d * static_cast<double>(fator));
                // 2^63 is exactly representable; anything at or beyond it is not an int64.
                if (!std::isfinite(escalado) || escalado >= 9223372036854775808.0 || escalado < -9223372036854775808.0)
                    recusa(excede);
                v = static_cast<std::int64_t>(escalado);
            } else if (auto t = std::get_if<std::string>(&valor)) {
                switch (LeDecimal(*t, casas, false, v)) {
                    case Decimal::Ok: break;
                    case Decimal::Invalido: ErroConversao(*t);
                    case Decimal::Excede: RecusaValor(*t, coluna, excede);
                    case Decimal::CasasDemais:
                        RecusaValor(*t, coluna,
                                    "tem mais casas decimais que as " + std::to_string(casas) + " que a coluna guarda");
                }
            } else {
                RecusaValor(comoTexto(), coluna, "uma data não pode ser passada como número");
            }
            if (p.tipo == SQL_SHORT) *reinterpret_cast<std::int16_t*>(dado) = static_cast<std::int16_t>(v);
            else if (p.tipo == SQL_LONG) *reinterpret_cast<std::int32_t*>(dado) = static_cast<std::int32_t>(v);
            else *reinterpret_cast<std::int64_t*>(dado) = v;
            break;
        }
        case SQL_FLOAT:
        case SQL_DOUBLE: {
            double v;
            if (auto i = std::get_if<std::int64_t>(&valor)) v = static_cast<double>(*i);
            else if (auto d = std::get_if<double>(&valor)) v = *d;
            else if (std::holds_alternative<std::string>(valor))
                v = static_cast<double>(TextoParaEscalado(std::get<std::string>(valor), 9)) / 1e9;
            else RecusaValor(comoTexto(), coluna, "uma data não pode ser passada como número");
            if (p.tipo == SQL_FLOAT) *reinterpret_cast<float*>(dado) = static_cast<float>(v);
            else *reinterpret_cast<double*>(dado) = v;
            break;
        }
        case SQL_TYPE_DATE:
        case SQL_TIMESTAMP: {
            Data d;
            if (auto dd = std::get_if<Data>(&valor)) d = *dd;
            else if (!TextoParaData(comoTexto(), d)) ErroConversao(comoTexto());
            auto* destino = reinterpret_cast<ISC_DATE*>(dado);
            destino[0] = ParaDataFirebird(d);
            if (p.tipo == SQL_TIMESTAMP) reinterpret_cast<ISC_TIME*>(dado)[1] = 0;
            break;
        }
        case SQL_BOOLEAN: {
            auto i = std::get_if<std::int64_t>(&valor);
            *dado = i && *i ? 1 : 0;
            break;
        }
        default: throw ErroBanco("tipo de parâmetro não suportado: " + std::to_string(p.tipo));
    }
    nulo = 0;
}

void Comando::Abre(Transacao& transacao, const std::function<void(const unsigned char*)>& linha) {
    Chama([&](ThrowStatusWrapper* st) {
        Posse<IResultSet> cursor(
            comando_->openCursor(st, transacao.Ponteiro(), entrada_.get(), bufferEntrada_.data(), saida_.get(), 0));
        while (cursor->fetchNext(st, bufferSaida_.data()) == IStatus::RESULT_OK) linha(bufferSaida_.data());
        cursor->close(st);
        cursor.Solta();
    });
}

void Comando::Executa(Transacao& transacao) {
    Chama([&](ThrowStatusWrapper* st) {
        comando_->execute(st, transacao.Ponteiro(), entrada_.get(), bufferEntrada_.data(), saida_.get(),
                          bufferSaida_.data());
    });
}

std::uint64_t Comando::LinhasAfetadas() {
    const unsigned char pedido[] = {isc_info_sql_records};
    unsigned char resposta[64] = {};
    Chama([&](ThrowStatusWrapper* st) { comando_->getInfo(st, sizeof pedido, pedido, sizeof resposta, resposta); });
    // isc_info_sql_records, length, then counters: item, length, value.
    auto inteiro = [&](std::size_t i, unsigned tamanho) {
        std::uint64_t v = 0;
        for (unsigned k = 0; k < tamanho; ++k) v |= static_cast<std::uint64_t>(resposta[i + k]) << (8 * k);
        return v;
    };
    if (resposta[0] != isc_info_sql_records) return 0;
    std::uint64_t total = 0;
    for (std::size_t i = 3; i + 3 <= sizeof resposta && resposta[i] != isc_info_end;) {
        const unsigned char item = resposta[i];
        const auto tamanho = static_cast<unsigned>(inteiro(i + 1, 2));
        if (i + 3 + tamanho > sizeof resposta) break;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count || item == isc_info_req_delete_count)
            total += inteiro(i + 3, tamanho);
        i += 3 + tamanho;
    }
    return total;
}

// ---------------------------------------------------------------- reading

namespace {

// The unscaled integer of a SMALLINT, INTEGER or BIGINT column (NUMERIC and
// DECIMAL included); false for other types.
bool LeBruto(const ColunaResultado& c, const unsigned char* linha, std::int64_t& v) {
    const unsigned char* p = linha + c.deslocamento;
    switch (c.tipo) {
        case SQL_SHORT: v = *reinterpret_cast<const std::int16_t*>(p); return true;
        case SQL_LONG: v = *reinterpret_cast<const std::int32_t*>(p); return true;
        case SQL_INT64: v = *reinterpret_cast<const std::int64_t*>(p); return true;
        default: return false;
    }
}

}  // namespace

bool EhNulo(const ColunaResultado& c, const unsigned char* linha) {
    return *reinterpret_cast<const short*>(linha + c.deslocamentoNulo) != 0;
}

bool EhTexto(const ColunaResultado& c) { return c.tipo == SQL_TEXT || c.tipo == SQL_VARYING; }

bool EhNumero(const ColunaResultado& c) {
    return c.tipo == SQL_SHORT || c.tipo == SQL_LONG || c.tipo == SQL_INT64 || c.tipo == SQL_FLOAT ||
           c.tipo == SQL_DOUBLE || c.tipo == SQL_D_FLOAT;
}

bool EhData(const ColunaResultado& c) { return c.tipo == SQL_TYPE_DATE || c.tipo == SQL_TIMESTAMP; }

std::optional<std::int64_t> LeInteiro(const ColunaResultado& c, const unsigned char* linha) {
    if (EhNulo(c, linha)) return std::nullopt;
    std::int64_t v;
    if (!LeBruto(c, linha, v)) {
        if (c.tipo == SQL_FLOAT || c.tipo == SQL_DOUBLE) return std::llround(*LeReal(c, linha));
        if (c.tipo == SQL_BOOLEAN) return *(linha + c.deslocamento) ? 1 : 0;
        return TextoParaEscalado(*LeTexto(c, linha), 0);
    }
    if (c.escala < 0) {
        // Rounded, as a decimal with places is read into a whole number.
        const std::int64_t p10 = Potencia10(-c.escala);
        const std::int64_t q = v / p10, r = v % p10;
        if (2 * (r < 0 ? -r : r) >= p10) return v < 0 ? q - 1 : q + 1;
        return q;
    }
    return v * Potencia10(c.escala);
}

std::optional<double> LeReal(const ColunaResultado& c, const unsigned char* linha) {
    if (EhNulo(c, linha)) return std::nullopt;
    const unsigned char* p = linha + c.deslocamento;
    if (c.tipo == SQL_FLOAT) return *reinterpret_cast<const float*>(p);
    if (c.tipo == SQL_DOUBLE || c.tipo == SQL_D_FLOAT) return *reinterpret_cast<const double*>(p);
    std::int64_t v;
    if (!LeBruto(c, linha, v)) return static_cast<double>(TextoParaEscalado(*LeTexto(c, linha), 9)) / 1e9;
    // A scaled integer divided by an exact power of ten gives the double
    // nearest to the decimal value.
    if (c.escala < 0) return static_cast<double>(v) / static_cast<double>(Potencia10(-c.escala));
    return static_cast<double>(v * Potencia10(c.escala));
}

std::optional<std::int64_t> LeInteiroEscalado(const ColunaResultado& c, const unsigned char* linha, int casas) {
    std::int64_t v;
    if (EhNulo(c, linha) || !LeBruto(c, linha, v)) return std::nullopt;
    // The column holds v × 10^escala; as places of `casas`: v × 10^(escala + casas).
    const int deslocamento = c.escala + casas;
    if (deslocamento < 0 || deslocamento > 9) return std::nullopt;
    const std::int64_t fator = Potencia10(deslocamento);
    if (v > INT64_MAX / fator || v < INT64_MIN / fator) return std::nullopt;
    return v * fator;
}

std::optional<Data> LeData(const ColunaResultado& c, const unsigned char* linha) {
    if (EhNulo(c, linha)) return std::nullopt;
    if (EhData(c)) {
        const auto dias = *reinterpret_cast<const ISC_DATE*>(linha + c.deslocamento);
        return Data{std::chrono::sys_days{std::chrono::days{dias - DiasAte1970}}};
    }
    Data d;
    const std::string t = *LeTexto(c, linha);
    if (!TextoParaData(t, d)) ErroConversao(t);
    return d;
}

std::optional<std::string_view> VistaTexto(const ColunaResultado& c, const unsigned char* linha) {
    if (EhNulo(c, linha)) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(linha + c.deslocamento);
    if (c.tipo == SQL_TEXT) return std::string_view(p, c.tamanho);
    unsigned short n;
    std::memcpy(&n, p, sizeof n);
    return std::string_view(p + 2, n);
}

std::optional<std::string> LeTexto(const ColunaResultado& c, const unsigned char* linha) {
    if (EhNulo(c, linha)) return std::nullopt;
    const unsigned char* p = linha + c.deslocamento;
    switch (c.tipo) {
        case SQL_TEXT: return std::string(reinterpret_cast<const char*>(p), c.tamanho);
        case SQL_VARYING: {
            unsigned short n;
            std::memcpy(&n, p, sizeof n);
            return std::string(reinterpret_cast<const char*>(p + 2), n);
        }
        case SQL_SHORT:
        case SQL_LONG:
        case SQL_INT64: {
            std::int64_t v = 0;
            LeBruto(c, linha, v);
            return TextoDoEscalado(v, c.escala);
        }
        case SQL_FLOAT:
        case SQL_DOUBLE: {
            char t[64];
            std::snprintf(t, sizeof t, "%.15g", *LeReal(c, linha));
            return std::string(t);
        }
        case SQL_TYPE_DATE:
        case SQL_TIMESTAMP: return TextoData(*LeData(c, linha));
        case SQL_BOOLEAN: return std::string(*p ? "True" : "False");
        default: throw ErroBanco("tipo de coluna não suportado: " + std::to_string(c.tipo));
    }
}

}  // namespace fb
