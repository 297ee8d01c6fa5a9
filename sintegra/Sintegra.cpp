/*
 * Writes the Sintegra file: each RegistroXX method builds one fixed-width Linha, converts its text
 * arguments from UTF-8, counts the record and hands the line to GravaLinha. GravaLinha buffers
 * lines and Descarrega writes the buffer to a temporary file that AbreArquivo created beside the
 * target. FechaArquivo flushes, finishes and renames that file onto the target, and
 * AbandonaArquivo removes it instead. All text conversions share the scratch string campo_, so
 * each field must be consumed before the next one is prepared. Registro90 reads the per-type
 * counters, so it runs after the records it totals.
 */
#include "Sintegra.h"

#include "Campos.h"
#include "ErroSistema.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace sintegra {

namespace {

// The software house that supplies this program, as record 88SF declares it.
constexpr std::string_view FornecedorNome = "NELVORA SISTEMAS LTDA";
constexpr std::string_view FornecedorCNPJ = "45997418000153";
// Two telephone numbers of eleven digits each: 0 + area code + number.
constexpr std::string_view FornecedorTelefones = "0473322110004733221101";
constexpr std::string_view FornecedorEmail = "sintegra@nelvora.com.br";

// Steps applied to a text field before it is aligned, in this order.
enum Regra : unsigned {
    // Bit flags combined with |. Prepara tests each bit and applies the chosen steps in the order
    // of its own code, whatever order the caller wrote them in.
    Nada = 0,
    Aparado = 1,       // rule 4
    SemPontuacao = 2,  // rule 3
    Digitos = 4,       // numeric contact fields keep only their digits
    // A CNPJ, digits or the letters of the alphanumeric CNPJ: upper-case, and
    // without the blanks a typed number carries, so that a valid one always
    // fits its 14 positions whole.
    Identidade = 8,
};

// 262144 bytes, which is exactly 2048 lines of 126 bytes plus CR LF (128 bytes each).
constexpr std::size_t TamanhoBuffer = 1 << 18;

// Shared by every writer in the process. Together with the process id it gives each temporary name
// its own number, even when two writers open files at once.
std::atomic<unsigned> SequenciaTemporario{0};

}  // namespace

// The base message is built from the parameters before the members move them away. Bases are
// initialised before members, so this order is guaranteed. With registro "50", referencia "nota
// 123" and positions 1 to 13, the message begins "Não foi possível gravar o registro 50, nota 123:
// o valor …". With an empty referencia it drops the ", nota 123".
ErroValorCampo::ErroValorCampo(std::string registro, std::string campo, int posicaoInicial, int posicaoFinal,
                               std::string valor, std::string referencia, const std::string& problema)
    : std::runtime_error("Não foi possível gravar o registro " + registro +
                         (referencia.empty() ? "" : ", " + referencia) + ": o valor " + valor + " do campo \"" + campo +
                         "\" (posições " + std::to_string(posicaoInicial) + " a " + std::to_string(posicaoFinal) +
                         ") " + problema + ". Corrija esse valor na origem e exporte novamente."),
      registro_(std::move(registro)),
      campo_(std::move(campo)),
      valor_(std::move(valor)),
      referencia_(std::move(referencia)),
      posicaoInicial_(posicaoInicial),
      posicaoFinal_(posicaoFinal) {}

std::string RemovePontuacao(std::string_view texto) {
    std::string s(texto);
    TiraPontuacao(s);
    return s;
}

// Counts characters by skipping UTF-8 continuation bytes (10xxxxxx). It cuts at the lead byte of
// the first character beyond `largura`, so a multi-byte character is never split. "São" (S, C3,
// A3, o) at width 2 cuts at byte 3, giving "Sã". At width 5 it counts 3 characters and gets 2 fill
// characters on the left.
std::string AlinhaDireita(std::string_view valor, int largura, char preenchimento) {
    // A zero or negative width yields an empty string, not the value.
    if (largura <= 0) return {};
    // Count characters, not bytes: a UTF-8 continuation byte starts no character.
    std::size_t caracteres = 0;
    std::size_t corte = valor.size();
    for (std::size_t i = 0; i < valor.size(); ++i) {
        if ((static_cast<unsigned char>(valor[i]) & 0xC0) == 0x80) continue;
        if (caracteres == static_cast<std::size_t>(largura)) {
            corte = i;
            break;
        }
        ++caracteres;
    }
    // A longer value keeps its first `largura` characters, unpadded.
    if (corte < valor.size()) return std::string(valor.substr(0, corte));
    return std::string(static_cast<std::size_t>(largura) - caracteres, preenchimento) + std::string(valor);
}

tSintegra::tSintegra(std::string caminho) : caminho_(std::move(caminho)) {}

// A writer destroyed without FechaArquivo, for instance while an exception unwinds, removes its
// temporary file.
tSintegra::~tSintegra() { AbandonaArquivo(); }

namespace {

// Temporary files of this target left by runs whose process is gone (killed,
// or a power cut): "NAME.~PID-N.tmp" beside the target.
void RemoveTemporariosAbandonados(const std::string& alvo) {
    namespace fs = std::filesystem;
    const fs::path caminho(alvo);
    const std::string prefixo = caminho.filename().string() + ".~";
    std::error_code e;
    // A bare file name is looked for in the current folder.
    const fs::path pasta = caminho.has_parent_path() ? caminho.parent_path() : fs::path(".");
    // With the error_code overload, a folder that cannot be read yields an empty range, so the
    // sweep is skipped without raising.
    for (const auto& entrada : fs::directory_iterator(pasta, e)) {
        const std::string nome = entrada.path().filename().string();
        // Keeps only names longer than the prefix plus ".tmp" that start with "NAME.~" and end in
        // ".tmp".
        if (nome.size() <= prefixo.size() + 4 || nome.compare(0, prefixo.size(), prefixo) != 0 ||
            nome.compare(nome.size() - 4, 4, ".tmp") != 0)
            continue;
        const std::string resto = nome.substr(prefixo.size());
        const auto hifen = resto.find('-');
        // The rest must be digits up to the first hyphen, with at least one digit. "1234-7.tmp"
        // passes (the hyphen is at 4 and so is the first non-digit). "12a4-7.tmp" and "-7.tmp" are
        // skipped.
        if (hifen == 0 || hifen == std::string::npos || resto.find_first_not_of("0123456789") != hifen) continue;
        // strtol stops at the hyphen, so "1234-7.tmp" gives 1234.
        const long pid = std::strtol(resto.c_str(), nullptr, 10);
        // Files of this very process are never touched, since another writer here may still be
        // filling one.
        if (pid <= 0 || pid == IdDoProcesso()) continue;
        // A failed removal is ignored; the file is tried again at the next opening.
        if (!ProcessoExiste(pid)) fs::remove(entrada.path(), e);
    }
}

}  // namespace

bool tSintegra::AbreArquivo(std::string_view nomeArquivo) {
    // Any file this writer still has open is closed and its temporary removed first, so reopening
    // never leaves one behind. The counters are not reset here.
    AbandonaArquivo();
    // Plain concatenation: caminho_ must already end with the separator.
    nomeArquivoCompleto_ = caminho_ + std::string(nomeArquivo);
    RemoveTemporariosAbandonados(nomeArquivoCompleto_);
    // The temporary file lies beside the target, so that moving it onto the
    // target name at the end is a rename within one file system.
    for (int tentativa = 0; tentativa < 100; ++tentativa) {
        // "NAME.~PID-N.tmp", the exact form that RemoveTemporariosAbandonados recognises.
        nomeTemporario_ = nomeArquivoCompleto_ + ".~" + std::to_string(IdDoProcesso()) + "-" +
                          std::to_string(SequenciaTemporario++) + ".tmp";
        // Only EEXIST leads to another name, with the next sequence number. Any other result,
        // success or a different error, ends the loop, and there are at most 100 tries.
        if (arquivo_.Cria(nomeTemporario_) != EEXIST) break;
    }
    // nomeTemporario_ is cleared on failure, so AbandonaArquivo will not remove a file this writer
    // did not create.
    if (!arquivo_.Aberto()) {
        nomeTemporario_.clear();
        return false;
    }
    // The buffer exists only while a file is open; FechaArquivo releases it.
    buffer_.resize(TamanhoBuffer);
    usado_ = 0;
    return true;
}

// nomeArquivoCompleto_ is set by AbreArquivo even when creation fails, so this names the file that
// was attempted.
std::string tSintegra::MensagemFalhaCriacao() const {
    return "Não foi possível criar o arquivo " + nomeArquivoCompleto_ + " no caminho especificado.";
}

// Never returns. `acao` is the verb put into the message ("gravar" or "fechar"), and `erro` a
// system error number described by DescricaoErroSistema.
void tSintegra::FalhaGravacao(const char* acao, int erro) const {
    throw ErroArquivo(std::string("Não foi possível ") + acao + " o arquivo " + nomeArquivoCompleto_ + ": " +
                      DescricaoErroSistema(erro) + ".");
}

void tSintegra::Descarrega() {
    const int erro = arquivo_.Grava(buffer_.data(), usado_);
    // The buffer is emptied before the error is checked, so after a failed write the buffered
    // lines are dropped, not written twice.
    usado_ = 0;
    if (erro != 0) FalhaGravacao("gravar", erro);
}

// Linha gets a pointer to referencia_, not a copy, so an ErroValorCampo raised while the line is
// built names the current reference. A Linha must not outlive its writer.
Linha tSintegra::NovaLinha(std::string_view registro) const { return Linha(registro, &referencia_); }

void tSintegra::GravaLinha(const Linha& l) {
    const char* linha = l.Completa();  // a line of another length is never written
    // Writing while no file is open raises ErroArquivo with EBADF. Completa has already run above,
    // so a malformed line raises first.
    if (!arquivo_.Aberto()) FalhaGravacao("gravar", EBADF);
    // Flushes when the 128 bytes of this line would overflow the buffer. At 2047 lines held,
    // usado_ is 262016, and 262016 + 128 still fits.
    if (usado_ + TamanhoLinha + 2 > buffer_.size()) Descarrega();
    char* p = buffer_.data() + usado_;
    std::memcpy(p, linha, TamanhoLinha);
    p[TamanhoLinha] = '\r';
    p[TamanhoLinha + 1] = '\n';
    usado_ += TamanhoLinha + 2;
}

// On failure the temporary file is abandoned and the error is rethrown. On success the file exists
// only under nomeArquivoCompleto_.
void tSintegra::FechaArquivo(const std::function<void(const std::string&)>& antesDePublicar) {
    // Closing a writer that is not open raises ErroArquivo with EBADF and touches nothing.
    if (!arquivo_.Aberto()) FalhaGravacao("fechar", EBADF);
    try {
        // Flushing and Conclui come before the hook, so the hook sees the complete bytes, and the
        // rename comes last, so the real name never shows a partial file.
        Descarrega();
        if (const int erro = arquivo_.Conclui(); erro != 0) FalhaGravacao("fechar", erro);
        if (antesDePublicar) antesDePublicar(nomeTemporario_);
        if (const int erro = RenomeiaArquivo(nomeTemporario_, nomeArquivoCompleto_); erro != 0)
            FalhaGravacao("fechar", erro);
    } catch (...) {
        AbandonaArquivo();
        throw;
    }
    // Cleared so that a later AbandonaArquivo or the destructor finds nothing to remove under the
    // old name.
    nomeTemporario_.clear();
    buffer_.clear();
    // Gives back the 256 KiB until the next AbreArquivo.
    buffer_.shrink_to_fit();
}

void tSintegra::AbandonaArquivo() {
    // The handle is closed before the file is removed.
    arquivo_.Fecha();
    if (!nomeTemporario_.empty()) {
        std::error_code e;
        // The error_code overload does not throw, so this can run from the destructor and from
        // FechaArquivo's catch block.
        std::filesystem::remove(nomeTemporario_, e);
        nomeTemporario_.clear();
    }
    // Anything still buffered is dropped.
    usado_ = 0;
}

namespace {

// Converts a UTF-8 argument into the writer's scratch field, then applies the rules.
const std::string& Prepara(std::string& campo, std::string_view utf8, unsigned regras) {
    // Cleared because AcrescentaWindows1252 appends to its output.
    campo.clear();
    AcrescentaWindows1252(utf8, campo);
    // Trimming runs before punctuation removal. " 12.345-6 " with Aparado | SemPontuacao becomes
    // "123456".
    if (regras & Aparado) AparaEspacosEm(campo);
    if (regras & SemPontuacao) TiraPontuacao(campo);
    if (regras & Digitos) SoDigitos(campo);
    // Removes blanks anywhere in the text, not only at the ends, and upper-cases ASCII letters
    // only: "ab 12" becomes "AB12".
    if (regras & Identidade) {
        std::erase(campo, ' ');
        for (char& c : campo)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // The returned reference is `campo` itself, which the next Prepara on the same string
    // overwrites.
    return campo;
}

// Whether the rules would leave a text as it is: printable ASCII only (which
// the conversion keeps), and nothing that a rule asked for takes away or
// changes.
bool JaPreparado(std::string_view texto, unsigned regras) {
    // Only the ends matter here, since trimming removes blanks only there.
    if ((regras & Aparado) && !texto.empty() && (texto.front() == ' ' || texto.back() == ' ')) return false;
    for (const char c : texto) {
        if (c < 0x20 || c >= 0x7F) return false;  // a negative char is not ASCII either
        // The same six characters that RemovePontuacao deletes.
        if ((regras & SemPontuacao) && (c == '.' || c == ',' || c == '-' || c == '_' || c == '|' || c == '/'))
            return false;
        if ((regras & Digitos) && (c < '0' || c > '9')) return false;
        if ((regras & Identidade) && (c == ' ' || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// The field a text makes under the rules: the text itself when they would not
// change it (the common case, and no copy), else Prepara's result in `campo`.
std::string_view Campo(std::string& campo, std::string_view utf8, unsigned regras) {
    // Returns a view of the caller's argument, valid for as long as that argument is, with no
    // conversion and no copy.
    if (JaPreparado(utf8, regras)) return utf8;
    return Prepara(campo, utf8, regras);
}

// The document number of records 50 and 54: punctuation removed, and when longer
// than six characters its last six, as the tax authority asks of electronic notes.
const std::string& NumeroDocumento(std::string& campo, std::string_view utf8) {
    // "000.123.4567" loses its dots to "0001234567", and the last six characters, "234567",
    // remain.
    Prepara(campo, utf8, SemPontuacao);
    UltimosCaracteres(campo, 6);
    return campo;
}

}  // namespace

// ---------------------------------------------------------------- 10, 11, 90

void tSintegra::Registro10(std::string_view CNPJ, std::string_view InscricaoEstadual, std::string_view NomeContribuinte,
                           std::string_view Municipio, std::string_view UF, std::string_view Fax,
                           sintegra::Data DataInicial, sintegra::Data DataFinal, std::int64_t CodigoEstrutura,
                           std::int64_t CodigoNatureza, std::int64_t CodigoFinalidade) {
    // campo_ is shared by every field. In a chained call the preceding call completes before the
    // next argument is evaluated (C++17), so each field is written into the line before the next
    // Campo overwrites campo_.
    Linha l = NovaLinha("10");
    // The widths, with the two code characters and eight per date, add up to 126.
    l.Direita(Campo(campo_, CNPJ, SemPontuacao | Identidade), 14, '0')
        .Esquerda(Campo(campo_, InscricaoEstadual, SemPontuacao), 14, ' ')
        .Esquerda(Campo(campo_, NomeContribuinte, Nada), 35, ' ')
        .Esquerda(Campo(campo_, Municipio, Nada), 30, ' ')
        .Esquerda(Campo(campo_, UF, Nada), 2, ' ');
    // The fax is DDD and number joined; a DDD written with its leading zero
    // ("048") makes one digit too many, and it is that zero that must go.
    Prepara(campo_, Fax, Digitos);
    // "(048) 1234-5678" gives "04812345678" (11 digits); keeping the last ten gives "4812345678".
    UltimosCaracteres(campo_, 10);
    // Right alignment with zeros pads a shorter number on the left.
    l.Direita(campo_, 10, '0')
        .Data(DataInicial)
        .Data(DataFinal)
        .Inteiro("Código da identificação da estrutura do arquivo", CodigoEstrutura, 1)
        .Inteiro("Código da natureza das operações informadas", CodigoNatureza, 1)
        .Inteiro("Código da finalidade do arquivo", CodigoFinalidade, 1);
    GravaLinha(l);
}

void tSintegra::Registro11(std::string_view Logradouro, std::string_view Numero, std::string_view Complemento,
                           std::string_view Bairro, std::string_view CEP, std::string_view NomeContato,
                           std::string_view Telefone) {
    Linha l = NovaLinha("11");
    // Numero keeps only digits and is right-aligned with zeros in 5 positions; the telephone is
    // handled the same way in 12.
    l.Esquerda(Campo(campo_, Logradouro, Nada), 34, ' ')
        .Direita(Campo(campo_, Numero, Digitos), 5, '0')
        .Esquerda(Campo(campo_, Complemento, Nada), 22, ' ')
        .Esquerda(Campo(campo_, Bairro, Nada), 15, ' ')
        .Esquerda(Campo(campo_, CEP, Digitos), 8, '0')
        .Esquerda(Campo(campo_, NomeContato, Nada), 28, ' ')
        .Direita(Campo(campo_, Telefone, Digitos), 12, '0');
    GravaLinha(l);
}

void tSintegra::Registro90(std::string_view CNPJ, std::string_view InscricaoEstadual, std::string_view TipoTotalizado,
                           std::int64_t Total) {
    // A type with no records writes no 90 line and is not counted.
    if (Total <= 0) return;
    ++qtdTotal_;
    // Every 90 line carries the number of 90 lines of the file: one per type
    // with records, plus the "99" line.
    int linhas90 = 1;
    // Counts are read at call time, so the 90 lines come after every other record. With only 50,
    // 54 and 75 present, linhas90 is 1 + 3 = 4. It is at most 8, which fits its one-digit field.
    for (auto qtd : {qtd50_, qtd54_, qtd60_, qtd61_, qtd74_, qtd75_, qtd88_})
        if (qtd > 0) ++linhas90;
    Linha l = NovaLinha("90");
    l.Direita(Campo(campo_, CNPJ, SemPontuacao | Identidade), 14, '0')
        .Esquerda(Campo(campo_, InscricaoEstadual, SemPontuacao), 14, ' ')
        .Direita(Campo(campo_, TipoTotalizado, Nada), 2, '0')
        .Inteiro("Total de registros", Total, 8)
        .Brancos(85)
        .InteiroEsquerda("Número de registros tipo 90", linhas90, 1, '0');
    GravaLinha(l);
}

// ---------------------------------------------------------------- 50, 54

void tSintegra::Registro50(std::string_view CNPJ, std::string_view InscricaoEstadual, sintegra::Data DataEmissao,
                           std::string_view UF, std::string_view Modelo, std::string_view Serie,
                           std::string_view Numero, std::string_view CFOP, std::string_view Emitente, double ValorTotal,
                           double BaseCalculoICMS, double ValorICMS, double IsentaNaoTributada, double Outras,
                           double Aliquota, std::string_view Situacao) {
    // qtd50_ and qtdTotal_ are what Registro90 later totals.
    ++qtd50_;
    ++qtdTotal_;
    Linha l = NovaLinha("50");
    l.Direita(Campo(campo_, CNPJ, SemPontuacao | Identidade), 14, '0');
    // An Inscrição Estadual left blank is declared "ISENTO".
    Prepara(campo_, InscricaoEstadual, Aparado);
    if (campo_.empty()) campo_ = "ISENTO";
    TiraPontuacao(campo_);
    l.Esquerda(campo_, 14, ' ')
        .Data(DataEmissao)
        .Esquerda(Campo(campo_, UF, SemPontuacao), 2, ' ')
        .Esquerda(Campo(campo_, Modelo, SemPontuacao), 2, ' ')
        .Esquerda(Campo(campo_, Serie, SemPontuacao), 3, ' ')
        .Direita(NumeroDocumento(campo_, Numero), 6, '0')
        .Direita(Campo(campo_, CFOP, SemPontuacao), 4, '0')
        .Direita(Campo(campo_, Emitente, SemPontuacao), 1, ' ')
        .Valor("Valor total", ValorTotal, 13, 2)
        .Valor("Base de cálculo do ICMS", BaseCalculoICMS, 13, 2)
        .Valor("Valor do ICMS", ValorICMS, 13, 2)
        .Valor("Isenta ou não tributada", IsentaNaoTributada, 13, 2)
        .Valor("Outras", Outras, 13, 2)
        .Valor("Alíquota", Aliquota, 4, 2)
        .Esquerda(Campo(campo_, Situacao, SemPontuacao), 1, ' ');
    GravaLinha(l);
}

void tSintegra::Registro54(std::string_view CNPJ, std::string_view Modelo, std::string_view Serie,
                           std::string_view Numero, std::string_view CFOP, std::string_view CST,
                           std::string_view NumeroItem, std::string_view CodigoProduto, double Quantidade,
                           double ValorProduto, double ValorDesconto, double BaseCalculoICMS, double BaseCalculoICMSST,
                           double ValorIPI, double AliquotaICMS) {
    ++qtd54_;
    ++qtdTotal_;
    Linha l = NovaLinha("54");
    // Unlike record 50, Modelo, Serie and CFOP keep their punctuation here (Nada).
    l.Direita(Campo(campo_, CNPJ, SemPontuacao | Identidade), 14, '0')
        .Esquerda(Campo(campo_, Modelo, Nada), 2, ' ')
        .Esquerda(Campo(campo_, Serie, Nada), 3, ' ')
        .Direita(NumeroDocumento(campo_, Numero), 6, '0')
        .Direita(Campo(campo_, CFOP, Nada), 4, '0')
        .Direita(Campo(campo_, CST, Nada), 3, ' ')
        .NumeroEmTexto("Número do item", Campo(campo_, NumeroItem, Nada), 3)
        .Esquerda(Campo(campo_, CodigoProduto, Nada), 14, ' ')
        .Valor("Quantidade", Quantidade, 11, 3)
        .Valor("Valor do produto", ValorProduto, 12, 2)
        .Valor("Valor do desconto ou despesa acessória", ValorDesconto, 12, 2)
        .Valor("Base de cálculo do ICMS", BaseCalculoICMS, 12, 2)
        .Valor("Base de cálculo do ICMS de substituição tributária", BaseCalculoICMSST, 12, 2)
        .Valor("Valor do IPI", ValorIPI, 12, 2)
        .Valor("Alíquota do ICMS", AliquotaICMS, 4, 2);
    GravaLinha(l);
}

// ---------------------------------------------------------------- 60

void tSintegra::Registro60M(std::string_view NumeroSerie, std::string_view NumeroOrdem, sintegra::Data DataEmissao,
                            std::string_view ModeloDocumento, std::int64_t COOInicial, std::int64_t COOFinal,
                            std::int64_t ContadorReducaoZ, std::int64_t ContadorReinicioOperacao, double VendaBruta,
                            double GrandeTotal) {
    ++qtd60_;
    ++qtdTotal_;
    Linha l = NovaLinha("60M");
    namespace L = larguras60;
    l.Data(DataEmissao)
        .Esquerda(Campo(campo_, NumeroSerie, Nada), L::SerieEquipamento, ' ')
        .NumeroEmTexto("Número de ordem sequencial do equipamento", Campo(campo_, NumeroOrdem, Nada), L::NumeroOrdem)
        .Direita(Campo(campo_, ModeloDocumento, Nada), 2, '0')
        .Inteiro("Contador de ordem de operação no início do dia", COOInicial, L::COO)
        .Inteiro("Contador de ordem de operação no fim do dia", COOFinal, L::COO)
        .Inteiro("Contador de redução Z", ContadorReducaoZ, L::ContadorReducaoZ)
        .Inteiro("Contador de reinício de operação", ContadorReinicioOperacao, L::ContadorReinicio)
        .Valor("Venda bruta diária", VendaBruta, L::VendaBruta, L::Decimais)
        .Valor("Totalizador geral", GrandeTotal, L::GrandeTotal, L::Decimais)
        .Brancos(37);
    GravaLinha(l);
}

void tSintegra::Registro60A(std::string_view NumeroSerie, std::string_view Aliquota, sintegra::Data DataEmissao,
                            double Valor) {
    ++qtd60_;
    ++qtdTotal_;
    Linha l = NovaLinha("60A");
    l.Data(DataEmissao).Esquerda(Campo(campo_, NumeroSerie, Nada), 20, ' ');
    // The typed-in codes FF, II and NN stand for the one-letter codes F, I and N.
    Prepara(campo_, Aliquota, Aparado);
    if (campo_ == "FF") campo_ = "F";
    else if (campo_ == "II") campo_ = "I";
    else if (campo_ == "NN") campo_ = "N";
    else Prepara(campo_, Aliquota, Nada);
    l.Esquerda(campo_, larguras60::Aliquota, ' ')
        .Valor("Valor acumulado no totalizador parcial", Valor, larguras60::ValorTotalizador, larguras60::Decimais)
        .Brancos(79);
    GravaLinha(l);
}

void tSintegra::Registro60D(std::string_view NumeroSerie, std::string_view CodigoProduto, sintegra::Data DataEmissao,
                            std::string_view Aliquota, double Quantidade, double Valor, double BaseCalculoICMS,
                            double ValorICMS) {
    ++qtd60_;
    ++qtdTotal_;
    Linha l = NovaLinha("60D");
    // The record ends with 19 blanks to reach 126.
    l.Data(DataEmissao)
        .Esquerda(Campo(campo_, NumeroSerie, Nada), 20, ' ')
        .Esquerda(Campo(campo_, CodigoProduto, Nada), 14, ' ')
        .Valor("Quantidade", Quantidade, 13, 3)
        .Valor("Valor acumulado do produto", Valor, 16, 2)
        .Valor("Base de cálculo do ICMS", BaseCalculoICMS, 16, 2)
        .Esquerda(Campo(campo_, Aliquota, Nada), 4, ' ')
        .Valor("Valor do ICMS", ValorICMS, 13, 2)
        .Brancos(19);
    GravaLinha(l);
}

void tSintegra::Registro60I(std::string_view NumeroSerie, std::string_view ModeloDocumento, sintegra::Data DataEmissao,
                            std::string_view CodigoProduto, std::string_view Aliquota, std::int64_t NumeroDocumento,
                            std::int64_t NumeroItem, double Quantidade, double Valor, double BaseCalculoICMS,
                            double ValorICMS) {
    ++qtd60_;
    ++qtdTotal_;
    Linha l = NovaLinha("60I");
    // NumeroDocumento here is the integer parameter, which hides the helper of that name in this
    // method.
    l.Data(DataEmissao)
        .Esquerda(Campo(campo_, NumeroSerie, Nada), 20, ' ')
        .Esquerda(Campo(campo_, ModeloDocumento, Nada), 2, ' ')
        .Inteiro("Número de ordem do documento fiscal", NumeroDocumento, 6)
        .Inteiro("Número do item", NumeroItem, 3)
        .Esquerda(Campo(campo_, CodigoProduto, Nada), 14, ' ')
        .Valor("Quantidade", Quantidade, 13, 3)
        .Valor("Valor do produto", Valor, 13, 2)
        .Valor("Base de cálculo do ICMS", BaseCalculoICMS, 12, 2)
        .Esquerda(Campo(campo_, Aliquota, Nada), 4, ' ')
        .Valor("Valor do ICMS", ValorICMS, 12, 2)
        .Brancos(16);
    GravaLinha(l);
}

void tSintegra::Registro60R(std::string_view MesAno, std::string_view CodigoProduto, std::string_view Aliquota,
                            double Quantidade, double Valor, double BaseCalculoICMS) {
    ++qtd60_;
    ++qtdTotal_;
    Linha l = NovaLinha("60R");
    l.Esquerda(Campo(campo_, MesAno, Nada), 6, ' ')
        .Esquerda(Campo(campo_, CodigoProduto, Nada), 14, ' ')
        .Valor("Quantidade", Quantidade, 13, 3)
        .Valor("Valor acumulado do produto", Valor, 16, 2)
        .Valor("Base de cálculo do ICMS", BaseCalculoICMS, 16, 2)
        .Esquerda(Campo(campo_, Aliquota, Nada), 4, ' ')
        .Brancos(54);
    GravaLinha(l);
}

// ---------------------------------------------------------------- 61, 61R, 74, 75

void tSintegra::Registro61(std::int64_t Modelo, std::string_view Serie, sintegra::Data DataEmissao,
                           std::int64_t NumeroInicial, std::int64_t NumeroFinal, double ValorTotal,
                           double BaseCalculoICMS, double ValorICMS, double IsentaNaoTributada, double Outras,
                           double Aliquota) {
    ++qtd61_;
    ++qtdTotal_;
    Linha l = NovaLinha("61");
    // The two 14-blank fields occupy the positions where record 50 carries CNPJ and Inscrição
    // Estadual; the fields add up to 126.
    l.Brancos(14)
        .Brancos(14)
        .Data(DataEmissao)
        .Inteiro("Modelo", Modelo, 2)
        .Esquerda(Campo(campo_, Serie, Nada), 3, ' ')
        .Brancos(2)
        .Inteiro("Número inicial de ordem", NumeroInicial, 6)
        .Inteiro("Número final de ordem", NumeroFinal, 6)
        .Valor("Valor total", ValorTotal, 13, 2)
        .Valor("Base de cálculo do ICMS", BaseCalculoICMS, 13, 2)
        .Valor("Valor do ICMS", ValorICMS, 12, 2)
        .Valor("Isenta ou não tributada", IsentaNaoTributada, 13, 2)
        .Valor("Outras", Outras, 13, 2)
        .Valor("Alíquota", Aliquota, 4, 2)
        .Brancos(1);
    GravaLinha(l);
}

void tSintegra::Registro61R(std::int64_t Mes, std::int64_t Ano, std::string_view CodigoProduto, double Quantidade,
                            double Valor, double BaseCalculoICMS, double Aliquota) {
    ++qtd61_;
    ++qtdTotal_;
    Linha l = NovaLinha("61R");
    // The year is aligned left with blank fill, unlike the month's Inteiro.
    l.Inteiro("Mês de emissão", Mes, 2)
        .InteiroEsquerda("Ano de emissão", Ano, 4, ' ')
        .Esquerda(Campo(campo_, CodigoProduto, Nada), 14, ' ')
        .Valor("Quantidade", Quantidade, 13, 3)
        .Valor("Valor bruto", Valor, 16, 2)
        .Valor("Base de cálculo do ICMS", BaseCalculoICMS, 16, 2)
        .Valor("Alíquota", Aliquota, 4, 2)
        .Brancos(54);
    GravaLinha(l);
}

void tSintegra::Registro74(std::string_view CodigoProduto, sintegra::Data DataInventario, std::string_view UF,
                           double Quantidade, double Valor) {
    ++qtd74_;
    ++qtdTotal_;
    Linha l = NovaLinha("74");
    // Apart from the date, product, quantity, value and UF, every position is fixed: the "1", 14
    // zeros and blanks.
    l.Data(DataInventario)
        .Esquerda(Campo(campo_, CodigoProduto, Nada), 14, ' ')
        .Valor("Quantidade do produto", Quantidade, 13, 3)
        .Valor("Valor do produto", Valor, 13, 2)
        .Fixo("1")  // goods owned and held by the informant
        .Zeros(14)
        .Brancos(14)
        .Esquerda(Campo(campo_, UF, Nada), 2, ' ')
        .Brancos(45);
    GravaLinha(l);
}

void tSintegra::Registro75(std::string_view CodigoProduto, std::string_view CodigoNCM, sintegra::Data DataInicial,
                           sintegra::Data DataFinal, std::string_view Descricao, std::string_view Unidade,
                           double AliquotaIPI, double AliquotaICMS, double ReducaoBaseCalculoICMS,
                           double BaseCalculoICMSST) {
    ++qtd75_;
    ++qtdTotal_;
    Linha l = NovaLinha("75");
    l.Data(DataInicial)
        .Data(DataFinal)
        .Esquerda(Campo(campo_, CodigoProduto, Nada), 14, ' ')
        .Direita(Campo(campo_, CodigoNCM, Nada), 8, ' ')
        .Esquerda(Campo(campo_, Descricao, Nada), 53, ' ')
        .Esquerda(Campo(campo_, Unidade, Nada), 6, ' ')
        .Valor("Alíquota do IPI", AliquotaIPI, 5, 2)
        .Valor("Alíquota do ICMS", AliquotaICMS, 4, 2)
        .Valor("Redução da base de cálculo do ICMS", ReducaoBaseCalculoICMS, 5, 2)
        .Valor("Base de cálculo do ICMS de substituição tributária", BaseCalculoICMSST, 13, 2);
    GravaLinha(l);
}

// ---------------------------------------------------------------- 88

void tSintegra::Registro88SF() {
    ++qtd88_;
    ++qtdTotal_;
    Linha l = NovaLinha("88SF");
    // Constants only, so no conversion: Esquerda pads the name and email, and Fixo writes the CNPJ
    // and both telephones as they stand (4 + 35 + 14 + 22 + 50 + 1 = 126).
    l.Esquerda(FornecedorNome, 35, ' ')
        .Fixo(FornecedorCNPJ)
        .Fixo(FornecedorTelefones)
        .Esquerda(FornecedorEmail, 50, ' ')
        .Fixo("1");
    GravaLinha(l);
}

void tSintegra::Registro88EC(std::string_view NomeResponsavel, std::string_view CPF, std::string_view CRC,
                             std::string_view Telefone, std::string_view Email, std::string_view Indicador) {
    ++qtd88_;
    ++qtdTotal_;
    Linha l = NovaLinha("88EC");
    l.Esquerda(Campo(campo_, NomeResponsavel, Nada), 39, ' ')
        .Direita(Campo(campo_, CPF, Digitos), 11, '0')
        .Esquerda(Campo(campo_, CRC, Nada), 10, ' ');
    // DDD and number joined, like the fax of record 10: a DDD with its leading
    // zero and a nine-digit number make twelve digits, and the zero goes.
    Prepara(campo_, Telefone, Digitos);
    // "(048) 91234-5678" gives twelve digits "048912345678"; the last eleven are "48912345678".
    UltimosCaracteres(campo_, 11);
    // Aligned left with zero fill, so a shorter number gets zeros on the right.
    l.Esquerda(campo_, 11, '0')
        .Esquerda(Campo(campo_, Email, Nada), 50, ' ')
        .Esquerda(Campo(campo_, Indicador, Nada), 1, ' ');
    GravaLinha(l);
}

void tSintegra::Registro88SME(std::string_view CNPJ, std::string_view InscricaoEstadual) {
    ++qtd88_;
    ++qtdTotal_;
    Linha l = NovaLinha("88SME");
    // Here the Inscrição Estadual is right-aligned with zeros, not left-aligned with blanks as in
    // records 10 and 50.
    l.Direita(Campo(campo_, CNPJ, SemPontuacao | Identidade), 14, '0')
        .Direita(Campo(campo_, InscricaoEstadual, SemPontuacao), 14, '0')
        .Esquerda(Campo(campo_, "SEM MOVIMENTO DE ENTRADAS", Nada), 34, ' ')
        .Brancos(59);
    GravaLinha(l);
}

void tSintegra::Registro88SMS(std::string_view CNPJ, std::string_view InscricaoEstadual) {
    ++qtd88_;
    ++qtdTotal_;
    Linha l = NovaLinha("88SMS");
    l.Direita(Campo(campo_, CNPJ, SemPontuacao | Identidade), 14, '0')
        .Direita(Campo(campo_, InscricaoEstadual, SemPontuacao), 14, '0')
        .Esquerda(Campo(campo_, "SEM MOVIMENTO DE SAÍDAS", Nada), 34, ' ')
        .Brancos(59);
    GravaLinha(l);
}

}  // namespace sintegra
