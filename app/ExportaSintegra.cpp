// ExportaSintegra: the export of the main window without a window, for
// automation and for a first try on a machine without a display.
#include "Datas.h"
#include "ErroSistema.h"
#include "Regras.h"
#include "LoteExportacao.h"
#include "ServicoExportacao.h"
#include "Sistema.h"
#include "Versao.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

namespace {

const char* const Ajuda =
    R"(Uso: ExportaSintegra --empresa N (--mes M --ano AAAA | --inicio DD/MM/AAAA --fim DD/MM/AAAA) [opções]
     ExportaSintegra --todas-empresas [--pasta PASTA] (--mes M --ano AAAA | --inicio ... --fim ...) [opções]

Exporta os movimentos fiscais de uma empresa para o arquivo do Sintegra, como o
botão Exportar da janela principal, sem janela.

  --empresa N            código da empresa (CODEMPRESA)
  --todas-empresas       exporta cada empresa do banco de dados, cada uma no seu arquivo
                         (com o nome que a exportação de uma empresa lhe daria), várias
                         ao mesmo tempo; uma empresa sem movimento no período também
                         recebe o seu arquivo
  --pasta PASTA          com --todas-empresas: a pasta dos arquivos (criada se não
                         existir); sem ela, a pasta do programa
  --paralelas N          com --todas-empresas: quantas empresas são exportadas ao mesmo
                         tempo; sem ela, tantas quantos os núcleos do processador
  --mes M --ano AAAA     período mensal: o mês M (1 a 12) do ano AAAA
  --inicio DD/MM/AAAA --fim DD/MM/AAAA
                         período livre; o nome do arquivo leva o mês quando o período
                         é exatamente um mês, senão as datas de início e fim
  --itens-cupom          exporta os itens de cupom fiscal (registros 60D, 60I e 60R)
  --paf-ecf              obtém os dados de cupom gerados pelo PAF-ECF
  --inventario [DD/MM/AAAA]
                         exporta o inventário (registros 74) na data dada, ou no
                         último dia do período
  --reg88                gera os registros 88EC (contador) e 88SF
  --novo-contador        declara novo responsável técnico no registro 88EC
  --finalidade 1|2       código da finalidade do arquivo no registro 10: 1 normal (sem a
                         opção); 2 retificação total de arquivo: substituição total de
                         informações prestadas pelo contribuinte referentes a este
                         período. O modo PAF-ECF (--assinar) grava sempre 1
  --assinar              modo PAF-ECF: dados do PAF-ECF e itens de cupom, e o arquivo
                         é assinado pela biblioteca PraxoLib.dll (registro EAD)
  --saida ARQUIVO        o arquivo a gravar; sem ela, SINTEGRA_<empresa>_<mês>_<ano>.TXT
                         (ou SINTEGRA_<empresa>_<dd-mm-aaaa>_a_<dd-mm-aaaa>.TXT) na
                         pasta do programa
  --config ARQUIVO       o dbxconnections.ini a ler; sem ela, o da pasta do programa
  --sem-verificacao      não verifica o arquivo gravado (por padrão ele é verificado
                         como o validador do Sintegra faria, e os ERROS e AVISOS
                         encontrados são mostrados; a situação de saída não muda)
  --help                 mostra esta ajuda

O progresso vai para a saída de erros. Ao terminar, mostra o nome completo do
arquivo e quantos registros de cada tipo ele tem.

Situação de saída: 0 exportado; 1 erro (empresa desconhecida, período inválido,
nada a exportar, falha na exportação, destino recusado ou em gravação por outra
exportação); 2 argumentos inválidos; 130, 143 e 129 interrompido por Ctrl-C,
SIGTERM ou SIGHUP: nenhum arquivo é gravado e um arquivo anterior de mesmo nome
fica como estava. Uma interrupção que chega depois que o arquivo recebeu o seu
nome não desfaz nada: o arquivo está completo, a contagem é mostrada e a
situação é 0.

Com --todas-empresas, uma linha por empresa na saída padrão quando ela termina
(o arquivo, as linhas gravadas e os ERROS e AVISOS da verificação, ou por que
falhou) e um resumo no fim. Uma empresa que falha não para as outras.
Situação de saída: 0 todas as empresas exportadas sem ERRO; 1 alguma falhou ou
tem ERRO na verificação; 2 argumentos inválidos ou lote recusado (pasta, banco
de dados); 130, 143 e 129 interrompido: os arquivos das empresas já exportadas
ficam, os das empresas em andamento não são gravados.
)";

// 0 until a signal arrives; then 1 + the first signal (SinalTermino).
std::atomic<int> Sinal{0};
std::atomic<bool> Interrompido{false};
// The run the signal thread stops; the mutex keeps it alive while it does.
std::mutex TravaServico;
TServicoExportacao* ServicoAtivo = nullptr;
TLoteExportacao* LoteAtivo = nullptr;
bool PedidoInterrupcao = false;

// Ctrl-C, SIGTERM and SIGHUP are taken by one thread of their own (see
// TEsperaSinais) and come here. The embedded engine, which otherwise takes
// SIGINT and SIGTERM for a shutdown of its own on a thread of its own, never
// sees them, so that the command has one ending whatever the moment: before
// the file is published the run stops (it stops the statement the engine is
// running, so that even a long query gives way within a second) and publishes
// nothing; after it, the file is complete and the command ends as exported.
void AoSinal(SinalTermino sinal) {
    int esperado = 0;
    Sinal.compare_exchange_strong(esperado, static_cast<int>(sinal) + 1);
    {
        std::lock_guard trava(TravaServico);
        PedidoInterrupcao = true;
        if (ServicoAtivo) ServicoAtivo->Interrompe();
        if (LoteAtivo) LoteAtivo->Interrompe();
    }
    Interrompido = true;  // once the run was told
}

const char* NomeSinal(SinalTermino sinal) {
    switch (sinal) {
        case SinalTermino::Interrupcao: return "Ctrl-C";
        case SinalTermino::Termino: return "SIGTERM";
        case SinalTermino::Desligamento: return "SIGHUP";
    }
    return "sinal";
}

// The exit status of an interrupted command: 128 + the signal's number.
int SaidaInterrompida() {
    const int s = Sinal.load();
    return s ? SituacaoDeSaida(static_cast<SinalTermino>(s - 1)) : 128;
}

// Ends the command at once: the run has already removed its temporary file,
// and the engine, whose statement may have been stopped halfway, is left as a
// kill would leave it rather than taken through an orderly shutdown.
[[noreturn]] void TerminaInterrompido() {
    std::cerr << "A exportação foi interrompida; nenhum arquivo foi gravado.\n";
    std::cerr.flush();
    std::_Exit(SaidaInterrompida());
}

// Lets the signal thread reach `alvo` through `ativo` while the object lives;
// a signal that came before ends the command first.
template <class T>
class Vigia {
public:
    Vigia(T*& ativo, T& alvo) : ativo_(ativo) {
        std::lock_guard trava(TravaServico);
        if (PedidoInterrupcao) TerminaInterrompido();
        ativo_ = &alvo;
    }
    ~Vigia() {
        std::lock_guard trava(TravaServico);
        ativo_ = nullptr;
    }
    Vigia(const Vigia&) = delete;
    Vigia& operator=(const Vigia&) = delete;

private:
    T*& ativo_;
};

// For the tests of interrupts: when the stage named in PRAXO_PARA_EM begins
// ("publicado": right after the file took its name; "configuracao": before
// the configuration is read), the command stops itself (SIGSTOP) and, once
// continued, waits until the interrupt it was sent has reached the run.
void ParaSePedido(const std::string& etapa) {
    static const char* pedido = std::getenv("PRAXO_PARA_EM");
    if (!pedido || etapa != pedido) return;
    SuspendeProcesso();
    // PRAXO_SEGUE: goes on at once, so that the interrupt's handling races the rest of the run.
    static const bool segue = std::getenv("PRAXO_SEGUE") != nullptr;
    if (segue) return;
    for (int i = 0; i < 1000 && !Interrompido; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class ErroUso : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Progress on standard error: one line per stage, and a live line on a terminal.
class ProgressoConsole : public TProgressoExportacao {
public:
    ProgressoConsole() : terminal_(ErroPadraoETerminal()) {}
    void Etapa(const std::string& texto) override {
        LimpaLinha();
        etapa_ = texto;
        pendente_ = true;
        ParaSePedido(texto);
    }
    void Descricao(const std::string& texto) override {
        if (pendente_) {
            LimpaLinha();
            std::cerr << etapa_ << " - " << texto << "\n";
            pendente_ = false;
        }
    }
    void MaximoStatus(int maximo) override { maximo_ = maximo; }
    void PosicaoStatus(int posicao) override {
        if (!terminal_ || maximo_ <= 0 || posicao <= 0) return;
        const int passo = std::max(1, maximo_ / 200);
        if (posicao % passo && posicao != maximo_) return;
        std::fprintf(stderr, "\r  %s  %d / %d ", etapa_.c_str(), posicao, maximo_);
        linhaViva_ = true;
    }
    void MaximoItens(int maximo) override { MaximoStatus(maximo); }
    void PosicaoItens(int posicao) override { PosicaoStatus(posicao); }
    void TotalRegistros(const std::string&) override {}
    void CursorEspera(bool) override {}
    // Reported right after the file took its name.
    void MensagemFinal(const std::string&) override {
        LimpaLinha();
        ParaSePedido("publicado");
    }
    void Erro(const std::string& texto) override {
        LimpaLinha();
        std::cerr << "Erro: " << texto << "\n";
    }
    void Aviso(const std::string& texto) override {
        LimpaLinha();
        std::cerr << "Aviso: " << texto << "\n";
    }

private:
    void LimpaLinha() {
        if (linhaViva_) std::fprintf(stderr, "\r%80s\r", "");
        linhaViva_ = false;
    }
    bool terminal_;
    bool linhaViva_ = false;
    bool pendente_ = false;
    std::string etapa_;
    int maximo_ = 0;
};

// Years of four digits, 1900 to 2099: "10" is not 2010.
bool AnoValido(int ano) { return ano >= 1900 && ano <= 2099; }

int Numero(const std::string& opcao, const std::string& valor) {
    long long n;
    if (!LeInteiro(valor, n) || n < 0 || n > 999999) throw ErroUso("Valor inválido para " + opcao + ": " + valor);
    return static_cast<int>(n);
}

Data DataArgumento(const std::string& opcao, const std::string& valor) {
    Data d;
    if (!LeTextoData(valor, d)) throw ErroUso("Data inválida para " + opcao + ": " + valor + " (use DD/MM/AAAA)");
    if (!AnoValido(static_cast<int>(d.year())))
        throw ErroUso("Data inválida para " + opcao + ": " + valor + " (o ano vai de 1900 a 2099)");
    return d;
}

struct Argumentos {
    int empresa = -1, mes = -1, ano = -1;
    std::optional<Data> inicio, fim, inventario;
    bool comInventario = false;
    OpcoesExportacao opcoes;
    std::optional<std::string> saida;
    std::string config;
    bool verifica = true;
    bool todas = false;
    std::optional<std::string> pasta;
    unsigned paralelas = 0;
};

Argumentos LeArgumentos(int argc, char** argv) {
    Argumentos a;
    for (int i = 1; i < argc; ++i) {
        const std::string op = argv[i];
        auto valor = [&]() -> std::string {
            if (i + 1 >= argc) throw ErroUso("Falta o valor de " + op);
            return argv[++i];
        };
        if (op == "--empresa") a.empresa = Numero(op, valor());
        else if (op == "--mes") a.mes = Numero(op, valor());
        else if (op == "--ano") a.ano = Numero(op, valor());
        else if (op == "--inicio") a.inicio = DataArgumento(op, valor());
        else if (op == "--fim") a.fim = DataArgumento(op, valor());
        else if (op == "--itens-cupom") a.opcoes.itensCupom = true;
        else if (op == "--paf-ecf") a.opcoes.pafEcf = true;
        else if (op == "--inventario") {
            a.comInventario = true;
            if (i + 1 < argc && argv[i + 1][0] != '-') a.inventario = DataArgumento(op, argv[++i]);
        } else if (op == "--reg88") a.opcoes.registro88 = true;
        else if (op == "--novo-contador") a.opcoes.novoContador = true;
        else if (op == "--assinar") a.opcoes.modoPafEcf = true;
        else if (op == "--saida") a.saida = valor();
        else if (op == "--config") a.config = valor();
        else if (op == "--sem-verificacao") a.verifica = false;
        else if (op == "--todas-empresas") a.todas = true;
        else if (op == "--pasta") a.pasta = valor();
        else if (op == "--paralelas") {
            a.paralelas = static_cast<unsigned>(Numero(op, valor()));
            if (a.paralelas == 0) throw ErroUso("Valor inválido para --paralelas: 0 (use 1 ou mais)");
        } else if (op == "--finalidade") {
            const std::string f = valor();
            if (f == "1") a.opcoes.finalidade = FinalidadeArquivo::Normal;
            else if (f == "2") a.opcoes.finalidade = FinalidadeArquivo::RetificacaoTotal;
            else throw ErroUso("Valor inválido para --finalidade: " + f + " (use 1 ou 2)");
        } else throw ErroUso("Opção desconhecida: " + op);
    }
    if (a.todas && a.empresa >= 0) throw ErroUso("Use --empresa ou --todas-empresas, não as duas.");
    if (a.todas && a.saida) throw ErroUso("Com --todas-empresas, informe a pasta dos arquivos (--pasta), não --saida.");
    if (!a.todas && (a.pasta || a.paralelas > 0))
        throw ErroUso(std::string(a.pasta ? "--pasta" : "--paralelas") + " só vale com --todas-empresas.");
    if (a.pasta && a.pasta->empty()) throw ErroUso("Informe a pasta em --pasta.");
    if (a.opcoes.modoPafEcf && a.opcoes.finalidade != FinalidadeArquivo::Normal)
        throw ErroUso("O modo PAF-ECF (--assinar) grava sempre a finalidade 1 (normal).");
    if (!a.todas && a.empresa < 0) throw ErroUso("Informe a empresa (--empresa N).");
    const bool mensal = a.mes >= 0 || a.ano >= 0;
    const bool livre = a.inicio || a.fim;
    if (mensal == livre) throw ErroUso("Informe o período: --mes e --ano, ou --inicio e --fim.");
    if (a.saida && a.saida->empty()) throw ErroUso("Informe o nome do arquivo em --saida.");
    return a;
}

// What the batch tells: one line per company as it ends.
class ObservadorConsole : public TObservadorLote {
public:
    void Terminou(std::size_t, const EmpresaLote& e) override {
        std::string linha = "Empresa " + std::to_string(e.codigo) + " (" + e.nome + "): ";
        const auto& r = e.resultado;
        switch (e.situacao) {
            case SituacaoEmpresa::Exportada:
                linha += "exportada em " + e.arquivo + ", " + std::to_string(r.contagem.linhas) + " linhas";
                if (r.verificado)
                    linha += "; verificação: " + std::to_string(r.errosVerificacao) + " ERRO, " +
                             std::to_string(r.avisosVerificacao) + " AVISO";
                if (!e.mensagem.empty()) linha += "; aviso: " + e.mensagem;
                break;
            case SituacaoEmpresa::Cancelada: linha += "cancelada: " + e.mensagem; break;
            default: linha += "falhou: " + e.mensagem; break;
        }
        std::cout << linha << std::endl;
    }
};

// --todas-empresas: every company of the database into its own file.
int ExportaTodas(const Argumentos& a) {
    PedidoLote pedido;
    pedido.opcoes = a.opcoes;
    pedido.opcoes.empresa = 0;
    if (!a.config.empty()) pedido.arquivoConfiguracao = std::filesystem::absolute(a.config).string();
    pedido.pasta = a.pasta ? std::filesystem::absolute(*a.pasta).string() : std::string();
    pedido.paralelas = a.paralelas;
    pedido.verifica = a.verifica;
    ObservadorConsole observador;
    TLoteExportacao lote(std::move(pedido), observador);
    const Vigia<TLoteExportacao> vigia(LoteAtivo, lote);
    if (!lote.Inicia()) {
        std::cerr << lote.Mensagem() << "\n";
        return 2;
    }
    lote.Aguarda();
    const auto r = lote.Resumo();
    if (Interrompido) {
        std::cerr << "A exportação foi interrompida; os arquivos das empresas em andamento não foram gravados.\n";
        std::cerr.flush();
        std::cout.flush();
        std::_Exit(SaidaInterrompida());
    }
    auto conta = [](std::size_t n, const char* um, const char* varios) {
        return std::to_string(n) + " " + (n == 1 ? um : varios);
    };
    std::cout << "Resumo: " << conta(r.empresas, "empresa", "empresas") << ": "
              << conta(r.exportadas, "exportada", "exportadas") << " (" << r.comErro << " com ERRO na verificação), "
              << conta(r.falharam, "falhou", "falharam") << ", " << conta(r.canceladas, "cancelada", "canceladas")
              << ". Pasta: " << lote.Pasta() << "\n";
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << "Não foi possível escrever na saída padrão: " << DescricaoErroSistema(errno) << ".\n";
        return 1;
    }
    return r.Completo() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << Ajuda;
            return 0;
        }
    Argumentos a;
    try {
        a = LeArgumentos(argc, argv);
    } catch (const ErroUso& e) {
        std::cerr << e.what() << "\nUse --help para ver as opções.\n";
        return 2;
    }

    // The period, as Processar fixes it.
    auto& o = a.opcoes;
    o.empresa = a.empresa;
    // A bad period is a bad argument of the batch; the single export keeps its status.
    const int periodoInvalido = a.todas ? 2 : 1;
    if (a.mes >= 0 || a.ano >= 0) {
        if (a.ano <= 0) {
            std::cerr << "Ano informado inválido.\n";
            return periodoInvalido;
        }
        if (!AnoValido(a.ano)) {
            std::cerr << "Ano informado inválido: " << a.ano << " (use os quatro dígitos, de 1900 a 2099).\n";
            return periodoInvalido;
        }
        if (a.mes < 1 || a.mes > 12) {
            std::cerr << "O período informado é inválido.\n";
            return periodoInvalido;
        }
        o.dataInicial = PrimeiroDiaMes(FazData(a.ano, static_cast<unsigned>(a.mes), 1));
        o.dataFinal = UltimoDiaMes(o.dataInicial);
    } else {
        if (!a.inicio || !a.fim || *a.inicio > *a.fim) {
            std::cerr << "O período informado é inválido.\n";
            return periodoInvalido;
        }
        o.dataInicial = *a.inicio;
        o.dataFinal = *a.fim;
    }
    o.inventario = a.comInventario;
    o.dataInventario = a.inventario.value_or(o.dataFinal);

    // Before any other thread exists, so that every thread leaves the signals to it.
    TEsperaSinais sinais({SinalTermino::Interrupcao, SinalTermino::Termino, SinalTermino::Desligamento}, AoSinal);
    IgnoraSinaisDeGravacao();
    if (a.todas) return ExportaTodas(a);
    PedidoExportacao pedido;
    pedido.opcoes = o;
    if (!a.config.empty()) pedido.arquivoConfiguracao = std::filesystem::absolute(a.config).string();
    // The file: the program's folder and the period's name, unless --saida names one.
    if (a.saida) pedido.arquivo = std::filesystem::absolute(*a.saida).string();
    pedido.verifica = a.verifica;
    ProgressoConsole progresso;
    TServicoExportacao servico(std::move(pedido), progresso);
    // Before the run goes, the watcher lets go of it.
    const Vigia<TServicoExportacao> vigia(ServicoAtivo, servico);
    ParaSePedido("configuracao");
    if (!servico.Inicia()) {
        if (Interrompido) TerminaInterrompido();
        std::cerr << servico.Resultado().mensagem << "\n";
        return 1;
    }
    servico.Aguarda();
    const auto r = servico.Resultado();
    switch (r.fim) {
        case FimExportacao::Exportada: break;
        case FimExportacao::Interrompida:
        case FimExportacao::Cancelada: TerminaInterrompido();
        case FimExportacao::Falhou:
            if (Interrompido) TerminaInterrompido();
            if (!r.erroInformado) std::cerr << r.mensagem << "\n";
            return 1;
    }

    const auto& c = r.contagem;
    std::cout << r.arquivo << "\n";
    const std::pair<const char*, int> contagem[] = {{"10", 1},     {"11", 1},     {"50", c.r50}, {"54", c.r54},
                                                    {"60", c.r60}, {"61", c.r61}, {"74", c.r74}, {"75", c.r75},
                                                    {"88", c.r88}, {"90", c.r90}};
    for (const auto& [tipo, quantidade] : contagem)
        if (quantidade > 0) std::cout << "  registros " << tipo << ": " << quantidade << "\n";
    std::cout << "  total de linhas: " << c.linhas << "\n";
    if (r.verificado) std::cout << r.textoVerificacao;
    std::cout.flush();
    if (!std::cout || std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::cerr << "Não foi possível escrever na saída padrão: " << DescricaoErroSistema(errno)
                  << ". O arquivo foi gravado em " << r.arquivo << ".\n";
        return 1;
    }
    // An interrupt that came once the file had its name stops nothing more:
    // the file is complete, and the status says so.
    if (const int sinal = Sinal.load())
        std::cerr << "A interrupção (" << NomeSinal(static_cast<SinalTermino>(sinal - 1))
                  << ") chegou depois do fim da exportação: o arquivo " << r.arquivo << " foi gravado completo.\n";
    return 0;
}
