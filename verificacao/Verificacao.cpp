/*
 * Checks a Sintegra fiscal file, a text of fixed-width records, while it is read in chunks.
 * TVerificadorSintegra passes each chunk to its hidden Estado, which splits the chunk at LF, works
 * out each line's record type from its leading characters and runs that type's field rules. Each
 * finding goes to a receiver callback as soon as it is found. Rules that span records keep state
 * from line to line: the record 10 period and CNPJ, notes by key, product uses and their records
 * 75, printer days and the record 90 totals. Some of these rules fire when a later record refers
 * back. The others are gathered and sent in line order by Termina, which must run once after the
 * last chunk. VerificaFluxo and VerificaCaminho feed chunks from a stream or a file, and
 * VerificaArquivo and VerificaArquivoExportado wrap them into a bounded report and its text.
 */
#include "Verificacao.h"

#include "Codigos.h"
#include "Datas.h"
#include "Identidades.h"
#include "Sistema.h"
#include "Texto.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace verificacao {

// Every level other than Erro is labelled AVISO.
const char* TextoNivel(Nivel n) { return n == Nivel::Erro ? "ERRO" : "AVISO"; }

namespace {

// The width of every record. A line of any other length is still counted, typed and ordered, but
// its fields are not checked, because C() positions would not match the layout.
constexpr std::size_t Largura = 126;
// A line longer than this is not kept whole: its length is all that matters.
constexpr std::size_t LimiteLinha = 4096;

// One value per record kind that TipoDaLinha can tell apart. The order of the enum is the index
// into Infos and porTipo, so the two must change together. TDesconhecido sits just before
// QtdTipos, so the loop in Termina that stops at it covers only the known kinds.
enum Tipo : std::uint8_t {
    T10,
    T11,
    T50,
    T51,
    T53,
    T54,
    T55,
    T56,
    T57,
    T60M,
    T60A,
    T60D,
    T60I,
    T60R,
    T61,
    T61R,
    T70,
    T71,
    T74,
    T75,
    T76,
    T77,
    T85,
    T86,
    T88SF,
    T88EC,
    T88SME,
    T88SMS,
    T88Outro,
    T90,
    TDesconhecido,
    QtdTipos
};

// nome labels the record in findings and keys RegistrosPorTipo in the summary. grupo indexes
// porGrupo.
struct InfoTipo {
    const char* nome;
    int grupo;  // the two-digit type: the order of the file and the totals of record 90
};
// The entries must follow the enum order one for one. The 60 subtypes share group 60, 61R shares
// group 61, and the 88 subtypes share group 88. TDesconhecido has no name and group 0, which no
// record uses.
constexpr InfoTipo Infos[QtdTipos] = {
    {"10", 10},   {"11", 11},   {"50", 50},    {"51", 51},    {"53", 53},  {"54", 54},  {"55", 55}, {"56", 56},
    {"57", 57},   {"60M", 60},  {"60A", 60},   {"60D", 60},   {"60I", 60}, {"60R", 60}, {"61", 61}, {"61R", 61},
    {"70", 70},   {"71", 71},   {"74", 74},    {"75", 75},    {"76", 76},  {"77", 77},  {"85", 85}, {"86", 86},
    {"88SF", 88}, {"88EC", 88}, {"88SME", 88}, {"88SMS", 88}, {"88", 88},  {"90", 90},  {"", 0},
};

// Where the values of each record come from, in the terms of any fiscal
// system (the file may come from another one): the end of "corrija ...".
const char* Origem(Tipo t) {
    // The returned phrase is appended after "Corrija " by Corrija(), so every message names the
    // place where the user should look. T88Outro and TDesconhecido fall to the default.
    switch (t) {
        case T10:
        case T88SME:
        case T88SMS:
        case T90: return "no cadastro da empresa";
        case T11: return "no endereço do cadastro da empresa";
        case T50: return "na nota fiscal ou no cadastro do cliente/fornecedor";
        case T51: return "nos valores de IPI da nota fiscal";
        case T53: return "nos valores de substituição tributária da nota fiscal";
        case T54: return "nos itens da nota fiscal";
        case T55: return "na guia de recolhimento (GNRE)";
        case T56: return "nos dados do veículo no item da nota fiscal";
        case T57: return "no lote de fabricação do item da nota fiscal";
        case T60M:
        case T60A: return "na redução Z da impressora fiscal";
        case T60D:
        case T60I:
        case T60R: return "nos cupons fiscais e seus itens";
        case T61:
        case T61R: return "nas notas fiscais de venda a consumidor (modelo 2)";
        case T70: return "no conhecimento de transporte ou no cadastro do cliente/fornecedor";
        case T71: return "nas notas fiscais que o conhecimento de transporte acoberta";
        case T74: return "no inventário (estoque) do produto";
        case T75: return "no cadastro do produto";
        case T76: return "na nota fiscal de serviço de comunicação ou no cadastro do cliente";
        case T77: return "nos itens da nota fiscal de serviço de comunicação";
        case T85: return "nos dados da declaração de exportação";
        case T86: return "nas notas fiscais e produtos da exportação";
        case T88SF: return "nos dados do fornecedor do programa que gerou o arquivo";
        case T88EC: return "no cadastro do contador da empresa";
        default: return "no documento que originou este registro";
    }
}

// What only the program that wrote the file can correct.
const std::string GereDeNovo =
    "O programa que gerou o arquivo deve seguir o leiaute do Sintegra: gere-o de novo, sem editá-lo nem "
    "convertê-lo depois.";

// Byte classes: 0 ordinary, 1 control character, 2 undefined in Windows-1252.
const std::array<std::uint8_t, 256> ClasseByte = [] {
    // Built once at static initialisation. The value-initialised array makes every byte class 0
    // first, then control characters and undefined high bytes are marked. Linha reports only the
    // first nonzero class in a line.
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 32; ++c) t[c] = 1;
    // DEL counts as a control character as well as the bytes below 32.
    t[0x7F] = 1;
    for (int c = 0x80; c < 0x100; ++c)
        if (ByteIndefinido(static_cast<unsigned char>(c))) t[c] = 2;
    return t;
}();

// Returns true for an empty view. Callers pass only fixed-width fields, so an all-zero field of
// any width passes.
bool Zeros(std::string_view s) {
    for (char c : s)
        if (c != '0') return false;
    return true;
}

// Does not check its input. Callers pass fields already found to be all digits, so "0000125" gives
// 125. Any other byte would add its distance from '0' and give a meaningless number.
std::int64_t Inteiro(std::string_view s) {
    std::int64_t n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

// A sum that stops at the largest value instead of wrapping round.
void Acumula(std::int64_t& soma, std::int64_t parcela) {
    // The builtin stores the wrapped sum and reports overflow. The result is then pinned to the
    // end of the range that the addend pushed toward, so a note's running total never changes sign
    // by wrapping.
    if (__builtin_add_overflow(soma, parcela, &soma))
        soma = parcela < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
}

// AAAAMMDD → the number AAAAMMDD when it is a real date, 0 otherwise.
int DataReal(std::string_view s) {
    // Years before 1900 are treated as not real too. The packed form year*10000+month*100+day lets
    // dates be compared as plain ints, so 20240131 < 20240201 holds.
    Data d;
    if (!LeDataCompacta(s, d) || static_cast<int>(d.year()) < 1900) return 0;
    return static_cast<int>(d.year()) * 10000 + static_cast<int>(static_cast<unsigned>(d.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(d.day()));
}

// Unpacks the int form of DataReal: 20240131 gives year 20240131/10000 = 2024, month
// 20240131/100%100 = 1 and day 31, which TextoData then formats.
std::string DataTexto(int d) {
    return TextoData(FazData(d / 10000, static_cast<unsigned>(d / 100 % 100), static_cast<unsigned>(d % 100)));
}

// A byte-wise xor-then-multiply hash. Keys of several fields are chained by passing one field's
// hash as the seed of the next, for example Hash(cnpj, Hash(modeloSerieNumero, Hash(cfop))). Every
// record that looks a key up must chain the same fields in the same order.
std::uint64_t Hash(std::string_view s, std::uint64_t h = 1469598103934665603ull) {
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// Product codes are short: a hash of their bytes read eight at a time, and
// lookups by the field itself, without making a string of it.
struct HashCodigo {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const {
        // Seeding with the length keeps apart codes whose tail is zero bytes, since the last
        // partial block is zero-padded below.
        std::uint64_t h = s.size() * 0x9E3779B97F4A7C15ull;
        while (s.size() >= 8) {
            std::uint64_t bloco;
            // memcpy reads eight bytes without assuming the field is aligned.
            std::memcpy(&bloco, s.data(), 8);
            h = (h ^ bloco) * 0xBF58476D1CE4E5B9ull;
            h ^= h >> 31;
            s.remove_prefix(8);
        }
        std::uint64_t resto = 0;
        // Copies the zero to seven bytes that remain into a zeroed word. With none left it copies
        // nothing and mixes in only zero.
        std::memcpy(&resto, s.data(), s.size());
        h = (h ^ resto) * 0x94D049BB133111EBull;
        return h ^ (h >> 29);
    }
};
// Both functors declare is_transparent, so produtos can be searched with a string_view of the
// field without building a std::string. Only a miss in UsaProduto or a try_emplace creates a key.
struct IgualCodigo {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a == b; }
};

// Quotes a field for a message after trimming its padding and passing it through ParaUTF8, so a
// blank field shows as "".
std::string Citado(std::string_view s) { return "\"" + ParaUTF8(AparaEspacos(s)) + "\""; }

// The ECF's code of a tax situation or rate: four digits, or F, I, N, CANC,
// DESC, ISS left-aligned in four characters.
bool CodigoAliquotaECF(std::string_view s) {
    // The field is four characters wide, so SoDigitos accepts exactly four digits. The word codes
    // must match with their trailing blanks.
    if (SoDigitos(s)) return true;
    return s == "F   " || s == "I   " || s == "N   " || s == "CANC" || s == "DESC" || s == "ISS ";
}

// Printer document models accepted by 60M and 60I.
bool ModeloECF(std::string_view s) { return s == "2B" || s == "2C" || s == "2D"; }

// Note models accepted by records 50, 53, 54, 56, 57, 71, 85 and 86. Registro51 tries the same
// set, one model at a time, when it looks for its 50.
bool ModeloNota(std::string_view s) {
    return s == "01" || s == "03" || s == "04" || s == "06" || s == "21" || s == "22" || s == "55";
}

// Models of the transport documents of records 70 and 71.
bool ModeloConhecimento(std::string_view s) {
    return s == "07" || s == "08" || s == "09" || s == "10" || s == "11" || s == "26" || s == "27" || s == "57";
}

// Models of the communication and telecommunication notes of records 76 and 77.
bool ModeloComunicacao(std::string_view s) { return s == "21" || s == "22"; }

// Models accepted by record 61.
bool ModeloResumo(std::string_view s) {
    return s == "02" || s == "04" || s == "13" || s == "14" || s == "15" || s == "16" || s == "18";
}

// Turns a four-digit rate into the summary's key: "1800" gives "18,00" and "0700" gives "7,00",
// because Inteiro drops the leading zero of the integer part.
std::string Aliquota(std::string_view quatro) {
    return std::to_string(Inteiro(quatro.substr(0, 2))) + "," + std::string(quatro.substr(2, 2));
}

}  // namespace

// All state of one check. Trecho feeds lines to Linha, Linha dispatches to one RegistroXX per
// line, and Termina closes the file. One Estado serves one file only, since nothing resets it.
struct TVerificadorSintegra::Estado {
    Receptor receptor;
    Resumo resumo;
    Contagem contagem;
    // Makes Termina do its work at most once.
    bool terminado = false;

    // The line being assembled across pieces.
    std::string parcial;
    // The full length of the pending line, including bytes that did not fit in parcial.
    std::size_t tamanhoParcial = 0;
    // The last byte seen of the pending line. It lets a CR be found before the LF even when
    // parcial was cut short, or when the LF arrives at the start of the next chunk.
    char ultimoByteParcial = 0;

    // The line being checked.
    std::uint64_t linha = 0;
    // A view into the caller's chunk or into parcial. It is valid only during one call of Linha.
    std::string_view l;
    // Type of the current line. Acha and Corrija also read it to name the record and the place to
    // correct.
    Tipo tipo = TDesconhecido;
    // Holds a copy, so it stays valid after the line's buffer is gone. Only values that passed the
    // check are stored, so a match means a pass.
    std::string ultimoCNPJValido;
    bool avisoCNPJAlfanumerico = false;  // told once per file

    // A file whose first line is not a Sintegra record is not checked further.
    bool naoSintegra = false;

    // Order of the file.
    int ultimoGrupo = 0;
    Tipo ultimoTipo = TDesconhecido;  // of the highest type so far
    Tipo tipoUltimaLinha = TDesconhecido;
    // The PAF-ECF signature line "EAD..." that the maker's library appends
    // after the record 90: not a record of the layout, and not counted.
    std::uint64_t linhaAssinatura = 0;
    // Lines per record kind, unknown ones included, for the summary.
    std::array<std::uint64_t, QtdTipos> porTipo{};
    // Lines per two-digit group, compared with the record 90 totals in Termina.
    std::array<std::uint64_t, 100> porGrupo{};

    // Record 10.
    bool periodo = false;
    int dataInicial = 0, dataFinal = 0;
    // Kept raw, padding included. Records 88 and 90 compare their own fields against these.
    std::string cnpj10, ie10, uf10;

    // Records 50 by document key, for their 54.
    struct Documento {
        // valor50 sums the total of every record 50 with the same key, one per rate, cancelled
        // ones included. itens sums the item values and charges of its records 54.
        std::int64_t valor50 = 0, itens = 0;
        // 0 means no record 50 yet, since lines are numbered from 1. The first record 50 of a key
        // fixes this line and the date.
        std::uint64_t linha50 = 0;
        int data = 0;
        std::uint16_t ultimoItem = 0;  // the highest item number of its 54, for 56 and 57
        // Set only when a record 54 of the note had all its summed values numeric. The totals
        // check in Termina looks only at notes with it set.
        bool temItens = false;
        bool temFrete = false;
    };
    // Keyed by Hash of CNPJ, then model, series and number, then CFOP. Records 51, 53, 54, 56 and
    // 57 rebuild the same chain from their own fields.
    std::unordered_map<std::uint64_t, Documento> documentos;
    // Filled from the CFOP direction of each record 50. The records 88SMS and 88SME check them.
    bool saidas50 = false, entradas50 = false;

    // Product codes in use and their records 75.
    struct Uso {
        // primeiro and ultimo are the widest span of dates of use seen so far, as packed ints.
        int primeiro = 0, ultimo = 0;  // dates of use; 0 when unknown
        // Left 0 when the entry was created by a record 75, so Termina does not report a product
        // that only has its 75.
        std::uint64_t linhaUso = 0;    // first line that uses it
        Tipo tipoUso = TDesconhecido;
        // Records 75 seen with this code. More than one is a finding, and only the first one's
        // dates are kept.
        std::uint32_t qtd75 = 0;
        int inicio75 = 0, fim75 = 0;
        std::uint64_t linha75 = 0;
        // Shared by UsaProduto and Registro75, so each product gets at most one finding about
        // dates outside its record 75.
        bool avisado = false;
    };
    // Codes are kept as the raw 14-character field, trailing blanks included. Uses and records 75
    // must match byte for byte.
    std::unordered_map<std::string, Uso, HashCodigo, IgualCodigo> produtos;

    // Keys of the documents that the records 71, 77 and 86 refer to: the
    // transport documents (70), the communication notes (76) and the export
    // registrations (85); and the UFs of the records 53, for the GNRE of 55.
    std::unordered_set<std::uint64_t> conhecimentos, notasComunicacao, exportacoes;
    // std::less<> lets contains and emplace take the field's string_view directly.
    std::set<std::string, std::less<>> ufs53;

    // Printer days of the 60M records read: a day is reduced once.
    std::unordered_map<std::uint64_t, std::uint64_t> diasECF;  // serial and day → line

    // The printer day opened by the last 60M.
    bool grupoECF = false;
    std::string serieECF;
    int dataECF = 0;
    std::uint64_t linha60M = 0;
    // Both values are in the file's integer units. TextoCentavos formats them as money in the
    // findings.
    std::int64_t vendaBruta = 0, soma60A = 0;
    bool tem60A = false;

    // Records 90.
    std::uint64_t linhas90 = 0;
    // At most 100 entries are kept. Later records 90 still count in linhas90 but have no
    // declaration to check.
    std::vector<std::pair<std::uint64_t, int>> declaracoes90;  // line, its count in position 126
    struct Total90 {
        std::uint64_t total = 0, linha = 0;
    };
    // Keyed by the two-digit type. Each value holds the declared total and the first record 90
    // line that declared it.
    std::map<int, Total90> totais90;

    std::vector<Achado> finais;  // rules across records, told at the end in line order

    // ---------------------------------------------------------------- findings

    void Emite(Achado a) {
        // Counted before the receiver sees the finding, so the counts include findings that a
        // receiver drops, such as those past VerificaArquivo's limit.
        if (a.NivelAchado == Nivel::Erro) ++contagem.Erros;
        else ++contagem.Avisos;
        // An empty receiver is allowed: findings are then only counted.
        if (receptor) receptor(a);
    }

    // Uses the current line and type, so it is meant for findings about the line being checked.
    void Acha(Nivel n, std::string campo, int inicio, int fim, std::string mensagem) {
        Emite({linha, Infos[tipo].nome, std::move(campo), inicio, fim, n, std::move(mensagem)});
    }
    void Erro(std::string campo, int inicio, int fim, std::string mensagem) {
        Acha(Nivel::Erro, std::move(campo), inicio, fim, std::move(mensagem));
    }
    void Aviso(std::string campo, int inicio, int fim, std::string mensagem) {
        Acha(Nivel::Aviso, std::move(campo), inicio, fim, std::move(mensagem));
    }
    // Stores a finding about another line, with that line's type, for Termina to sort and send.
    void Final(std::uint64_t naLinha, Tipo t, std::string campo, int inicio, int fim, Nivel n, std::string mensagem) {
        finais.push_back({naLinha, Infos[t].nome, std::move(campo), inicio, fim, n, std::move(mensagem)});
    }

    // Positions are 1-based and inclusive, as the layout numbers them: C(3,16) is the 14
    // characters at offsets 2 to 15. The record handlers run only on lines of Largura width, so
    // every field lies within the view.
    std::string_view C(int inicio, int fim) const {
        return l.substr(static_cast<std::size_t>(inicio - 1), static_cast<std::size_t>(fim - inicio + 1));
    }

    // The place named depends on the current tipo through Origem.
    std::string Corrija() const { return std::string("Corrija ") + Origem(tipo); }

    // ------------------------------------------------------------ field rules

    bool Numerico(const char* campo, int inicio, int fim) {
        // Returns the result so that callers can skip arithmetic on a bad field. The finding
        // quotes the field as it stands.
        if (SoDigitos(C(inicio, fim))) return true;
        Erro(campo, inicio, fim,
             std::string("O campo ") + campo + " deve ter só algarismos e tem " + Citado(C(inicio, fim)) + ". " +
                 Corrija() + ".");
        return false;
    }

    // Only a warning: the blanks carry no data, and only the program that wrote the file can fix
    // them.
    void EmBranco(const char* campo, int inicio, int fim) {
        if (!SoEspacos(C(inicio, fim)))
            Aviso(campo, inicio, fim,
                  std::string("As posições ") + std::to_string(inicio) + " a " + std::to_string(fim) +
                      " devem estar em branco e têm " + Citado(C(inicio, fim)) + ". " + GereDeNovo);
    }

    // A real date; 0 (and a finding) when it is not one.
    int Data(const char* campo, int inicio, int fim) {
        // Returns 0 on failure, so range checks that follow can skip a date already reported.
        const int d = DataReal(C(inicio, fim));
        if (d == 0)
            Erro(campo, inicio, fim,
                 std::string("O campo ") + campo + " deve ser uma data real na forma AAAAMMDD e tem " +
                     Citado(C(inicio, fim)) + ". " + Corrija() + ".");
        return d;
    }

    void DataNoPeriodo(const char* campo, int inicio, int fim, int d) {
        // Silent when there is no period or the date is 0, so a bad date gets one finding, not
        // two.
        if (!periodo || d == 0 || (d >= dataInicial && d <= dataFinal)) return;
        Erro(campo, inicio, fim,
             std::string("A data ") + DataTexto(d) + " está fora do período do arquivo (" + DataTexto(dataInicial) +
                 " a " + DataTexto(dataFinal) + "). " + Corrija() + " ou gere o arquivo do mês dessa data.");
    }

    // A month and year (MM and AAAA) in the period; returns the first and last day.
    std::pair<int, int> MesNoPeriodo(const char* campo, int inicio, int fim, std::string_view mes,
                                     std::string_view ano) {
        // Both parts must be digits before Inteiro may read them.
        if (!SoDigitos(mes) || !SoDigitos(ano)) {
            Erro(campo, inicio, fim,
                 std::string("O campo ") + campo + " deve ter só algarismos e tem " + Citado(C(inicio, fim)) + ". " +
                     Corrija() + ".");
            return {0, 0};
        }
        // The month is parsed from its two characters and the year from its four.
        const int m = static_cast<int>(Inteiro(mes)), a = static_cast<int>(Inteiro(ano));
        if (m < 1 || m > 12 || a < 1900) {
            Erro(campo, inicio, fim,
                 std::string("O campo ") + campo + " não é um mês real: " + Citado(C(inicio, fim)) + ". " + Corrija() +
                     ".");
            return {0, 0};
        }
        // Example: month "02" and year "2024" give 20240201 to 20240229, using DiasDoMes for the
        // last day.
        int primeiro = a * 10000 + m * 100 + 1, ultimo = a * 10000 + m * 100 + DiasDoMes(a, m);
        if (periodo) {
            // The month only needs to overlap the period, not lie within it.
            if (ultimo < dataInicial || primeiro > dataFinal) {
                Erro(campo, inicio, fim,
                     std::string("O mês ") + Citado(C(inicio, fim)) + " está fora do período do arquivo (" +
                         DataTexto(dataInicial) + " a " + DataTexto(dataFinal) + "). " + Corrija() + ".");
                return {0, 0};
            }
            // The span is cut to the period, so a product's use from a record 60R or 61R never
            // reaches outside the file's dates. {0,0} is returned on any finding, and UsaProduto
            // then ignores the date.
            primeiro = std::max(primeiro, dataInicial);
            ultimo = std::min(ultimo, dataFinal);
        }
        return {primeiro, ultimo};
    }

    // CNPJ (of digits, or alphanumeric), or a CPF preceded by three zeros.
    // Zeros alone only where allowed: the layout has the field zeroed for a
    // party without CNPJ or CPF (a person without CPF, a foreign party).
    void CNPJouCPF(const char* campo, int inicio, int fim, bool zerosPermitidos) {
        const std::string_view v = C(inicio, fim);
        // Notes and items repeat the same few numbers: the last good one is remembered.
        if (v == ultimoCNPJValido) return;
        // Zeros are tested before digits, because an all-zero field would otherwise fail the
        // check-digit test.
        if (Zeros(v)) {
            if (!zerosPermitidos)
                Erro(campo, inicio, fim,
                     std::string("O ") + campo + " não foi informado (só zeros). " + Corrija() + ".");
            return;
        }
        if (SoDigitos(v)) {
            // A CPF fills the 14 positions as "000" followed by its 11 digits. The rest of the
            // field is checked as a CPF only when that prefix is present.
            if (CNPJValido(v) || (v.substr(0, 3) == "000" && CPFValido(v.substr(3)))) {
                ultimoCNPJValido = v;
                return;
            }
            Erro(campo, inicio, fim,
                 std::string("O CNPJ/CPF ") + Citado(v) + " tem dígitos verificadores inválidos. " + Corrija() + ".");
            return;
        }
        // Fields that are not all digits go to ConfereCNPJ, which also handles the form with
        // letters.
        switch (ConfereCNPJ(v)) {
            case ResultadoCNPJ::Valido:
            case ResultadoCNPJ::ValidoAlfanumerico:
                ultimoCNPJValido = v;
                // The warning is given only once per file, at the first alphanumeric CNPJ found.
                // Later ones pass silently through the cache or this branch.
                if (!avisoCNPJAlfanumerico) {
                    avisoCNPJAlfanumerico = true;
                    Aviso(campo, inicio, fim,
                          "O CNPJ " + Citado(v) +
                              " é alfanumérico (emitido pela Receita Federal desde julho de "
                              "2026) e está correto, mas o validador do Sintegra do estado pode ainda não aceitar "
                              "CNPJ com letras. Confira com a Secretaria da Fazenda do estado antes da entrega.");
                }
                return;
            case ResultadoCNPJ::DigitoInvalido:
                Erro(campo, inicio, fim,
                     std::string("O CNPJ ") + Citado(v) + " tem dígitos verificadores inválidos. " + Corrija() + ".");
                return;
            case ResultadoCNPJ::FormaInvalida:
                Erro(campo, inicio, fim,
                     std::string("O campo ") + campo + " " + Citado(v) +
                         " não é um CNPJ nem um CPF: deve ter 14 "
                         "algarismos, ou 12 algarismos e letras maiúsculas seguidos de 2 dígitos verificadores (CNPJ "
                         "alfanumérico), ou 000 e os 11 algarismos do CPF. " +
                         Corrija() + ".");
                return;
        }
    }

    void InscricaoEstadual(const char* campo, int inicio, int fim, std::string_view uf) {
        const std::string_view v = C(inicio, fim);
        // A blank field is reported here, before ConfereInscricaoEstadual sees it, with its own
        // advice to write ISENTO.
        if (SoEspacos(v)) {
            Erro(campo, inicio, fim,
                 std::string("A Inscrição Estadual está em branco. ") + Corrija() +
                     ": informe a inscrição, ou ISENTO para quem não tem.");
            return;
        }
        switch (ConfereInscricaoEstadual(uf, v)) {
            case ResultadoIE::Valida:
            case ResultadoIE::Isento:
            case ResultadoIE::UFDesconhecida:  // the UF itself is the finding
                return;
            case ResultadoIE::FormaInvalida:
                Erro(campo, inicio, fim,
                     "A Inscrição Estadual " + Citado(v) + " não tem a forma das inscrições de " + std::string(uf) +
                         ". " + Corrija() + ": informe a inscrição, ou ISENTO para quem não tem.");
                return;
            case ResultadoIE::DigitoInvalido:
                Erro(campo, inicio, fim,
                     "A Inscrição Estadual " + Citado(v) + " tem dígito verificador inválido para " + std::string(uf) +
                         ". " + Corrija() + ".");
                return;
        }
    }

    bool UF(const char* campo, int inicio, int fim, bool exteriorPermitido) {
        const std::string_view v = C(inicio, fim);
        // "EX" passes only where the party may be abroad.
        if (UFValida(v) || (exteriorPermitido && v == "EX")) return true;
        Erro(campo, inicio, fim, "A UF " + Citado(v) + " não é a sigla de um estado. " + Corrija() + ".");
        return false;
    }

    void CFOPExistente(const char* campo, int inicio, int fim) {
        const std::string_view v = C(inicio, fim);
        if (SoDigitos(v) && !CFOPExiste(v))
            Erro(campo, inicio, fim, "O CFOP " + Citado(v) + " não existe na tabela de CFOP. " + Corrija() + ".");
    }

    // A CFOP that exists and whose direction (within the state, another
    // state, abroad) matches the party's UF. False when it is not numeric.
    bool CFOPDaUF(int inicio, int fim, std::string_view uf, bool ufOk) {
        // A non-numeric CFOP gets one finding and stops here. A CFOP missing from the table is
        // reported but still checked for direction.
        if (!Numerico("CFOP", inicio, fim)) return false;
        CFOPExistente("CFOP", inicio, fim);
        const std::string_view cfop = C(inicio, fim);
        // The direction is tested only when both the party's UF and the company's UF from record
        // 10 are valid. The function still returns true, so the caller can use the first digit.
        if (!ufOk || !UFValida(uf10)) return true;
        // The first digit tells the direction. The code pairs 1 with 5 (same state), 2 with 6
        // (another state) and 3 with 7 (abroad). Any other first digit matches no pair and raises
        // no direction finding.
        const char direcao = cfop[0];
        const bool exterior = uf == "EX";
        const bool mesmoEstado = direcao == '1' || direcao == '5';
        const bool outroEstado = direcao == '2' || direcao == '6';
        const bool doExterior = direcao == '3' || direcao == '7';
        std::string esperado;
        // Example: a company in SP and a party in RJ with CFOP 5102 is mesmoEstado with a
        // different UF, so the expected CFOP starts with 2 or 6. A party "EX" with 6102 expects 3
        // or 7.
        if (mesmoEstado && uf != uf10)
            esperado = exterior ? "começado por 3 ou 7 (exterior)" : "começado por 2 ou 6 (outro estado)";
        if (outroEstado && (uf == uf10 || exterior))
            esperado = exterior ? "começado por 3 ou 7 (exterior)" : "começado por 1 ou 5 (dentro do estado)";
        if (doExterior && !exterior)
            esperado = uf == uf10 ? "começado por 1 ou 5 (dentro do estado)" : "começado por 2 ou 6 (outro estado)";
        if (!esperado.empty())
            Erro("CFOP", inicio, fim,
                 "O CFOP " + Citado(cfop) + " não combina com a UF " + Citado(uf) +
                     " do cliente/fornecedor "
                     "(empresa em " +
                     uf10 + "): o CFOP deveria ser " + esperado + ". " + Corrija() + ".");
        return true;
    }

    // N normal, S cancelled, E and X the same told late, 2 denied, 4 voided.
    void Situacao(int posicao) {
        // The field is one character, so it passes when that character is one of the six codes. A
        // blank fails.
        const std::string_view v = C(posicao, posicao);
        if (v.find_first_of("NSEX24") == std::string_view::npos)
            Erro("Situação", posicao, posicao,
                 "A situação do documento deve ser N, S, E, X, 2 ou 4 e é " + Citado(v) + ". " + Corrija() + ".");
    }

    // One of the codes the layout lists for a one-character field.
    void Codigo(const char* campo, int posicao, std::string_view codigos, const char* significado) {
        const std::string_view v = C(posicao, posicao);
        // Only the first character is looked up. A code list may contain a blank, as record 53
        // does for a blank antecipação.
        if (codigos.find(v[0]) == std::string_view::npos)
            Erro(campo, posicao, posicao,
                 std::string("O campo ") + campo + " deve ser " + significado + " e é " + Citado(v) + ". " + Corrija() +
                     ".");
    }

    // The admitted set is passed as a function, and the message lists it through quais.
    void Modelo(int inicio, int fim, bool (*admite)(std::string_view), const char* quais) {
        if (!admite(C(inicio, fim)))
            Erro("Modelo", inicio, fim,
                 "O modelo " + Citado(C(inicio, fim)) + " não é um modelo de documento do registro " +
                     Infos[tipo].nome + " (" + quais + "). " + Corrija() + ".");
    }

    void Preenchido(const char* campo, int inicio, int fim) {
        if (SoEspacos(C(inicio, fim)))
            Erro(campo, inicio, fim, std::string("O campo ") + campo + " está em branco. " + Corrija() + ".");
    }

    // The item number of records 54, 56, 57 and 77: 001 to 990 (991 to 999 are the note's charges).
    int NumeroItem(int inicio, int fim) {
        // Returns 0 for a non-numeric field or for 000. SemRegistro54 treats 0 as no valid item
        // and reports it.
        if (!Numerico("Número do item", inicio, fim)) return 0;
        const int item = static_cast<int>(Inteiro(C(inicio, fim)));
        if (item == 0) Erro("Número do item", inicio, fim, "O número do item não pode ser 000. " + Corrija() + ".");
        return item;
    }

    void UsaProduto(const char* campo, int inicio, int fim, int primeiro, int ultimo) {
        const std::string_view codigo = C(inicio, fim);
        // A blank code is reported and not recorded, so a blank key never enters produtos.
        if (SoEspacos(codigo)) {
            Erro(campo, inicio, fim, "O código do produto está em branco. " + Corrija() + ".");
            return;
        }
        auto it = produtos.find(codigo);
        if (it == produtos.end()) {
            // The first use of an unknown code stores its line and type, which Termina uses to
            // place a "no record 75" finding. An entry that a record 75 created first keeps
            // linhaUso at 0.
            it = produtos.try_emplace(std::string(codigo)).first;
            it->second.linhaUso = linha;
            it->second.tipoUso = tipo;
        }
        Uso& u = it->second;
        // 0 means the date is unknown, for example a bad date or a record 54 whose record 50 was
        // not found. Such a use does not widen the span.
        if (primeiro != 0) {
            u.primeiro = u.primeiro == 0 ? primeiro : std::min(u.primeiro, primeiro);
            u.ultimo = std::max(u.ultimo, ultimo);
        }
        // A record 75 already read (the file is out of order) is checked at once.
        if (u.qtd75 > 0 && primeiro != 0 && !u.avisado && (primeiro < u.inicio75 || ultimo > u.fim75)) {
            u.avisado = true;
            Erro(campo, inicio, fim,
                 "O produto " + Citado(codigo) + " é usado em " + DataTexto(primeiro) +
                     ", fora das datas do seu registro 75 (linha " + std::to_string(u.linha75) +
                     "). Corrija as datas do registro 75 do produto.");
        }
    }

    // ------------------------------------------------------------ the records

    void Registro10() {
        // The company's own CNPJ may not be zeros.
        CNPJouCPF("CNPJ", 3, 16, false);
        const bool ufOk = UF("UF", 96, 97, false);
        // The inscription is checked against the UF of this record only when that UF is valid.
        if (ufOk) InscricaoEstadual("Inscrição Estadual", 17, 30, C(96, 97));
        Numerico("Fax", 98, 107);
        const int inicial = Data("Data inicial", 108, 115), final_ = Data("Data final", 116, 123);
        if (inicial && final_) {
            // Example: 20240201 to 20240229 share 202402 as date/100, start on day 1 and end on
            // DiasDoMes(2024,2) = 29, so they form a whole month.
            const bool primeiroDia = inicial % 100 == 1;
            const bool ultimoDia = final_ % 100 == DiasDoMes(final_ / 10000, final_ / 100 % 100);
            if (inicial / 100 != final_ / 100 || !primeiroDia || !ultimoDia)
                Erro("Data inicial/Data final", 108, 123,
                     "O período " + DataTexto(inicial) + " a " + DataTexto(final_) +
                         " não é um mês inteiro (do primeiro ao último dia). Gere o arquivo de um mês.");
            // The period is kept even when it is not a whole month, as long as it is in order, so
            // later dates are still checked against the dates the file states.
            if (inicial <= final_) {
                periodo = true;
                dataInicial = inicial;
                dataFinal = final_;
            }
        }
        if (C(124, 124) != "1" && C(124, 124) != "2" && C(124, 124) != "3")
            Erro("Código da identificação da estrutura do arquivo", 124, 124,
                 "O código da estrutura do arquivo deve ser 1, 2 ou 3. " + GereDeNovo);
        if (C(125, 125) != "1" && C(125, 125) != "2" && C(125, 125) != "3")
            Erro("Código da natureza das operações informadas", 125, 125,
                 "O código da natureza das operações deve ser 1, 2 ou 3. " + GereDeNovo);
        const std::string_view f = C(126, 126);
        if (f != "1" && f != "2" && f != "3" && f != "5")
            Erro("Código da finalidade do arquivo", 126, 126,
                 "O código da finalidade do arquivo deve ser 1, 2, 3 ou 5. " + GereDeNovo);
        // Stored even when invalid, so records 88 and 90 are compared with what the file actually
        // holds.
        cnpj10 = C(3, 16);
        ie10 = C(17, 30);
        uf10 = C(96, 97);
        resumo.CNPJ = cnpj10;
        resumo.RazaoSocial = ParaUTF8(AparaEspacos(C(31, 65)));
        resumo.UF = uf10;
        resumo.DataInicial = C(108, 115);
        resumo.DataFinal = C(116, 123);
        resumo.Finalidade = f;
    }

    void Registro11() {
        Numerico("Número", 37, 41);
        const std::string_view cep = C(79, 86);
        // An all-zero CEP is treated as not given. Only a well-formed CEP is compared with the UF,
        // and a mismatch is only a warning.
        if (!SoDigitos(cep) || Zeros(cep))
            Erro("CEP", 79, 86,
                 "O CEP " + Citado(cep) + " deve ter 8 algarismos, sem hífen. Corrija o CEP no cadastro da empresa.");
        else if (UFValida(uf10) && !CEPDaUF(cep, uf10))
            Aviso("CEP", 79, 86,
                  "O CEP " + Citado(cep) + " não é de " + uf10 +
                      ", a UF do registro 10. Confira o CEP e a cidade "
                      "no cadastro da empresa.");
        Numerico("Telefone", 115, 126);
    }

    void Registro50() {
        const std::string_view uf = C(39, 40);
        // A party abroad has no Inscrição Estadual to check.
        const bool exterior = uf == "EX";
        CNPJouCPF("CNPJ", 3, 16, true);
        const bool ufOk = UF("UF", 39, 40, true);
        if (ufOk && !exterior) InscricaoEstadual("Inscrição Estadual", 17, 30, uf);
        const int d = Data("Data de emissão ou recebimento", 31, 38);
        DataNoPeriodo("Data de emissão ou recebimento", 31, 38, d);
        if (!ModeloNota(C(41, 42)))
            Erro("Modelo", 41, 42,
                 "O modelo " + Citado(C(41, 42)) +
                     " não é um modelo de nota fiscal do registro 50 (01, 03, 04, 06, "
                     "21, 22 ou 55). " +
                     Corrija() + ".");
        Numerico("Número", 46, 51);
        const std::string_view cfop = C(52, 55);
        const std::string_view emitente = C(56, 56);
        // CFOPDaUF returns true when the CFOP is numeric, so cfop[0] is a digit here. A first
        // digit of 5 or more is taken as an exit.
        if (CFOPDaUF(52, 55, uf, ufOk)) {
            const bool saida = cfop[0] >= '5';
            if (emitente == "T" && saida)
                Erro("CFOP", 52, 55,
                     "O CFOP " + Citado(cfop) + " é de saída, mas a nota é de terceiros (entrada). " + Corrija() +
                         ": uma entrada usa CFOP começado por 1, 2 ou 3.");
            // The company may issue a note of its own for an entry, so this is only probably wrong.
            if (emitente == "P" && !saida)
                Aviso("CFOP", 52, 55,
                      "O CFOP " + Citado(cfop) +
                          " é de entrada numa nota de emissão própria. Confira se a nota é "
                          "mesmo uma entrada emitida pela empresa; se for uma saída, corrija o CFOP na nota fiscal.");
            // A numeric CFOP marks the file as having exits or entries. Registro88SemMovimento
            // compares these flags with what the record declares.
            if (saida) saidas50 = true;
            else entradas50 = true;
        }
        if (emitente != "P" && emitente != "T")
            Erro("Emitente", 56, 56,
                 "O emitente deve ser P (emissão própria) ou T (terceiros) e é " + Citado(emitente) + ". " + Corrija() +
                     ".");
        // &= calls every Numerico, so every bad field gets its own finding before the accounting
        // is skipped.
        bool valores = true;
        valores &= Numerico("Valor total", 57, 69);
        valores &= Numerico("Base de cálculo do ICMS", 70, 82);
        valores &= Numerico("Valor do ICMS", 83, 95);
        valores &= Numerico("Isenta ou não tributada", 96, 108);
        valores &= Numerico("Outras", 109, 121);
        valores &= Numerico("Alíquota", 122, 125);
        const std::string_view situacao = C(126, 126);
        Situacao(126);
        // With any value not numeric, nothing is summed and no document key is stored. A record 54
        // of that note will then report that its record 50 is missing.
        if (!valores) return;

        const std::int64_t valor = Inteiro(C(57, 69));
        // positions 41 to 51 hold model, series and number together. The key chains the CNPJ, that
        // field and the CFOP.
        auto& doc = documentos[Hash(C(3, 16), Hash(C(41, 51), Hash(cfop)))];
        if (doc.linha50 == 0) {
            doc.linha50 = linha;
            doc.data = d;
        }
        // Every situation adds to the note's total, because its records 54 are summed whatever the
        // situation.
        Acumula(doc.valor50, valor);

        // Only normal (N) and late-normal (E) records go into the summary by CFOP and by rate.
        // Every other situation counts as cancelled.
        if (situacao == "N" || situacao == "E") {
            // Each record adds to two summary rows at once, its CFOP's and its rate's, so the same
            // values are counted in both tables.
            for (Totais50* t : {&resumo.Registros50PorCFOP[std::string(cfop)],
                                &resumo.Registros50PorAliquota[Aliquota(C(122, 125))]}) {
                ++t->Registros;
                t->Valor += valor;
                t->Base += Inteiro(C(70, 82));
                t->ICMS += Inteiro(C(83, 95));
                t->Isenta += Inteiro(C(96, 108));
                t->Outras += Inteiro(C(109, 121));
            }
        } else {
            ++resumo.Registros50Cancelados;
        }
    }

    void Registro54() {
        const std::string_view cnpj = C(3, 16);
        // Zeros skip the check, which gives the same result as allowing them.
        if (!Zeros(cnpj)) CNPJouCPF("CNPJ", 3, 16, true);
        if (!ModeloNota(C(17, 18)))
            Erro(
                "Modelo", 17, 18,
                "O modelo " + Citado(C(17, 18)) + " não é um modelo de nota fiscal do registro 54. " + Corrija() + ".");
        Numerico("Número", 22, 27);
        if (Numerico("CFOP", 28, 31)) CFOPExistente("CFOP", 28, 31);
        const int item = NumeroItem(35, 37);
        bool valores = true;
        // These four fields gate the accounting. The bases and the ICMS rate are checked but take
        // no part in the sum.
        valores &= Numerico("Quantidade", 52, 62);
        valores &= Numerico("Valor do produto", 63, 74);
        valores &= Numerico("Valor do desconto ou despesa acessória", 75, 86);
        Numerico("Base de cálculo do ICMS", 87, 98);
        Numerico("Base de cálculo do ICMS de substituição tributária", 99, 110);
        valores &= Numerico("Valor do IPI", 111, 122);
        Numerico("Alíquota do ICMS", 123, 126);

        const bool despesa = item >= 991;  // freight, insurance and other charges of the note
        // The record 50 key rebuilt from this record's positions: 17 to 27 hold model, series and
        // number.
        const auto it = documentos.find(Hash(cnpj, Hash(C(17, 27), Hash(C(28, 31)))));
        // The product's date of use is the note's date, or 0 when the note has no record 50.
        const int data = it == documentos.end() ? 0 : it->second.data;
        // Items 991 and above are the note's charges and carry no product.
        if (!despesa) UsaProduto("Código do produto ou serviço", 38, 51, data, data);
        if (it == documentos.end()) {
            Erro("CNPJ/Modelo/Série/Número/CFOP", 3, 31,
                 "Este item não tem o registro 50 da sua nota (CNPJ " + Citado(cnpj) + ", modelo " + Citado(C(17, 18)) +
                     ", série " + Citado(C(19, 21)) + ", número " + Citado(C(22, 27)) + ", CFOP " + Citado(C(28, 31)) +
                     "). Confira o CFOP, a série e o modelo na nota fiscal e nos seus itens.");
            return;
        }
        // The highest item is kept even when the values are bad, so records 56 and 57 can still
        // find their item.
        if (!despesa && item > it->second.ultimoItem) it->second.ultimoItem = static_cast<std::uint16_t>(item);
        if (!valores) return;
        auto& doc = it->second;
        doc.temItens = true;
        // A charge line adds only its charge field, 75 to 86.
        if (despesa) {
            Acumula(doc.itens, Inteiro(C(75, 86)));
            doc.temFrete = true;
        } else {
            // The note's total holds the items less their discounts, plus their IPI.
            Acumula(doc.itens, Inteiro(C(63, 74)) - Inteiro(C(75, 86)) + Inteiro(C(111, 122)));
        }
    }

    // The printer day that a 60A, 60D or 60I belongs to.
    void NoDiaDaImpressora(int data) {
        const std::string_view serie = C(12, 31);
        // Both the padded serial and the date must match those of the last 60M. A date of 0
        // matches only when the 60M's date was 0 as well.
        if (grupoECF && serie == serieECF && data == dataECF) return;
        Erro("Número de série de fabricação", 12, 31,
             std::string("O registro ") + Infos[tipo].nome + " não vem depois de um registro 60M da mesma impressora " +
                 Citado(serie) +
                 " e do mesmo dia. Confira se a redução Z dessa impressora nesse dia foi "
                 "informada.");
    }

    // Runs before each line that cannot belong to the day, and at the end, so each 60M group is
    // checked once, before the findings of the line that closes it.
    void FechaDiaECF() {
        if (!grupoECF) return;
        grupoECF = false;
        // The findings go out at once with the 60M's own line, not through finais.
        if (!tem60A)
            Emite({linha60M, "60M", "Número de série de fabricação", 12, 31, Nivel::Erro,
                   "A redução Z desta impressora e deste dia não tem nenhum registro 60A (totais por situação "
                   "tributária ou alíquota). Informe os totalizadores parciais da redução Z."});
        else if (std::llabs(soma60A - vendaBruta) > 1)
            Emite({linha60M, "60M", "Venda bruta diária", 58, 73, Nivel::Aviso,
                   "A venda bruta da redução Z (" + TextoCentavos(vendaBruta) +
                       ") difere da soma dos seus totalizadores 60A (" + TextoCentavos(soma60A) +
                       "). Confira os totais por alíquota da redução Z."});
    }

    void Registro60M() {
        const int d = Data("Data de emissão", 4, 11);
        DataNoPeriodo("Data de emissão", 4, 11, d);
        if (SoEspacos(C(12, 31)))
            Erro("Número de série de fabricação", 12, 31,
                 "O número de série da impressora está em branco. " + Corrija() + ".");
        Numerico("Número de ordem sequencial do equipamento", 32, 34);
        if (!ModeloECF(C(35, 36)))
            Erro("Modelo do documento fiscal", 35, 36,
                 "O modelo " + Citado(C(35, 36)) + " não é um modelo de cupom fiscal (2B, 2C ou 2D). " + Corrija() +
                     ".");
        // & rather than && evaluates both checks, so each bad counter gets its own finding.
        const bool coo = Numerico("Contador de ordem de operação no início do dia", 37, 42) &
                         Numerico("Contador de ordem de operação no fim do dia", 43, 48);
        Numerico("Contador de redução Z", 49, 54);
        Numerico("Contador de reinício de operação", 55, 57);
        const bool vb = Numerico("Venda bruta diária", 58, 73);
        const bool gt = Numerico("Totalizador geral", 74, 89);
        EmBranco("Brancos", 90, 126);
        if (coo && Inteiro(C(43, 48)) < Inteiro(C(37, 42)))
            Aviso("Contador de ordem de operação no fim do dia", 43, 48,
                  "O contador de ordem de operação do fim do dia é menor que o do início. " + Corrija() + ".");
        // A duplicate day can be judged only with a real date and a serial.
        if (d != 0 && !SoEspacos(C(12, 31))) {
            // try_emplace keeps the first 60M's line, which the finding on the duplicate quotes.
            const auto [dia, novo] = diasECF.try_emplace(Hash(C(12, 31), static_cast<std::uint64_t>(d)), linha);
            if (!novo)
                Erro("Número de série de fabricação", 12, 31,
                     "A impressora " + Citado(C(12, 31)) + " já tem redução Z (registro 60M) do dia " + DataTexto(d) +
                         " na linha " + std::to_string(dia->second) + "; cada impressora tem uma só por dia. " +
                         Corrija() + ".");
        }
        // A 60M opens a new day even when its fields are bad, so its 60A, 60D and 60I lines are
        // not also reported as orphans.
        grupoECF = true;
        serieECF = C(12, 31);
        dataECF = d;
        linha60M = linha;
        // A non-numeric venda bruta counts as 0 in the day's check and in the summary.
        vendaBruta = vb ? Inteiro(C(58, 73)) : 0;
        soma60A = 0;
        tem60A = false;
        // The summary is kept per printer under the trimmed serial. GrandeTotal keeps the last
        // numeric value read.
        auto& imp = resumo.VendaPorImpressora[ParaUTF8(AparaEspacos(C(12, 31)))];
        ++imp.Reducoes;
        imp.VendaBruta += vendaBruta;
        if (gt) imp.GrandeTotal = Inteiro(C(74, 89));
    }

    void Registro60A() {
        const int d = Data("Data de emissão", 4, 11);
        DataNoPeriodo("Data de emissão", 4, 11, d);
        NoDiaDaImpressora(d);
        const std::string_view codigo = C(32, 35);
        if (!CodigoAliquotaECF(codigo))
            Erro("Situação tributária ou alíquota", 32, 35,
                 "O totalizador " + Citado(codigo) +
                     " não é uma alíquota de 4 algarismos nem F, I, N, CANC, DESC ou "
                     "ISS. " +
                     Corrija() + ".");
        // Only numeric values are summed and mark the day as having a 60A, so a day whose 60A
        // lines are all bad is also reported as lacking a 60A.
        if (Numerico("Valor acumulado no totalizador parcial", 36, 47)) {
            const std::int64_t v = Inteiro(C(36, 47));
            Acumula(soma60A, v);
            tem60A = true;
            // The summary key is the code without its trailing blanks, so "F   " is stored as "F".
            resumo.ECFPorAliquota[std::string(AparaEspacos(codigo))] += v;
        }
        EmBranco("Brancos", 48, 126);
    }

    // The tax situation or rate of records 60D, 60I and 60R.
    void SituacaoTributariaECF(int inicio, int fim) {
        if (!CodigoAliquotaECF(C(inicio, fim)))
            Erro("Situação tributária ou alíquota", inicio, fim,
                 "A situação tributária " + Citado(C(inicio, fim)) +
                     " não é uma alíquota de 4 algarismos nem F, I, N, "
                     "CANC, DESC ou ISS. " +
                     Corrija() + ".");
    }

    void Registro60D() {
        const int d = Data("Data de emissão", 4, 11);
        DataNoPeriodo("Data de emissão", 4, 11, d);
        NoDiaDaImpressora(d);
        // The product's date of use is the coupon's date.
        UsaProduto("Código do produto", 32, 45, d, d);
        Numerico("Quantidade", 46, 58);
        Numerico("Valor acumulado do produto", 59, 74);
        Numerico("Base de cálculo do ICMS", 75, 90);
        SituacaoTributariaECF(91, 94);
        Numerico("Valor do ICMS", 95, 107);
        EmBranco("Brancos", 108, 126);
    }

    void Registro60I() {
        const int d = Data("Data de emissão", 4, 11);
        DataNoPeriodo("Data de emissão", 4, 11, d);
        NoDiaDaImpressora(d);
        if (!ModeloECF(C(32, 33)))
            Erro("Modelo do documento fiscal", 32, 33,
                 "O modelo " + Citado(C(32, 33)) + " não é um modelo de cupom fiscal (2B, 2C ou 2D). " + Corrija() +
                     ".");
        Numerico("Número de ordem do documento fiscal", 34, 39);
        Numerico("Número do item", 40, 42);
        UsaProduto("Código do produto", 43, 56, d, d);
        Numerico("Quantidade", 57, 69);
        Numerico("Valor do produto", 70, 82);
        Numerico("Base de cálculo do ICMS", 83, 94);
        SituacaoTributariaECF(95, 98);
        Numerico("Valor do ICMS", 99, 110);
        EmBranco("Brancos", 111, 126);
    }

    void Registro60R() {
        // The product use spans the month, cut to the period. It is left undated when the month is
        // rejected.
        const auto [primeiro, ultimo] = MesNoPeriodo("Mês e ano de emissão", 4, 9, C(4, 5), C(6, 9));
        UsaProduto("Código do produto", 10, 23, primeiro, ultimo);
        Numerico("Quantidade", 24, 36);
        Numerico("Valor acumulado do produto", 37, 52);
        Numerico("Base de cálculo do ICMS", 53, 68);
        SituacaoTributariaECF(69, 72);
        EmBranco("Brancos", 73, 126);
    }

    void Registro61() {
        EmBranco("Brancos", 3, 30);
        const int d = Data("Data de emissão", 31, 38);
        DataNoPeriodo("Data de emissão", 31, 38, d);
        if (!ModeloResumo(C(39, 40)))
            Erro("Modelo", 39, 40,
                 "O modelo " + Citado(C(39, 40)) +
                     " não é um modelo de documento do registro 61 (02, 04, 13, 14, 15, "
                     "16 ou 18). " +
                     Corrija() + ".");
        // & evaluates both checks, so each bad number gets its own finding. The order is compared
        // only when both are numbers.
        const bool numeros = Numerico("Número inicial de ordem", 46, 51) & Numerico("Número final de ordem", 52, 57);
        if (numeros && Inteiro(C(52, 57)) < Inteiro(C(46, 51)))
            Aviso("Número final de ordem", 52, 57, "O número final é menor que o inicial. " + Corrija() + ".");
        Numerico("Valor total", 58, 70);
        Numerico("Base de cálculo do ICMS", 71, 83);
        Numerico("Valor do ICMS", 84, 95);
        Numerico("Isenta ou não tributada", 96, 108);
        Numerico("Outras", 109, 121);
        Numerico("Alíquota", 122, 125);
        EmBranco("Branco", 126, 126);
    }

    void Registro61R() {
        const auto [primeiro, ultimo] = MesNoPeriodo("Mês e ano de emissão", 4, 9, C(4, 5), C(6, 9));
        UsaProduto("Código do produto", 10, 23, primeiro, ultimo);
        Numerico("Quantidade", 24, 36);
        Numerico("Valor bruto", 37, 52);
        Numerico("Base de cálculo do ICMS", 53, 68);
        Numerico("Alíquota", 69, 72);
        EmBranco("Brancos", 73, 126);
    }

    void Registro74() {
        const int d = Data("Data do inventário", 3, 10);
        // Only a date after the end of the period is rejected. An inventory from an earlier month
        // passes.
        if (d && periodo && d > dataFinal)
            Erro("Data do inventário", 3, 10,
                 "A data do inventário " + DataTexto(d) + " é posterior ao fim do período (" + DataTexto(dataFinal) +
                     "). Escolha uma data de inventário até o fim do período.");
        // The inventory date is the product's date of use.
        UsaProduto("Código do produto", 11, 24, d, d);
        Numerico("Quantidade do produto", 25, 37);
        Numerico("Valor do produto", 38, 50);
        const std::string_view posse = C(51, 51);
        if (posse != "1" && posse != "2" && posse != "3")
            Erro("Código de posse das mercadorias", 51, 51,
                 "O código de posse deve ser 1 (do informante, em seu poder), 2 (do informante, em poder de "
                 "terceiros) ou 3 (de terceiros, em poder do informante) e é " +
                     Citado(posse) + ". " + Corrija() + ".");
        // Checked before the branch, since the UF is needed whatever the possession code.
        const bool ufOk = UF("UF do possuidor ou proprietário", 80, 81, true);
        // Goods of the informant held by himself carry no possessor.
        if (posse == "1") {
            if (!Zeros(C(52, 65)))
                Erro("CNPJ do possuidor ou proprietário", 52, 65,
                     "Com código de posse 1 (mercadoria do informante em seu poder) o CNPJ do possuidor deve ser só "
                     "zeros e é " +
                         Citado(C(52, 65)) + ". " + Corrija() + ".");
            if (!SoEspacos(C(66, 79)))
                Erro("Inscrição Estadual do possuidor ou proprietário", 66, 79,
                     "Com código de posse 1 (mercadoria do informante em seu poder) a Inscrição Estadual do "
                     "possuidor deve estar em branco e é " +
                         Citado(C(66, 79)) + ". " + Corrija() + ".");
        } else {
            // Every code other than 1, invalid ones included, requires a possessor CNPJ. Its
            // inscription is checked only for a valid UF within the country.
            CNPJouCPF("CNPJ do possuidor ou proprietário", 52, 65, false);
            if (ufOk && C(80, 81) != "EX")
                InscricaoEstadual("Inscrição Estadual do possuidor ou proprietário", 66, 79, C(80, 81));
        }
        EmBranco("Brancos", 82, 126);
    }

    void Registro75() {
        const int inicio = Data("Data inicial", 3, 10), fim = Data("Data final", 11, 18);
        if (inicio && fim && inicio > fim)
            Erro("Data inicial", 3, 18, "A data inicial do registro 75 é posterior à data final. " + GereDeNovo);
        const std::string_view codigo = C(19, 32);
        const std::string_view ncm = AparaEspacos(C(33, 40));
        if (!ncm.empty() && !SoDigitos(ncm))
            Erro("Código NCM", 33, 40,
                 "O código NCM " + Citado(ncm) + " deve ter só algarismos. Corrija o NCM no cadastro do produto.");
        if (SoEspacos(C(41, 93)))
            Aviso("Descrição", 41, 93,
                  "O produto " + Citado(codigo) + " está sem descrição. Confira o cadastro do produto.");
        Numerico("Alíquota do IPI", 100, 104);
        Numerico("Alíquota do ICMS", 105, 108);
        Numerico("Redução da base de cálculo do ICMS", 109, 113);
        Numerico("Base de cálculo do ICMS de substituição tributária", 114, 126);
        // Fields that need no code are checked first. A blank code then stops before it would
        // enter produtos.
        if (SoEspacos(codigo)) {
            Erro("Código do produto ou serviço", 19, 32, "O código do produto está em branco. " + Corrija() + ".");
            return;
        }
        // The entry may already exist from uses read earlier, when the file is out of order.
        auto [it, novo] = produtos.try_emplace(std::string(codigo));
        Uso& u = it->second;
        // A second record 75 is reported, and the dates of the first are kept.
        if (++u.qtd75 > 1) {
            Erro("Código do produto ou serviço", 19, 32,
                 "O produto " + Citado(codigo) + " já tem registro 75 na linha " + std::to_string(u.linha75) +
                     "; cada código deve ter um só. " + GereDeNovo);
            return;
        }
        u.inicio75 = inicio;
        u.fim75 = fim;
        u.linha75 = linha;
        // Uses read before this record are checked here. Uses read after it are checked in
        // UsaProduto, and avisado limits each product to one such finding.
        if (!novo && inicio && fim && u.primeiro != 0 && (u.primeiro < inicio || u.ultimo > fim)) {
            u.avisado = true;
            Erro("Data inicial/Data final", 3, 18,
                 "As datas do registro 75 (" + DataTexto(inicio) + " a " + DataTexto(fim) +
                     ") não cobrem o uso do "
                     "produto " +
                     Citado(codigo) + " de " + DataTexto(u.primeiro) + " a " + DataTexto(u.ultimo) + " (linha " +
                     std::to_string(u.linhaUso) + "). " + GereDeNovo);
        }
    }

    // ------------------------------------------------ records this program does not write

    // The party of a document: CNPJ or CPF (zeros for one without), its UF
    // (EX abroad) and, within the country, its Inscrição Estadual.
    bool Parte(int cnpj, int ie, int uf) {
        // The CNPJ and the inscription are 14 characters wide and the UF is 2, so callers pass
        // only the first position of each field.
        CNPJouCPF("CNPJ", cnpj, cnpj + 13, true);
        const bool ufOk = UF("UF", uf, uf + 1, true);
        if (ufOk && C(uf, uf + 1) != "EX") InscricaoEstadual("Inscrição Estadual", ie, ie + 13, C(uf, uf + 1));
        // The result tells the caller whether the UF can be used for the CFOP direction.
        return ufOk;
    }

    void DataDoPeriodo(const char* campo, int inicio) {
        // One Data finding for a bad date, or one range finding for a date outside the period.
        DataNoPeriodo(campo, inicio, inicio + 7, Data(campo, inicio, inicio + 7));
    }

    void Valores(std::initializer_list<std::tuple<const char*, int, int>> campos) {
        // Results are not kept: these values are checked only for their form.
        for (const auto& [campo, inicio, fim] : campos) Numerico(campo, inicio, fim);
    }

    // The note of records 51 and 53 among the records 50 (all of them come before).
    bool TemRegistro50(std::string_view modeloSerieNumero, std::string_view cfop) const {
        // The same hash chain as documentos, with the record's CNPJ at 3 to 16.
        return documentos.contains(Hash(C(3, 16), Hash(modeloSerieNumero, Hash(cfop))));
    }

    void SemRegistro50(int fim, std::string_view serie, std::string_view numero, std::string_view cfop) {
        Erro("CNPJ/Série/Número/CFOP", 3, fim,
             std::string("Não foi encontrado registro tipo 50 correspondente a este registro ") + Infos[tipo].nome +
                 " (CNPJ " + Citado(C(3, 16)) + ", série " + Citado(serie) + ", número " + Citado(numero) + ", CFOP " +
                 Citado(cfop) + "). Confira o CNPJ, a série, o número e o CFOP na nota fiscal.");
    }

    // Totals of a note as to the IPI.
    void Registro51() {
        const bool ufOk = Parte(3, 17, 39);
        DataDoPeriodo("Data de emissão ou recebimento", 31);
        Numerico("Número", 44, 49);
        CFOPDaUF(50, 53, C(39, 40), ufOk);
        Valores({{"Valor total", 54, 66},
                 {"Valor do IPI", 67, 79},
                 {"Isenta ou não tributada (IPI)", 80, 92},
                 {"Outras (IPI)", 93, 105}});
        EmBranco("Brancos", 106, 125);
        Situacao(126);
        // The record 51 has no model: the note may be of any model of record 50.
        for (const char* modelo : {"01", "55", "04", "06", "03", "21", "22"})
            if (TemRegistro50(std::string(modelo) + std::string(C(41, 49)), C(50, 53))) return;
        SemRegistro50(53, C(41, 43), C(44, 49), C(50, 53));
    }

    // Tax substitution of a note.
    void Registro53() {
        const bool ufOk = Parte(3, 17, 39);
        DataDoPeriodo("Data de emissão ou recebimento", 31);
        Modelo(41, 42, ModeloNota, "01, 03, 04, 06, 21, 22 ou 55");
        Numerico("Número", 46, 51);
        CFOPDaUF(52, 55, C(39, 40), ufOk);
        Codigo("Emitente", 56, "PT", "P (emissão própria) ou T (terceiros)");
        Valores({{"Base de cálculo do ICMS de substituição tributária", 57, 69},
                 {"ICMS retido", 70, 82},
                 {"Despesas acessórias", 83, 95}});
        Situacao(96);
        Codigo("Código da antecipação", 97, " 123456", "em branco (retenção) ou de 1 a 6");
        EmBranco("Brancos", 98, 126);
        // Only valid UFs are kept, for Registro55's check that a GNRE has notes for the state it
        // pays.
        if (ufOk) ufs53.emplace(C(39, 40));
        // Unlike record 51, this record carries its model, so positions 41 to 51 give the key's
        // middle field directly.
        if (!TemRegistro50(C(41, 51), C(52, 55))) SemRegistro50(55, C(43, 45), C(46, 51), C(52, 55));
    }

    // A GNRE: the tax substitute's payment to another state.
    void Registro55() {
        CNPJouCPF("CNPJ", 3, 16, false);
        UF("UF do substituto", 39, 40, false);
        const bool favorecidaOk = UF("UF favorecida", 41, 42, false);
        if (favorecidaOk) InscricaoEstadual("Inscrição Estadual", 17, 30, C(41, 42));
        Data("Data do pagamento", 31, 38);
        Numerico("Banco da GNRE", 43, 45);
        Numerico("Agência da GNRE", 46, 49);
        Preenchido("Número da GNRE", 50, 69);
        Numerico("Valor da GNRE", 70, 82);
        Data("Data de vencimento", 83, 90);
        // A GNRE may pay a month before the file's: the reference is a real month, not one of the period.
        const bool periodoDoArquivo = periodo;
        // periodo is cleared around the call and restored after it, so MesNoPeriodo checks only
        // that the month is real. Its returned dates are not used.
        periodo = false;
        MesNoPeriodo("Mês e ano de referência", 91, 96, C(91, 92), C(93, 96));
        periodo = periodoDoArquivo;
        // Its notes are the records 53 of the state it pays.
        if (favorecidaOk && !ufs53.contains(C(41, 42)))
            Aviso("UF favorecida", 41, 42,
                  "A GNRE paga ICMS de substituição tributária a " + std::string(C(41, 42)) +
                      ", mas o arquivo não "
                      "tem nota com substituição tributária (registro 53) para esse estado. Confira a UF favorecida "
                      "da guia e os registros 53 das notas.");
    }

    // The item of records 56 and 57 among the records 54 (all of them come before).
    void SemRegistro54(int cnpj, int modelo, int cfop, int item) {
        // The key is built from three fields: the CNPJ (14 characters), the 11 characters from
        // model to number, and the CFOP (4 characters).
        const auto it =
            documentos.find(Hash(C(cnpj, cnpj + 13), Hash(C(modelo, modelo + 10), Hash(C(cfop, cfop + 3)))));
        // Passes when the note has numeric records 54 and the item lies between 1 and the highest
        // item number they reached.
        if (it != documentos.end() && it->second.temItens && item > 0 && item <= it->second.ultimoItem) return;
        // The finding spans from the model to the end of the CFOP and quotes each part by its
        // offset from the model position.
        Erro("Número do item", modelo, cfop + 3,
             std::string("Não há o registro 54 do item ") + std::to_string(item) + " desta nota (CNPJ " +
                 Citado(C(cnpj, cnpj + 13)) + ", modelo " + Citado(C(modelo, modelo + 1)) + ", série " +
                 Citado(C(modelo + 2, modelo + 4)) + ", número " + Citado(C(modelo + 5, modelo + 10)) + ", CFOP " +
                 Citado(C(cfop, cfop + 3)) + "). Confira os itens da nota fiscal.");
    }

    // A new motor vehicle sold.
    void Registro56() {
        CNPJouCPF("CNPJ", 3, 16, true);
        Modelo(17, 18, ModeloNota, "01, 03, 04, 06, 21, 22 ou 55");
        Numerico("Número", 22, 27);
        if (Numerico("CFOP", 28, 31)) CFOPExistente("CFOP", 28, 31);
        Numerico("CST", 32, 34);
        const int item = NumeroItem(35, 37);
        Preenchido("Código do produto ou serviço", 38, 51);
        const std::string_view operacao = C(52, 52);
        Codigo("Tipo de operação", 52, "0123",
               "1 (venda para concessionária), 2 (faturamento direto), 3 (venda direta) ou 0 (outras)");
        // The dealer is named when the factory bills the buyer directly.
        CNPJouCPF("CNPJ da concessionária", 53, 66, operacao != "2");
        Numerico("Alíquota do IPI", 67, 70);
        Preenchido("Código do chassi", 71, 87);
        EmBranco("Brancos", 88, 126);
        SemRegistro54(3, 17, 28, item);
    }

    // The manufacturing lot of an item.
    void Registro57() {
        CNPJouCPF("CNPJ", 3, 16, true);
        // The inscription is only required to be filled. Its form is not checked against any UF.
        Preenchido("Inscrição Estadual", 17, 30);
        Modelo(31, 32, ModeloNota, "01, 03, 04, 06, 21, 22 ou 55");
        Numerico("Número", 36, 41);
        if (Numerico("CFOP", 42, 45)) CFOPExistente("CFOP", 42, 45);
        Numerico("CST", 46, 48);
        const int item = NumeroItem(49, 51);
        Preenchido("Código do produto", 52, 65);
        Preenchido("Número do lote de fabricação", 66, 85);
        EmBranco("Brancos", 86, 126);
        SemRegistro54(3, 31, 42, item);
    }

    // A transport document.
    void Registro70() {
        const bool ufOk = Parte(3, 17, 39);
        DataDoPeriodo("Data de emissão ou utilização", 31);
        Modelo(41, 42, ModeloConhecimento, "07, 08, 09, 10, 11, 26, 27 ou 57");
        Numerico("Número", 46, 51);
        CFOPDaUF(52, 55, C(39, 40), ufOk);
        Valores({{"Valor total", 56, 68},
                 {"Base de cálculo do ICMS", 69, 82},
                 {"Valor do ICMS", 83, 96},
                 {"Isenta ou não tributada", 97, 110},
                 {"Outras", 111, 124}});
        Codigo("Modalidade do frete", 125, "012", "1 (CIF), 2 (FOB) ou 0 (outros)");
        Situacao(126);
        // The record 71 names the service's taker, who is not always the 70's party:
        // the document is found by its date, model, series and number.
        conhecimentos.insert(Hash(C(31, 38), Hash(C(41, 51))));
    }

    // A note that a transport document covers.
    void Registro71() {
        // The UF result is not needed, since this record has no CFOP.
        Parte(3, 17, 39);
        DataDoPeriodo("Data de emissão", 31);
        Modelo(41, 42, ModeloConhecimento, "07, 08, 09, 10, 11, 26, 27 ou 57");
        Numerico("Número", 46, 51);
        CNPJouCPF("CNPJ do remetente ou destinatário", 54, 67, true);
        // The UF of the sender or recipient is its own field, and it decides whether that party's
        // inscription is checked.
        if (UF("UF do remetente ou destinatário", 52, 53, true) && C(52, 53) != "EX")
            InscricaoEstadual("Inscrição Estadual do remetente ou destinatário", 68, 81, C(52, 53));
        Data("Data de emissão da nota fiscal", 82, 89);
        if (!ModeloNota(C(90, 91)))
            Erro("Modelo da nota fiscal", 90, 91,
                 "O modelo " + Citado(C(90, 91)) + " não é um modelo de nota fiscal (01, 03, 04, 06, 21, 22 ou 55). " +
                     Corrija() + ".");
        Numerico("Número da nota fiscal", 95, 100);
        Numerico("Valor total da nota fiscal", 101, 114);
        EmBranco("Brancos", 115, 126);
        // The key is built from the same date and model-to-number fields that Registro70 stored.
        if (!conhecimentos.contains(Hash(C(31, 38), Hash(C(41, 51)))))
            Erro("Data/Modelo/Série/Subsérie/Número", 31, 51,
                 "Não há o registro 70 do conhecimento de transporte desta nota (data " + Citado(C(31, 38)) +
                     ", modelo " + Citado(C(41, 42)) + ", série " + Citado(C(43, 43)) + ", número " +
                     Citado(C(46, 51)) + "). Confira o conhecimento de transporte e o seu tomador.");
    }

    // A communication or telecommunication note.
    void Registro76() {
        const bool ufOk = Parte(3, 17, 60);
        Modelo(31, 32, ModeloComunicacao, "21 ou 22");
        Numerico("Número", 37, 46);
        CFOPDaUF(47, 50, C(60, 61), ufOk);
        Codigo("Tipo de receita", 51, "123", "1 (própria), 2 (de terceiros) ou 3 (ressarcimento)");
        DataDoPeriodo("Data de emissão ou recebimento", 52);
        Valores({{"Valor total", 62, 74},
                 {"Base de cálculo do ICMS", 75, 87},
                 {"Valor do ICMS", 88, 99},
                 {"Isenta ou não tributada", 100, 111},
                 {"Outras", 112, 123},
                 {"Alíquota", 124, 125}});
        Situacao(126);
        // Stored under the CNPJ and the 16 characters from model to number. Record 77 looks up the
        // same widths at its own positions.
        notasComunicacao.insert(Hash(C(3, 16), Hash(C(31, 46))));
    }

    // An item of a communication note.
    void Registro77() {
        CNPJouCPF("CNPJ", 3, 16, true);
        Modelo(17, 18, ModeloComunicacao, "21 ou 22");
        Numerico("Número", 23, 32);
        if (Numerico("CFOP", 33, 36)) CFOPExistente("CFOP", 33, 36);
        Codigo("Tipo de receita", 37, "123", "1 (própria), 2 (de terceiros) ou 3 (ressarcimento)");
        NumeroItem(38, 40);
        Preenchido("Código do serviço", 41, 51);
        Valores({{"Quantidade", 52, 64},
                 {"Valor do serviço", 65, 76},
                 {"Desconto ou despesa acessória", 77, 88},
                 {"Base de cálculo do ICMS", 89, 100},
                 {"Alíquota do ICMS", 101, 102}});
        CNPJouCPF("CNPJ/MF da operadora de destino", 103, 116, true);
        Numerico("Código do número do terminal", 117, 126);
        // Positions 17 to 32 of the item hold the same model-to-number span as positions 31 to 46
        // of record 76.
        if (!notasComunicacao.contains(Hash(C(3, 16), Hash(C(17, 32)))))
            Erro("CNPJ/Modelo/Série/Subsérie/Número", 3, 32,
                 "Não há o registro 76 da nota deste item (CNPJ " + Citado(C(3, 16)) + ", modelo " + Citado(C(17, 18)) +
                     ", série " + Citado(C(19, 20)) + ", número " + Citado(C(23, 32)) +
                     "). Confira a nota fiscal de serviço de comunicação.");
    }

    // An export.
    void Registro85() {
        // && runs the zero test only on a numeric field, so a bad field gets one finding.
        if (Numerico("Declaração de exportação", 3, 13) && Zeros(C(3, 13)))
            Erro("Declaração de exportação", 3, 13,
                 "O número da declaração de exportação não foi informado (só "
                 "zeros). " +
                     Corrija() + ".");
        Data("Data da declaração", 14, 21);
        Codigo("Natureza da exportação", 22, "12", "1 (direta) ou 2 (indireta)");
        Numerico("Registro de exportação", 23, 34);
        Data("Data do registro de exportação", 35, 42);
        Preenchido("Conhecimento de embarque", 43, 58);
        Data("Data do conhecimento de embarque", 59, 66);
        Numerico("Tipo do conhecimento de embarque", 67, 68);
        Numerico("País", 69, 72);
        if (!Zeros(C(73, 80)))
            Aviso("Reservado", 73, 80, "As posições 73 a 80 são reservadas e devem ter zeros. " + GereDeNovo);
        Data("Data da averbação", 81, 88);
        Numerico("Número da nota fiscal de exportação", 89, 94);
        // The export is told when it is registered: its note may be of an earlier month.
        Data("Data de emissão da nota fiscal", 95, 102);
        Modelo(103, 104, ModeloNota, "01, 03, 04, 06, 21, 22 ou 55");
        EmBranco("Brancos", 108, 126);
        // Keyed by the 12-digit export registration number alone. Record 86 looks it up from its
        // positions 3 to 14.
        exportacoes.insert(Hash(C(23, 34)));
    }

    // The notes of the goods an export took (an indirect export's remittances).
    void Registro86() {
        Numerico("Registro de exportação", 3, 14);
        Data("Data do registro de exportação", 15, 22);
        CNPJouCPF("CNPJ do remetente", 23, 36, false);
        if (UF("UF", 51, 52, false)) InscricaoEstadual("Inscrição Estadual do remetente", 37, 50, C(51, 52));
        Numerico("Número da nota fiscal", 53, 58);
        Data("Data de emissão da nota fiscal", 59, 66);
        Modelo(67, 68, ModeloNota, "01, 03, 04, 06, 21, 22 ou 55");
        Preenchido("Código do produto", 72, 85);
        Valores({{"Quantidade", 86, 96}, {"Valor unitário do produto", 97, 108}, {"Valor do produto", 109, 120}});
        Codigo("Relacionamento", 121, "012", "0, 1 ou 2");
        EmBranco("Brancos", 122, 126);
        if (!exportacoes.contains(Hash(C(3, 14))))
            Erro("Registro de exportação", 3, 14,
                 "Não há o registro 85 do registro de exportação " + Citado(C(3, 14)) +
                     ". Confira o número do "
                     "registro de exportação nas notas e na declaração de exportação.");
    }

    void Registro88SF() {
        CNPJouCPF("CNPJ do fornecedor", 40, 53, false);
        Numerico("Números de contato do fornecedor", 54, 75);
    }

    void Registro88EC() {
        const std::string_view cpf = C(44, 54);
        // Zeros and the CPF check digits are judged only after the field is found to be 11 digits.
        if (Numerico("CPF", 44, 54)) {
            if (Zeros(cpf)) Erro("CPF", 44, 54, "O CPF do contador não foi informado. " + Corrija() + ".");
            else if (!CPFValido(cpf))
                Erro("CPF", 44, 54,
                     "O CPF " + Citado(cpf) + " do contador tem dígitos verificadores inválidos. " + Corrija() + ".");
        }
        Numerico("Telefone", 65, 75);
        // Only 0 and 1 are accepted.
        if (C(126, 126) != "0" && C(126, 126) != "1")
            Erro("Indicador de novo responsável", 126, 126,
                 "O indicador de novo responsável deve ser 0 ou 1. " + GereDeNovo);
    }

    void Registro88SemMovimento() {
        CNPJouCPF("CNPJ", 6, 19, false);
        // Compared raw with record 10's field. The check is skipped when no record 10 was read at
        // its full width.
        if (!cnpj10.empty() && C(6, 19) != cnpj10)
            Erro("CNPJ", 6, 19, "O CNPJ difere do CNPJ da empresa no registro 10. " + GereDeNovo);
        // Right-aligned with zeros here, left-aligned with blanks in record 10.
        auto semZeros = [](std::string_view s) {
            // Example: "00012345678901" and "12345678901   " both become "12345678901", so the
            // same inscription in the two alignments matches.
            s = AparaEspacos(s);
            while (!s.empty() && s.front() == '0') s.remove_prefix(1);
            return s;
        };
        if (!ie10.empty() && semZeros(C(20, 33)) != semZeros(ie10))
            Erro("Inscrição Estadual", 20, 33,
                 "A Inscrição Estadual difere da inscrição da empresa no registro 10. " + GereDeNovo);
        // Each kind of record declares one side empty, and only the matching flag from the records
        // 50 is checked.
        if (tipo == T88SMS && saidas50)
            Aviso("Mensagem", 34, 67, "O arquivo declara não ter saídas, mas tem registros 50 de saída. " + GereDeNovo);
        if (tipo == T88SME && entradas50)
            Aviso("Mensagem", 34, 67,
                  "O arquivo declara não ter entradas, mas tem registros 50 de entrada. " + GereDeNovo);
    }

    void Registro90() {
        // Counted before any check, so every record 90 enters the comparison with the declared
        // count.
        ++linhas90;
        if (!cnpj10.empty() && C(3, 16) != cnpj10)
            Erro("CNPJ", 3, 16, "O CNPJ difere do CNPJ da empresa no registro 10. " + GereDeNovo);
        // Compared raw, blanks included.
        if (!ie10.empty() && C(17, 30) != ie10)
            Erro("Inscrição Estadual", 17, 30,
                 "A Inscrição Estadual difere da inscrição do registro 10. " + GereDeNovo);
        // One or several pairs of type and total, then blanks.
        int pares = 0;
        int p = 31;
        // Pairs are 10 characters: a 2-digit type and an 8-digit total. They start at 31 and must
        // end by 125, so p takes the values 31, 41, up to 111, at most nine pairs, and stops at
        // 121.
        for (; p + 9 <= 125; p += 10) {
            const std::string_view par = C(p, p + 9);
            // The first blank pair ends the list. p then points at it, and the check below
            // requires blanks from there to position 125.
            if (SoEspacos(par)) break;
            ++pares;
            if (!SoDigitos(par)) {
                Erro("Tipo a ser totalizado/Total de registros", p, p + 9,
                     "O par de tipo e total " + Citado(par) + " deve ter só algarismos. " + GereDeNovo);
                // A non-numeric pair counts as present but is not stored.
                continue;
            }
            const int t = static_cast<int>(Inteiro(par.substr(0, 2)));
            // A type already totalled keeps the line of its first declaration, which the duplicate
            // finding quotes.
            auto [it, novo] =
                totais90.try_emplace(t, Total90{static_cast<std::uint64_t>(Inteiro(par.substr(2))), linha});
            if (!novo)
                Erro("Tipo a ser totalizado", p, p + 1,
                     "O tipo " + std::string(par.substr(0, 2)) + " já foi totalizado na linha " +
                         std::to_string(it->second.linha) + ". " + GereDeNovo);
        }
        if (pares == 0) Erro("Tipo a ser totalizado", 31, 32, "O registro 90 não totaliza nenhum tipo. " + GereDeNovo);
        // When all nine pairs are used, p is 121, so positions 121 to 125 are checked.
        if (p <= 125) EmBranco("Brancos", p, 125);
        // A count is kept only when it is a digit and fewer than 100 have been kept.
        if (Numerico("Número de registros tipo 90", 126, 126) && declaracoes90.size() < 100)
            declaracoes90.emplace_back(linha, static_cast<int>(Inteiro(C(126, 126))));
    }

    // ------------------------------------------------------------- the lines

    Tipo TipoDaLinha() const {
        // A line shorter than two characters has no type.
        if (l.size() < 2) return TDesconhecido;
        const std::string_view t = l.substr(0, 2);
        // A missing third character is read as a blank, which is not a 60 subtype and makes a 61
        // plain.
        const char s = l.size() > 2 ? l[2] : ' ';
        if (t == "10") return T10;
        if (t == "11") return T11;
        if (t == "50") return T50;
        if (t == "51") return T51;
        if (t == "53") return T53;
        if (t == "54") return T54;
        if (t == "55") return T55;
        if (t == "56") return T56;
        if (t == "57") return T57;
        // A 60 with any other subtype letter is unknown.
        if (t == "60") {
            switch (s) {
                case 'M': return T60M;
                case 'A': return T60A;
                case 'D': return T60D;
                case 'I': return T60I;
                case 'R': return T60R;
                default: return TDesconhecido;
            }
        }
        // Only an R makes a 61R. Every other third character gives a plain 61.
        if (t == "61") return s == 'R' ? T61R : T61;
        if (t == "70") return T70;
        if (t == "71") return T71;
        if (t == "74") return T74;
        if (t == "75") return T75;
        if (t == "76") return T76;
        if (t == "77") return T77;
        if (t == "85") return T85;
        if (t == "86") return T86;
        if (t == "88") {
            // Up to three characters after "88" are read, fewer on a short line. The 88 lines that
            // match none of the four forms are still a known type.
            const std::string_view sub = l.substr(2, std::min<std::size_t>(3, l.size() - 2));
            if (sub == "SME") return T88SME;
            if (sub == "SMS") return T88SMS;
            if (sub.substr(0, 2) == "SF") return T88SF;
            if (sub.substr(0, 2) == "EC") return T88EC;
            return T88Outro;  // the states' own records 88
        }
        if (t == "90") return T90;
        return TDesconhecido;
    }

    // A Sintegra file begins with its record 10: the type and a CNPJ. A first
    // line of another record of the layout's width is a Sintegra file out of
    // order, and is checked as such.
    bool PrimeiraLinhaSintegra(std::size_t tamanhoReal) const {
        // Any known type at the layout's width is accepted, even when it is not a 10, so the file
        // is still checked and the order findings report it.
        if (tipo != TDesconhecido && tamanhoReal == Largura) return true;
        // A record 10 of another width is still one, when a CNPJ follows its type.
        if (tipo != T10 || l.size() < 16) return false;
        for (char c : l.substr(2, 14))
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
        return true;
    }

    // One finding for the whole file, instead of one for each of its lines.
    void NaoESintegra() {
        // Setting naoSintegra stops Trecho's loop, makes Concluido true so callers stop reading,
        // and makes Termina return early.
        naoSintegra = true;
        tipo = TDesconhecido;
        Emite({1, "", "Arquivo", 0, 0, Nivel::Erro,
               "Este arquivo não é um arquivo Sintegra: a sua primeira linha não é um registro 10 (um arquivo "
               "Sintegra é um texto de linhas de 126 caracteres que começa pelo registro 10 da empresa). Escolha "
               "o arquivo Sintegra que o sistema fiscal gerou."});
    }

    // `tamanho` bytes of the line are at `dados` (all of them, or the first
    // LimiteLinha); `tamanhoReal` is its whole length before the LF; `cr` tells
    // whether its last byte is a CR.
    void Linha(const char* dados, std::size_t tamanho, std::size_t tamanhoReal, bool cr, bool fimDeLinha) {
        // An EAD line is recognised only right after a 90, and only once. It does not advance
        // linha or resumo.Linhas, so the totals of record 90 never include it.
        if (tipoUltimaLinha == T90 && linhaAssinatura == 0 && tamanho >= 3 && std::memcmp(dados, "EAD", 3) == 0) {
            linhaAssinatura = linha + 1;
            return;
        }
        if (linhaAssinatura != 0) {
            Emite({linha + 2, "", "Assinatura", 1, 3, Nivel::Erro,  // the line after the signature
                   "Há linhas depois da assinatura digital (registro EAD), que deve ser a última linha do arquivo. " +
                       GereDeNovo});
            linhaAssinatura = ~std::uint64_t{0};  // told once
        }
        // Lines are numbered from 1, and everything the line reports uses the new number.
        ++linha;
        ++resumo.Linhas;
        // When the whole line is held, the CR is its last held byte and is cut from the view. When
        // the line was truncated, the CR lies beyond the held bytes and only the true length
        // shrinks. Example: 126 characters plus a CR give tamanho 127, which becomes 126 for both
        // lengths.
        if (cr) {
            if (tamanho == tamanhoReal) --tamanho;
            --tamanhoReal;
        }
        l = std::string_view(dados, tamanho);
        // The type is needed before the first-line test, which reads it.
        tipo = TipoDaLinha();
        if (linha == 1 && !PrimeiraLinhaSintegra(tamanhoReal)) {
            NaoESintegra();
            return;
        }
        // Any line outside the day's records closes the open printer day, an unknown line
        // included, before its own findings are sent.
        if (tipo != T60A && tipo != T60D && tipo != T60I) FechaDiaECF();

        // fimDeLinha is false only for the last line, which Termina passes when the file ends
        // without an LF.
        if (!fimDeLinha) Erro("Fim de linha", 0, 0, "A última linha não termina com CR LF. " + GereDeNovo);
        else if (!cr)
            Erro("Fim de linha", 0, 0,
                 "A linha termina só com LF; o Sintegra exige CR LF no fim de cada linha. " + GereDeNovo);
        const bool larguraCerta = tamanhoReal == Largura;
        // The span of the finding is capped at 99999 so that the length fits the int position.
        if (!larguraCerta)
            Erro("Linha", 1, static_cast<int>(std::min<std::size_t>(tamanhoReal, 99999)),
                 "A linha tem " + std::to_string(tamanhoReal) + " caracteres; todo registro tem 126. " + GereDeNovo);
        // Only the held bytes are scanned, at most LimiteLinha of them. The break keeps this to
        // one finding per line.
        for (std::size_t i = 0; i < l.size(); ++i) {
            const std::uint8_t classe = ClasseByte[static_cast<unsigned char>(l[i])];
            if (classe == 0) continue;
            const int pos = static_cast<int>(i + 1);
            char hexa[8];
            // Two hex digits and the terminator fit in the buffer.
            std::snprintf(hexa, sizeof hexa, "%02X", static_cast<unsigned char>(l[i]));
            Erro("Caractere", pos, pos,
                 classe == 2 ? "O byte " + std::string(hexa) + " na posição " + std::to_string(pos) +
                                   " não é um caractere do Windows-1252. " + Corrija() + " (tire o caractere estranho)."
                             : "Há um caractere de controle (byte " + std::string(hexa) + ") na posição " +
                                   std::to_string(pos) + ". " + Corrija() + ".");
            break;
        }

        // Counted even for lines of bad width or unknown type, so the summary and the record 90
        // totals see every line.
        ++porTipo[tipo];
        tipoUltimaLinha = tipo;
        // An unknown line takes no part in the ordering rules or the field checks.
        if (tipo == TDesconhecido) {
            Erro("Tipo", 1, 3,
                 "Tipo de registro desconhecido: " + Citado(l.substr(0, std::min<std::size_t>(3, l.size()))) + ". " +
                     GereDeNovo);
            return;
        }
        const int grupo = Infos[tipo].grupo;
        // porGrupo takes the group, so 60M and 60A count together as 60, as the record 90 totals
        // count them.
        ++porGrupo[grupo];

        // 10 first, 11 second, then ascending types, 90 last.
        if (linha == 1 && tipo != T10) Erro("Tipo", 1, 2, "A primeira linha deve ser o registro 10. " + GereDeNovo);
        else if (linha == 2 && tipo != T11) Erro("Tipo", 1, 2, "A segunda linha deve ser o registro 11. " + GereDeNovo);
        else if ((tipo == T10 && linha != 1) || (tipo == T11 && linha != 2))
            Erro("Tipo", 1, 2,
                 std::string("O registro ") + Infos[tipo].nome + " só pode aparecer uma vez, na linha " +
                     (tipo == T10 ? "1" : "2") + ". " + GereDeNovo);
        else if (grupo < ultimoGrupo)
            Erro("Tipo", 1, 2,
                 std::string("O registro ") + Infos[tipo].nome + " está fora de ordem: vem depois de um registro " +
                     Infos[ultimoTipo].nome + ", e os tipos devem estar em ordem crescente. " + GereDeNovo);
        // The highest group only rises, so a line out of order does not lower the mark that later
        // lines are compared with.
        if (grupo >= ultimoGrupo) {
            ultimoGrupo = grupo;
            ultimoTipo = tipo;
        }

        if (!larguraCerta) return;  // the fields are not where the layout puts them
        // Each handler reads its fields with C() and may look up state from earlier lines. None of
        // them moves to another line.
        switch (tipo) {
            case T10: Registro10(); break;
            case T11: Registro11(); break;
            case T50: Registro50(); break;
            case T51: Registro51(); break;
            case T53: Registro53(); break;
            case T54: Registro54(); break;
            case T55: Registro55(); break;
            case T56: Registro56(); break;
            case T57: Registro57(); break;
            case T60M: Registro60M(); break;
            case T60A: Registro60A(); break;
            case T60D: Registro60D(); break;
            case T60I: Registro60I(); break;
            case T60R: Registro60R(); break;
            case T61: Registro61(); break;
            case T61R: Registro61R(); break;
            case T70: Registro70(); break;
            case T71: Registro71(); break;
            case T74: Registro74(); break;
            case T75: Registro75(); break;
            case T76: Registro76(); break;
            case T77: Registro77(); break;
            case T85: Registro85(); break;
            case T86: Registro86(); break;
            case T88SF: Registro88SF(); break;
            case T88EC: Registro88EC(); break;
            case T88SME:
            case T88SMS: Registro88SemMovimento(); break;
            case T90: Registro90(); break;
            // The 88 records of unknown form are checked only for width, characters and order.
            default: break;  // the states' own records 88: their form only
        }
    }

    void Trecho(const char* p, std::size_t n) {
        // Each turn handles one LF in the chunk. The loop ends at the end of the chunk, or as soon
        // as the file is found not to be Sintegra.
        while (n > 0 && !naoSintegra) {
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
            // ate is the length of the line's piece in this chunk, without the LF.
            const std::size_t ate = lf ? static_cast<std::size_t>(lf - p) : n;
            // With nothing pending and a whole line in the chunk, the line is checked in place in
            // the caller's buffer, with no copy.
            if (tamanhoParcial == 0 && lf) {
                Linha(p, ate, ate, ate > 0 && p[ate - 1] == '\r', true);
            } else {
                // Otherwise the piece joins parcial up to LimiteLinha bytes, while tamanhoParcial
                // counts every byte. Example: with parcial at 4000 and a piece of 200 bytes, 96
                // are copied and the length grows by 200.
                const std::size_t cabe = parcial.size() < LimiteLinha ? std::min(ate, LimiteLinha - parcial.size()) : 0;
                parcial.append(p, cabe);
                tamanhoParcial += ate;
                // Kept only when the piece has bytes, so a CR at the end of one chunk still counts
                // when the LF opens the next.
                if (ate > 0) ultimoByteParcial = p[ate - 1];
                // A first line longer than any record is no Sintegra file (a database, a spreadsheet).
                if (linha == 0 && tamanhoParcial > Largura + 1 && linhaAssinatura == 0) {
                    ++resumo.Linhas;
                    NaoESintegra();
                    return;
                }
                if (lf) {
                    // The whole pending line is checked from parcial, with its true length, and
                    // the buffer is then emptied for the next line.
                    Linha(parcial.data(), parcial.size(), tamanhoParcial, ultimoByteParcial == '\r', true);
                    parcial.clear();
                    tamanhoParcial = 0;
                    ultimoByteParcial = 0;
                }
            }
            // Without an LF the rest of the chunk stays pending for the next call.
            if (!lf) return;
            p = lf + 1;
            n -= ate + 1;
        }
    }

    void Termina() {
        // Later calls do nothing, so the end-of-file findings are sent once.
        if (terminado) return;
        terminado = true;
        if (naoSintegra) return;
        // A last line without an LF is checked now, with fimDeLinha false so that it gets its own
        // finding. It may be the first line, so the Sintegra test can still fail here.
        if (tamanhoParcial > 0) {
            Linha(parcial.data(), parcial.size(), tamanhoParcial, ultimoByteParcial == '\r', false);
            parcial.clear();
            tamanhoParcial = 0;
            if (naoSintegra) return;
        }
        // Closes a printer day that was still open at the end of the file.
        FechaDiaECF();
        // Cleared so that nothing sent from here is tied to the last line's type.
        tipo = TDesconhecido;
        if (linha == 0) {
            Emite({0, "", "Arquivo", 0, 0, Nivel::Erro, "O arquivo está vazio. " + GereDeNovo});
        } else if (tipoUltimaLinha != T90) {
            Emite({linha, "", "Tipo", 1, 2, Nivel::Erro, "O arquivo não termina com o registro 90. " + GereDeNovo});
        }

        // Products without their record 75.
        for (const auto& [codigo, u] : produtos)
            if (u.linhaUso != 0 && u.qtd75 == 0)
                Final(u.linhaUso, u.tipoUso, "Código do produto", 0, 0, Nivel::Erro,
                      "O produto " + Citado(codigo) +
                          " não tem registro 75. Confira o cadastro do produto e gere o "
                          "arquivo de novo.");

        // Items that do not add up to their records 50.
        for (const auto& [chave, d] : documentos)
            if (d.temItens && std::llabs(d.itens - d.valor50) > 1)
                Final(d.linha50, T50, "Valor total", 57, 69, Nivel::Aviso,
                      "O valor total da nota (" + TextoCentavos(d.valor50) +
                          ", somados os registros 50 da nota com "
                          "este CFOP) difere da soma dos seus itens 54 (" +
                          TextoCentavos(d.itens) + "). Confira os valores, descontos e despesas da nota e dos itens.");

        // Totals of record 90.
        if (porTipo[T90] > 0) {
            // Each record 90 states how many records 90 the file has. Each stated count is
            // compared with the real one.
            for (const auto& [l90, contagem90] : declaracoes90)
                if (static_cast<std::uint64_t>(contagem90) != linhas90)
                    Final(l90, T90, "Número de registros tipo 90", 126, 126, Nivel::Erro,
                          "A linha diz " + std::to_string(contagem90) + " registros 90, e o arquivo tem " +
                              std::to_string(linhas90) + ". " + GereDeNovo);
            // Findings that belong to no pair are placed on the last record 90 that declared one.
            std::uint64_t ultima90 = 0;
            for (const auto& [t, tot] : totais90) ultima90 = std::max(ultima90, tot.linha);
            for (const auto& [t, tot] : totais90) {
                // The grand total is compared with every counted line, records 10, 11 and 90
                // included, and the EAD line excluded.
                if (t == 99) {
                    if (tot.total != linha)
                        Final(tot.linha, T90, "Total de registros", 33, 40, Nivel::Erro,
                              "O total geral (tipo 99) é " + std::to_string(tot.total) + ", e o arquivo tem " +
                                  std::to_string(linha) + " linhas. " + GereDeNovo);
                    continue;
                }
                // t comes from two digits, so it is always within porGrupo.
                const std::uint64_t real = t >= 0 && t < 100 ? porGrupo[t] : 0;
                if (t == 10 || t == 11 || t == 90)
                    Final(tot.linha, T90, "Tipo a ser totalizado", 31, 32, Nivel::Erro,
                          "O registro 90 totaliza o tipo " + std::to_string(t) +
                              ", que não tem total próprio: os "
                              "registros 10, 11 e 90 só entram no total geral (tipo 99). " +
                              GereDeNovo);
                else if (tot.total != real)
                    Final(tot.linha, T90, "Total de registros", 33, 40, Nivel::Erro,
                          "O total do tipo " + std::to_string(t) + " é " + std::to_string(tot.total) +
                              ", e o arquivo tem " + std::to_string(real) + " registros desse tipo. " + GereDeNovo);
            }
            // Only groups 12 to 89 need their own total. Groups 10, 11 and 90 enter only the grand
            // total.
            for (int g = 12; g < 90; ++g)
                if (porGrupo[g] > 0 && !totais90.contains(g))
                    Final(ultima90, T90, "Tipo a ser totalizado", 31, 32, Nivel::Erro,
                          "O arquivo tem " + std::to_string(porGrupo[g]) + " registros do tipo " + std::to_string(g) +
                              " e nenhum registro 90 os totaliza. " + GereDeNovo);
            if (!totais90.contains(99))
                Final(ultima90, T90, "Tipo a ser totalizado", 31, 32, Nivel::Erro,
                      "Falta o total geral (tipo 99) no registro 90. " + GereDeNovo);
        }

        // stable_sort keeps the original order of findings on the same line.
        std::stable_sort(finais.begin(), finais.end(),
                         [](const Achado& a, const Achado& b) { return a.Linha < b.Linha; });
        // Sent through Emite, so these findings are counted as they leave.
        for (auto& a : finais) Emite(std::move(a));
        finais.clear();

        // Known kinds are listed under their names. Unknown lines go under one key.
        for (int t = 0; t < TDesconhecido; ++t)
            if (porTipo[t] > 0) resumo.RegistrosPorTipo[Infos[t].nome] = porTipo[t];
        if (porTipo[TDesconhecido] > 0) resumo.RegistrosPorTipo["desconhecido"] = porTipo[TDesconhecido];
    }
};

// The constructor owns one Estado and the destructor frees it.
TVerificadorSintegra::TVerificadorSintegra(Receptor receptor) : e_(new Estado) { e_->receptor = std::move(receptor); }
TVerificadorSintegra::~TVerificadorSintegra() { delete e_; }
void TVerificadorSintegra::Trecho(const char* dados, std::size_t tamanho) { e_->Trecho(dados, tamanho); }
void TVerificadorSintegra::Termina() { e_->Termina(); }
const Resumo& TVerificadorSintegra::ResumoArquivo() const { return e_->resumo; }
const Contagem& TVerificadorSintegra::Contagens() const { return e_->contagem; }
// True only once the file is found not to be Sintegra, which lets the reading loops stop early.
bool TVerificadorSintegra::Concluido() const { return e_->naoSintegra; }

bool VerificaFluxo(std::istream& entrada, const TVerificadorSintegra::Receptor& receptor, Resumo* resumo,
                   Contagem* contagem) {
    TVerificadorSintegra v(receptor);
    // Reads in 1 MiB chunks. Trecho accepts any chunk size, and lines may cross chunk edges.
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    // The loop stops at end of input, on a stream error, or once the file is not Sintegra.
    while (entrada && !v.Concluido()) {
        entrada.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto lidos = entrada.gcount();
        // gcount covers the short last read, which sets the stream's fail state but still
        // delivered bytes.
        if (lidos > 0) v.Trecho(buffer.data(), static_cast<std::size_t>(lidos));
    }
    // bad() marks a real read error, unlike the fail state at end of input. The file is still
    // closed and its summary filled, and the return value reports the error.
    if (entrada.bad()) ok = false;
    v.Termina();
    if (resumo) *resumo = v.ResumoArquivo();
    if (contagem) *contagem = v.Contagens();
    return ok;
}

namespace {

// Opens the file for reading; false and why not when it cannot.
bool AbreArquivoComum(TArquivoLeitura& arquivo, const std::string& caminho, std::string& falha) {
    const std::string nome = "Não foi possível abrir o arquivo " + caminho + ": ";
    const std::string naoComum = "não é um arquivo comum (é um dispositivo, um FIFO ou um soquete).";
    int erro = 0;
    // The path is classified before it is opened, so a folder, a device, a FIFO or a socket gets a
    // clear message.
    switch (TipoDoCaminho(caminho, &erro)) {
        case TipoCaminho::Arquivo: break;
        case TipoCaminho::Inexistente:
            // Missing paths and bad folders share one message. Any other errno is reported with
            // strerror.
            falha = nome + (erro == ENOENT || erro == ENOTDIR ? "não existe."
                            : erro == EACCES                  ? "sem permissão de leitura."
                                                              : std::string(std::strerror(erro)) + ".");
            return false;
        case TipoCaminho::Pasta: falha = nome + "é uma pasta. Escolha o arquivo Sintegra dentro dela."; return false;
        default: falha = nome + naoComum; return false;
    }
    // Should the name have become a FIFO meanwhile, the opening does not wait
    // for a writer and refuses it.
    erro = arquivo.Abre(caminho);
    if (erro == 0) return true;
    falha = nome + (erro == TArquivoLeitura::NaoEArquivoComum ? naoComum
                    : erro == EACCES                          ? "sem permissão de leitura."
                    : erro == ENOENT                          ? "não existe."
                                                              : std::string(std::strerror(erro)) + ".");
    return false;
}

}  // namespace

bool VerificaCaminho(const std::string& caminho, const TVerificadorSintegra::Receptor& receptor, Resumo* resumo,
                     Contagem* contagem, std::string* falha, const std::atomic<bool>* cancela) {
    std::string motivo;
    TArquivoLeitura arquivo;
    if (!AbreArquivoComum(arquivo, caminho, motivo)) {
        if (falha) *falha = motivo;
        return false;
    }
    TVerificadorSintegra v(receptor);
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    while (!v.Concluido()) {
        // Cancelling is checked before each read. It returns false with an empty failure text and
        // skips Termina, so no summary is filled.
        if (cancela && cancela->load()) {
            if (falha) falha->clear();
            return false;
        }
        int erro = 0;
        const long long lidos = arquivo.Le(buffer.data(), buffer.size(), erro);
        // A read cut short by a signal is tried again.
        if (lidos < 0 && erro == EINTR) continue;
        if (lidos < 0) {
            motivo = "Falha ao ler o arquivo " + caminho + ": " + std::strerror(erro) + ".";
            ok = false;
            break;
        }
        // A read of 0 bytes is the end of the file.
        if (lidos == 0) break;
        v.Trecho(buffer.data(), static_cast<std::size_t>(lidos));
    }
    // The file is closed before Termina, and whether or not the reading failed.
    arquivo.Fecha();
    // After a read failure Termina is not run, so the summary and counts stay unfilled. Findings
    // already sent stay with the receiver.
    if (!ok) {
        if (falha) *falha = motivo;
        return false;
    }
    v.Termina();
    if (resumo) *resumo = v.ResumoArquivo();
    if (contagem) *contagem = v.Contagens();
    return true;
}

Relatorio VerificaArquivo(const std::string& caminho, std::size_t limiteAchados, const std::atomic<bool>* cancela) {
    Relatorio r;
    r.Lido = VerificaCaminho(
        caminho,
        [&](const Achado& a) {
            // Keeps only the first limiteAchados findings. Contagens still counts them all, which
            // is how the exported text can say how many more there are.
            if (r.Achados.size() < limiteAchados) r.Achados.push_back(a);
        },
        &r.ResumoArquivo, &r.Contagens, &r.FalhaLeitura, cancela);
    // A failed or cancelled check returns no partial findings or counts. FalhaLeitura stays empty
    // on a cancel.
    if (!r.Lido) {
        r.Achados.clear();
        r.Contagens = {};
        r.ResumoArquivo = {};
    }
    return r;
}

VerificacaoExportacao VerificaArquivoExportado(const std::string& caminho, std::size_t primeiros) {
    VerificacaoExportacao v;
    // The report keeps the first `primeiros` findings.
    const Relatorio r = VerificaArquivo(caminho, primeiros);
    if (!r.Lido) {
        v.Texto = "Verificação do arquivo: " + r.FalhaLeitura + "\n";
        return v;
    }
    v.Lido = true;
    v.Erros = r.Contagens.Erros;
    v.Avisos = r.Contagens.Avisos;
    // The heading gives the full counts, not just the findings listed below it.
    v.Texto = "Verificação do arquivo: " + std::to_string(v.Erros) + " ERRO, " + std::to_string(v.Avisos) + " AVISO.\n";
    for (const auto& a : r.Achados) v.Texto += "  " + TextoAchado(a) + "\n";
    const std::uint64_t total = v.Erros + v.Avisos;
    // Counts above the listed findings are given as one line with the number left out.
    if (total > r.Achados.size())
        v.Texto +=
            "  ... e mais " + std::to_string(total - r.Achados.size()) + " (VerificaSintegra ARQUIVO mostra todos).\n";
    return v;
}

}  // namespace verificacao
