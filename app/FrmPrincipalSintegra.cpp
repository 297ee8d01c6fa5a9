/*
 * Main window of the Sintegra export. The user picks a company and a period, either a month and
 * year or two dates; Processar fills the preview through PreparaExportacao, and Exportar gives a
 * copy of the options to a TServicoExportacao that runs on its own thread. The run reports through
 * TProgressoJanela signals, queued onto this window: progress frames are throttled and painted by
 * AplicaProgresso, and the end arrives through FimDaExportacao. Estado.Exportando,
 * Estado.CancelaExportacao and ExportacaoViva together decide when Fechar, Processar, Exportar and
 * closing are refused. Boxes raised while another window is active wait in pendentes_ until this
 * window is activated again.
 */
#include "FrmPrincipalSintegra.h"

#include "AbreReducaoZ.h"
#include "Dialogos.h"
#include "FormatoBrasileiro.h"
#include "FrmVerificacaoSintegra.h"
#include "ModeloSaidas.h"
#include "PlataformaJanela.h"
#include "Sistema.h"
#include "ProgressoJanela.h"
#include "ServicoExportacao.h"
#include "Texto.h"
#include "ThExporta.h"
#include "Verificacao.h"
#include "Versao.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <filesystem>

namespace {

// Refusals while the run's thread lives after a Cancelar: the run is
// letting go of what it holds.
const char* const TextoCancelando = "  Aguarde, a exportação está sendo cancelada...";
// The labels from Cancelar until the run has ended.
const char* const EtapaCancelando = "Cancelando a exportação";
// Shown in LblDescricao. It has the same words as TextoCancelando but without the status bar's
// leading indent.
const char* const DescricaoCancelando = "Aguarde, a exportação está sendo cancelada...";
// The status bar while the end of a run waits for this window.
const char* const TextoFimPendente = "  A exportação terminou: o resultado é mostrado quando esta janela for ativada.";

// Every literal text shown goes through here and is read as UTF-8, so the accented Portuguese
// letters come through intact.
QString Q(const char* texto) { return QString::fromUtf8(texto); }

}  // namespace

// An empty pastaPrograma falls back to the executable's folder. The controls are built here, but
// the database module arrives later through DefineModulo, and the data-dependent setup waits for
// the first show (FormShow).
TFrmPrincipalSintegra::TFrmPrincipalSintegra(std::string pastaPrograma, QStringList argumentos, QWidget* pai)
    : QMainWindow(pai),
      pastaPrograma_(pastaPrograma.empty() ? PastaDoExecutavel() : std::move(pastaPrograma)),
      argumentos_(std::move(argumentos)) {
    setObjectName("FrmPrincipalSintegra");
    // The controls must exist before anything else runs, since every handler and FormShow reach
    // them through the member pointers.
    MontaControles();
}

// A run still alive is cancelled and waited for here, so its thread never outlives the window
// whose members it reports to.
TFrmPrincipalSintegra::~TFrmPrincipalSintegra() { AguardaExportacao(); }

// Builds the whole window in code: menu, tool bar, selection row, preview with its overlay panel,
// options and progress. It also creates the two timers and connects every handler through
// Protegido. Each control gets an object name, so it can be found by name.
void TFrmPrincipalSintegra::MontaControles() {
    setWindowTitle(Q("PRAXO - Exportação de Dados para Sintegra"));
    // Fixed size: single border, system menu and minimize, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);

    auto* menu = menuBar();
    menu->setObjectName("MainMenu1");
    auto* arquivo = menu->addMenu(Q("&Arquivo"));
    Atualizaresteprograma1 = arquivo->addAction(Q("Atualizar este programa"));
    Atualizaresteprograma1->setObjectName("Atualizaresteprograma1");
    InformarReduoZECF1 = arquivo->addAction(Q("Informar Redução Z ECF"));
    VerificarArquivoSintegra1 = arquivo->addAction(Q("Verificar arquivo Sintegra..."));
    InformarReduoZECF1->setObjectName("InformarReduoZECF1");
    ExportarTodasEmpresas1 = arquivo->addAction(Q("Exportar todas as empresas..."));
    // Kept as a member so FormShow can disable it in PAF-ECF mode.
    ExportarTodasEmpresas1->setObjectName("ExportarTodasEmpresas1");

    auto* barra = addToolBar(Q("Ferramentas"));
    barra->setObjectName("ToolBar1");
    barra->setMovable(false);
    // Fills the member pointer passed by reference, so each call both creates the button and sets
    // the window's field for it.
    auto botao = [&](QPushButton*& b, const char* nome, const char* texto, QStyle::StandardPixmap icone) {
        b = new QPushButton(style()->standardIcon(icone), Q(texto));
        b->setObjectName(nome);
        b->setMinimumHeight(32);
        b->setAutoDefault(true);  // Enter presses the focused button
        barra->addWidget(b);
    };
    botao(BtnExportar, "BtnExportar", "&Exportar", QStyle::SP_DialogSaveButton);
    botao(BtnCancelar, "BtnCancelar", "Cancelar Exportação", QStyle::SP_DialogCancelButton);
    botao(BtnFechar, "BtnFechar", "&Fechar", QStyle::SP_DialogCloseButton);

    auto* central = new QWidget;
    auto* coluna = new QVBoxLayout(central);
    coluna->setContentsMargins(6, 6, 6, 6);

    // Caption strip only; it takes no input.
    RxLabel1 = new QLabel(Q("Exportação de dados para o SINTEGRA"));
    RxLabel1->setObjectName("RxLabel1");
    RxLabel1->setStyleSheet("background:#12325c; color:white; font-size:17pt; font-weight:bold; padding:6px;");
    coluna->addWidget(RxLabel1);

    // A label styled as a section header; nothing reads its text.
    Panel1 = new QLabel(Q("  Período de Pesquisa"));
    Panel1->setObjectName("Panel1");
    Panel1->setStyleSheet("background:#c9d3df; color:#12325c; font-weight:bold; padding:3px;");
    coluna->addWidget(Panel1);

    // Company, period kind, period, Processar.
    auto* selecao = new QHBoxLayout;
    auto* empresa = new QVBoxLayout;
    empresa->addWidget(new QLabel(Q("Escolha a empresa")));
    // Each item carries the company code as its data (filled in FormShow). A code above zero is
    // what EmpresaEscolhida treats as a choice.
    RxDBLkCbEMPRESA = new QComboBox;
    RxDBLkCbEMPRESA->setObjectName("RxDBLkCbEMPRESA");
    RxDBLkCbEMPRESA->setMinimumWidth(220);
    empresa->addWidget(RxDBLkCbEMPRESA);
    empresa->addStretch();
    selecao->addLayout(empresa);

    // The two radio buttons share this box as parent, so Qt's auto-exclusivity keeps just one of
    // them checked.
    RdGrpTipoPeriodo = new QGroupBox;
    RdGrpTipoPeriodo->setObjectName("RdGrpTipoPeriodo");
    // The group itself takes no focus: its radio buttons do.
    auto* tipos = new QVBoxLayout(RdGrpTipoPeriodo);
    RdBtnMensal = new QRadioButton(Q("Mensal"));
    RdBtnMensal->setObjectName("RdBtnMensal");
    RdBtnPeriodo = new QRadioButton(Q("Período"));
    RdBtnPeriodo->setObjectName("RdBtnPeriodo");
    RdBtnMensal->setChecked(true);
    tipos->addWidget(RdBtnMensal);
    tipos->addWidget(RdBtnPeriodo);
    selecao->addWidget(RdGrpTipoPeriodo);

    // Page TbShtMes builds the period from month and year, and page TbShtPeriodo takes it from two
    // dates. Processar and the batch both choose the case by checking which page is current.
    PgCntrlTipoPeriodo = new QStackedWidget;
    PgCntrlTipoPeriodo->setObjectName("PgCntrlTipoPeriodo");
    TbShtMes = new QWidget;
    TbShtMes->setObjectName("TbShtMes");
    auto* mes = new QGridLayout(TbShtMes);
    mes->addWidget(new QLabel(Q("Mês")), 0, 0);
    mes->addWidget(new QLabel(Q("Ano")), 0, 1);
    CbxMes = new QComboBox;
    CbxMes->setObjectName("CbxMes");
    // Item index 0 is month 1, so a month number is always currentIndex() + 1.
    for (int m = 1; m <= 12; ++m) CbxMes->addItem(Q(NomeMes(m)));
    mes->addWidget(CbxMes, 1, 0);
    auto* ano = new QHBoxLayout;
    ano->setSpacing(0);
    EdtAno = new QLineEdit;
    EdtAno->setObjectName("EdtAno");
    EdtAno->setAlignment(Qt::AlignRight);
    EdtAno->setMaximumWidth(70);
    // Allows up to four digits, including none at all. An empty or partial year therefore reaches
    // AnoInformado, which reads it as 0 and the callers refuse it.
    EdtAno->setValidator(new QRegularExpressionValidator(QRegularExpression("\\d{0,4}"), EdtAno));
    ano->addWidget(EdtAno);
    auto* spin = new QVBoxLayout;
    spin->setSpacing(0);
    // Two stacked arrow buttons make up the year's spin control. Top adds one to the year and
    // Bottom subtracts one (MudaAno).
    RxSpinButton1Top = new QToolButton;
    RxSpinButton1Top->setObjectName("RxSpinButton1Top");
    RxSpinButton1Top->setArrowType(Qt::UpArrow);
    RxSpinButton1Top->setFixedSize(18, 13);
    RxSpinButton1Bottom = new QToolButton;
    RxSpinButton1Bottom->setObjectName("RxSpinButton1Bottom");
    RxSpinButton1Bottom->setArrowType(Qt::DownArrow);
    RxSpinButton1Bottom->setFixedSize(18, 13);
    // One Tab stop for the spin button: its upper half, whose Up and Down
    // keys step the year either way.
    RxSpinButton1Top->setFocusPolicy(Qt::TabFocus);
    RxSpinButton1Bottom->setFocusPolicy(Qt::NoFocus);
    // Lets eventFilter turn Up and Down on this button into year steps.
    RxSpinButton1Top->installEventFilter(this);
    spin->addWidget(RxSpinButton1Top);
    spin->addWidget(RxSpinButton1Bottom);
    ano->addLayout(spin);
    ano->addStretch();
    mes->addLayout(ano, 1, 1);
    PgCntrlTipoPeriodo->addWidget(TbShtMes);

    TbShtPeriodo = new QWidget;
    TbShtPeriodo->setObjectName("TbShtPeriodo");
    auto* periodo = new QGridLayout(TbShtPeriodo);
    periodo->addWidget(new QLabel(Q("Período")), 0, 0);
    // A masked dd/mm/yyyy edit with '_' for blanks. The two period dates and the inventory date
    // all use it, and they are read back through LeData, which yields nothing for text it cannot
    // parse.
    auto dataEdit = [](const char* nome) {
        auto* e = new QLineEdit;
        e->setObjectName(nome);
        e->setInputMask("99/99/9999;_");
        e->setMaximumWidth(95);
        return e;
    };
    DtEdtDataInicial = dataEdit("DtEdtDataInicial");
    DtEdtDataFinal = dataEdit("DtEdtDataFinal");
    periodo->addWidget(DtEdtDataInicial, 1, 0);
    periodo->addWidget(new QLabel(Q("à")), 1, 1);
    periodo->addWidget(DtEdtDataFinal, 1, 2);
    PgCntrlTipoPeriodo->addWidget(TbShtPeriodo);
    // Starts on the month page, matching RdBtnMensal being checked.
    PgCntrlTipoPeriodo->setCurrentWidget(TbShtMes);
    selecao->addWidget(PgCntrlTipoPeriodo);
    selecao->addStretch();

    BtnPesquisar = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), Q("   &Processar"));
    BtnPesquisar->setObjectName("BtnPesquisar");
    BtnPesquisar->setMinimumHeight(34);
    BtnPesquisar->setAutoDefault(true);
    selecao->addWidget(BtnPesquisar, 0, Qt::AlignVCenter);
    coluna->addLayout(selecao);

    // The preview, with the processing panel over it.
    auto* area = new QGridLayout;
    // Read-only preview of the rows Processar selects, with single-row selection only.
    DBGrdVendas = new QTableView;
    DBGrdVendas->setObjectName("DBGrdVendas");
    DBGrdVendas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrdVendas->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrdVendas->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrdVendas->verticalHeader()->setDefaultSectionSize(20);
    DBGrdVendas->verticalHeader()->setVisible(false);
    DBGrdVendas->setAlternatingRowColors(true);
    // Owned by the window. It has no data until DefineModulo hands it CDSSaidas.
    modeloSaidas_ = new TModeloSaidas(this);
    DBGrdVendas->setModel(modeloSaidas_);
    // Widths for the first eleven columns in order; the loop count must stay equal to the array's
    // length.
    const int larguras[] = {40, 80, 80, 50, 80, 95, 95, 90, 70, 120, 35};
    for (int i = 0; i < 11; ++i) DBGrdVendas->setColumnWidth(i, larguras[i]);
    area->addWidget(DBGrdVendas, 0, 0);
    // Shares grid cell 0,0 with the preview and is centred over it. It stays hidden except while
    // Processar queries.
    PnlStatus = new QLabel(Q("PROCESSANDO  INFORMAÇÕES,   POR  FAVOR  AGUARDE..."));
    PnlStatus->setObjectName("PnlStatus");
    PnlStatus->setAlignment(Qt::AlignCenter);
    PnlStatus->setStyleSheet(
        "background:#fff8d0; border:2px solid #12325c; color:#12325c; "
        "font-weight:bold; padding:18px;");
    PnlStatus->hide();
    area->addWidget(PnlStatus, 0, 0, Qt::AlignCenter);
    coluna->addLayout(area, 1);

    auto* total = new QHBoxLayout;
    total->addStretch();
    total->addWidget(new QLabel(Q("Total de Registros:")));
    LblTotalRegistros = new QLabel(Q("0"));
    LblTotalRegistros->setObjectName("LblTotalRegistros");
    LblTotalRegistros->setMinimumWidth(60);
    total->addWidget(LblTotalRegistros);
    coluna->addLayout(total);

    // Options and progress.
    auto* baixo = new QHBoxLayout;
    auto* opcoes = new QGridLayout;
    // A null hint leaves the box without a tooltip.
    auto caixa = [](QCheckBox*& c, const char* nome, const char* texto, const char* dica) {
        c = new QCheckBox(Q(texto));
        c->setObjectName(nome);
        if (dica) c->setToolTip(Q(dica));
    };
    caixa(ChkBxPAF_ECF, "ChkBxPAF_ECF", "PAF-ECF", "Obter dados gerados pelo PAF-ECF (a partir de 2013)");
    caixa(ChkbxItemCupom, "ChkbxItemCupom", "Exportar itens de Cupom Fiscal", nullptr);
    caixa(ChkBxInventario, "ChkBxInventario", "Exportar Inventário", nullptr);
    caixa(ChkBxNovoContador, "ChkBxNovoContador", "Novo responsável técnico",
          "Marque somente quando o houver alteração na responsabilidade técnica. - Novo Contador.");
    caixa(ChkBxReg88, "ChkBxReg88", "Gera Reg.88", nullptr);
    // Processar fills this with the period's end. Exportar and the batch read it back with a
    // fallback when it does not parse.
    DtEdtInventario = dataEdit("DtEdtInventario");
    opcoes->addWidget(ChkBxPAF_ECF, 0, 0);
    opcoes->addWidget(ChkbxItemCupom, 1, 0);
    opcoes->addWidget(ChkBxInventario, 2, 0);
    opcoes->addWidget(DtEdtInventario, 2, 1);
    opcoes->addWidget(ChkBxNovoContador, 3, 0);
    opcoes->addWidget(ChkBxReg88, 4, 0);
    auto* finalidade = new QHBoxLayout;
    auto* rotuloFinalidade = new QLabel(Q("Finalidade:"));
    finalidade->addWidget(rotuloFinalidade);
    CbxFinalidade = new QComboBox;
    CbxFinalidade->setObjectName("CbxFinalidade");
    // Each item stores its FinalidadeArquivo as int data, and Exportar and the batch cast it back.
    // Normal is index 0, which FormShow relies on in PAF-ECF mode.
    for (auto f : {FinalidadeArquivo::Normal, FinalidadeArquivo::RetificacaoTotal})
        CbxFinalidade->addItem(Q(TextoFinalidade(f)), static_cast<int>(f));
    // The long text of rectification would widen the window: it shows in the list and the hint.
    CbxFinalidade->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    CbxFinalidade->setMinimumContentsLength(24);
    CbxFinalidade->setToolTip(CbxFinalidade->currentText());
    // The hint always follows the chosen text, so a truncated long text can still be read in full.
    connect(CbxFinalidade, &QComboBox::currentTextChanged, CbxFinalidade, &QComboBox::setToolTip);
    rotuloFinalidade->setBuddy(CbxFinalidade);
    finalidade->addWidget(CbxFinalidade, 1);
    opcoes->addLayout(finalidade, 5, 0, 1, 2);
    baixo->addLayout(opcoes);

    RdGpStatus = new QGroupBox(Q("Progresso da exportação"));
    RdGpStatus->setObjectName("RdGpStatus");
    auto* status = new QVBoxLayout(RdGpStatus);
    LblEtapas = new QLabel(Q("Etapa : 0 / 8"));
    LblEtapas->setObjectName("LblEtapas");
    // Shown only while a query is waiting for its first rows (AtualizaTempoEtapa).
    LblTempoEtapa = new QLabel;
    LblTempoEtapa->setObjectName("LblTempoEtapa");
    LblTempoEtapa->hide();
    LblDescricao = new QLabel;
    LblDescricao->setObjectName("LblDescricao");
    LblDescricao->setMinimumWidth(420);
    PgrStatus = new QProgressBar;
    PgrStatus->setObjectName("PgrStatus");
    PgrItens = new QProgressBar;
    PgrItens->setObjectName("PgrItens");
    // Range 0..1 at value 0 gives a still, empty bar; a 0..0 range would animate as busy.
    for (auto* p : {PgrStatus, PgrItens}) {
        p->setRange(0, 1);
        p->setValue(0);
        p->setTextVisible(false);
    }
    auto* etapas = new QHBoxLayout;
    etapas->addWidget(LblEtapas);
    etapas->addStretch();
    etapas->addWidget(LblTempoEtapa);
    status->addLayout(etapas);
    status->addWidget(LblDescricao);
    status->addWidget(PgrStatus);
    status->addWidget(PgrItens);
    baixo->addWidget(RdGpStatus, 1);
    coluna->addLayout(baixo);

    setCentralWidget(central);
    StStatus = statusBar();
    StStatus->setObjectName("StStatus");
    StStatus->setSizeGripEnabled(false);

    // Single-shot timer that paints a progress frame deferred by ProgressoMudou's throttling.
    temporizadorProgresso_ = new QTimer(this);
    temporizadorProgresso_->setSingleShot(true);
    connect(temporizadorProgresso_, &QTimer::timeout, this, [this] { AplicaProgresso(); });
    // Ticks twice a second to refresh the stage time while a query waits.
    temporizadorTempo_ = new QTimer(this);
    temporizadorTempo_->setInterval(500);
    connect(temporizadorTempo_, &QTimer::timeout, this, [this] { AtualizaTempoEtapa(); });

    // Handlers; an error they let out goes to the general error handler.
    auto liga = [this](auto* emissor, auto sinal, void (TFrmPrincipalSintegra::*tratador)()) {
        // Every handler runs inside Protegido, so a std::exception it throws becomes a box from
        // MostraErroGeral instead of escaping the Qt slot.
        connect(emissor, sinal, this, [this, tratador] { Protegido([this, tratador] { (this->*tratador)(); }); });
    };
    liga(BtnPesquisar, &QPushButton::clicked, &TFrmPrincipalSintegra::BtnPesquisarClick);
    liga(BtnExportar, &QPushButton::clicked, &TFrmPrincipalSintegra::BtnExportarClick);
    liga(BtnCancelar, &QPushButton::clicked, &TFrmPrincipalSintegra::BtnCancelarClick);
    liga(BtnFechar, &QPushButton::clicked, &TFrmPrincipalSintegra::BtnFecharClick);
    liga(RdBtnMensal, &QRadioButton::clicked, &TFrmPrincipalSintegra::RdGrpTipoPeriodoClick);
    liga(RdBtnPeriodo, &QRadioButton::clicked, &TFrmPrincipalSintegra::RdGrpTipoPeriodoClick);
    liga(RxSpinButton1Top, &QToolButton::clicked, &TFrmPrincipalSintegra::RxSpinButton1TopClick);
    liga(RxSpinButton1Bottom, &QToolButton::clicked, &TFrmPrincipalSintegra::RxSpinButton1BottomClick);
    liga(InformarReduoZECF1, &QAction::triggered, &TFrmPrincipalSintegra::InformarReduoZECF1Click);
    liga(Atualizaresteprograma1, &QAction::triggered, &TFrmPrincipalSintegra::Atualizaresteprograma1Click);
    liga(VerificarArquivoSintegra1, &QAction::triggered, &TFrmPrincipalSintegra::VerificarArquivoSintegra1Click);
    liga(ExportarTodasEmpresas1, &QAction::triggered, &TFrmPrincipalSintegra::ExportarTodasEmpresas1Click);
    // Enter in the year runs Processar.
    connect(EdtAno, &QLineEdit::returnPressed, this, [this] { Protegido([this] { BtnPesquisarClick(); }); });
    // Clamps a typed year to 1900–2099 once editing ends. For example, "12" becomes 1900 and
    // "3000" becomes 2099, while an empty text stays empty.
    connect(EdtAno, &QLineEdit::editingFinished, this, [this] {
        // The edit's limits, as a typed year leaves it.
        if (EdtAno->text().isEmpty()) return;
        EdtAno->setText(QString::number(std::clamp(EdtAno->text().toInt(), 1900, 2099)));
    });
    // Only acts with a module whose company list is open, a selected row, and a positive code. The
    // code is assigned only after the earlier checks pass, so it is never read uninitialised.
    connect(RxDBLkCbEMPRESA, &QComboBox::currentIndexChanged, this, [this](int) {
        // The chosen company becomes the company list's current row.
        Protegido([this] {
            int codigo;
            if (dm_ && dm_->ClientEmpresaLocal.Ativo() && RxDBLkCbEMPRESA->currentIndex() >= 0 &&
                (codigo = RxDBLkCbEMPRESA->currentData().toInt()) > 0)
                dm_->ClientEmpresaLocal.Localiza("CODEMPRESA", std::int64_t{codigo});
        });
    });

    // Fixed size of at least 900×680, or the layout's size hint when that is larger.
    setFixedSize(sizeHint().expandedTo(QSize(900, 680)));
}

// A null module also detaches the preview model from its dataset.
void TFrmPrincipalSintegra::DefineModulo(TFDMExporta* modulo) {
    dm_ = modulo;
    modeloSaidas_->DefineConjunto(dm_ ? &dm_->CDSSaidas : nullptr);
}

// Only std::exception is caught; anything else thrown by a handler propagates out.
void TFrmPrincipalSintegra::Protegido(const std::function<void()>& tratador) {
    try {
        tratador();
    } catch (const std::exception& e) {
        MostraErroGeral(this, e.what());
    }
}

// Only the first show centres the window and runs FormShow. The error of a failed FormShow is
// stored in erroInicio_, so FormActivate does not report the same failure a second time.
void TFrmPrincipalSintegra::showEvent(QShowEvent* evento) {
    QMainWindow::showEvent(evento);
    if (mostrado_) return;
    mostrado_ = true;
    // Centres the window on the available area of its own screen.
    if (const QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
    try {
        FormShow();
    } catch (const std::exception& e) {
        erroInicio_ = e.what();
        MostraErroGeral(this, e.what());
    }
    // The focus starts where the user starts, and shows.
    RxDBLkCbEMPRESA->setFocus(Qt::TabFocusReason);
    // The first activation follows the show.
    if (isActiveWindow()) Protegido([this] { FormActivate(); });
}

// The base class handles the event first. After the first show, each activation runs the
// new-version check and, through a zero-delay timer, shows pending boxes only once the activation
// itself has finished.
bool TFrmPrincipalSintegra::event(QEvent* evento) {
    const bool r = QMainWindow::event(evento);
    if (evento->type() == QEvent::WindowActivate && mostrado_) {
        Protegido([this] { FormActivate(); });
        // What the end of a run left for this window, once the activation is over.
        if (!pendentes_.empty()) QTimer::singleShot(0, this, [this] { MostraPendentes(); });
    }
    return r;
}

// Returning true consumes Up and Down, so the button never handles them itself and the year moves
// just one step per key.
bool TFrmPrincipalSintegra::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == RxSpinButton1Top && evento->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(evento)->key();
        if (tecla == Qt::Key_Up || tecla == Qt::Key_Down) {
            Protegido([this, tecla] { tecla == Qt::Key_Up ? RxSpinButton1TopClick() : RxSpinButton1BottomClick(); });
            return true;
        }
    }
    return QMainWindow::eventFilter(objeto, evento);
}

// During PedeTermino the close goes through without asking; otherwise FormCloseQuery refuses it
// while a run is alive.
void TFrmPrincipalSintegra::closeEvent(QCloseEvent* evento) {
    if (terminando_ || FormCloseQuery()) evento->accept();
    else evento->ignore();
}

// Reads the command line, sets today's month and year and the version caption, locks the PAF-ECF
// options, then loads the company list. Without a module only the first steps happen.
void TFrmPrincipalSintegra::FormShow() {
    // 1. The command line: PAFECF (exactly) and the file name.
    for (int i = 0; i < argumentos_.size() && i < 2; ++i) {
        // Only an exact match "PAFECF" turns on PAF-ECF mode.
        if (i == 0) ModoPafEcf = argumentos_[0] == "PAFECF";
        // The second argument is the file name used for the export in PAF-ECF mode.
        if (i == 1) ArquivoPafEcf = argumentos_[1].toStdString();
    }
    // 2. This month and year.
    const QDate hoje = QDate::currentDate();
    // Month 1 maps to index 0.
    CbxMes->setCurrentIndex(hoje.month() - 1);
    EdtAno->setText(QString::number(hoje.year()));
    // 3. The version in the caption.
    VersaoBuild = GetBuildInfo("PRAXOSintegra.EXE", "BUILD", pastaPrograma_);
    // A blank build string leaves the caption unchanged.
    if (!AparaBrancos(VersaoBuild).empty())
        setWindowTitle(windowTitle() + Q(" - Versão : ") + QString::fromStdString(VersaoBuild));
    // 6 comes first here so that a database that cannot be opened still leaves
    // the PAF-ECF options locked on.
    if (ModoPafEcf) {
        // Both options are checked and cannot be unchecked in this mode.
        for (auto* c : {ChkBxPAF_ECF, ChkbxItemCupom}) {
            c->setChecked(true);
            c->setEnabled(false);
        }
        // A signed file is always a normal one.
        CbxFinalidade->setCurrentIndex(0);
        CbxFinalidade->setEnabled(false);
        // The suite asked for one signed file.
        ExportarTodasEmpresas1->setEnabled(false);
    }
    // 4 and 5. The company list, on company 1.
    if (!dm_) return;
    // Opened here and walked from first to last, with each row adding its trimmed FANTASIA as text
    // and CODEMPRESA as data.
    auto& empresas = dm_->ClientEmpresaLocal;
    empresas.Abre();
    // Keeps the fill from firing currentIndexChanged, which would move the list's row once per
    // added item.
    const QSignalBlocker bloqueio(RxDBLkCbEMPRESA);
    RxDBLkCbEMPRESA->clear();
    for (empresas.Primeiro(); !empresas.Fim(); empresas.Proximo())
        RxDBLkCbEMPRESA->addItem(QString::fromStdString(std::string(AparaEspacos(empresas.Campo("FANTASIA").Texto()))),
                                 static_cast<int>(empresas.Campo("CODEMPRESA").Inteiro()));
    // If no item has code 1, findData gives -1 and nothing is selected, so EmpresaEscolhida later
    // refuses.
    RxDBLkCbEMPRESA->setCurrentIndex(RxDBLkCbEMPRESA->findData(1));
    // Keeps the list's current row in step with the combo's choice.
    empresas.Localiza("CODEMPRESA", std::int64_t{1});
}

// Runs the new-version check on each activation. verificando_ blocks re-entry while the check's
// own boxes deactivate and reactivate the window, and the local Fim object clears the flag on any
// exit, exceptions included.
void TFrmPrincipalSintegra::FormActivate() {
    if (verificando_ || terminando_ || !dm_) return;
    verificando_ = true;
    struct Fim {
        bool& f;
        ~Fim() { f = false; }
    } fim{verificando_};
    try {
        TPlataformaJanela plataforma(this, [this] { PedeTermino(); });
        // A true result closes the window. The platform object can also end the whole application
        // through PedeTermino.
        if (dm_->VerificaNovaVersao("VERSAO_SIN", windowTitle().toStdString(), VersaoBuild, plataforma)) close();
    } catch (const std::exception& e) {
        // The check runs at every activation; its error is told once, or
        // closing the box would reactivate the window into the same box; and
        // not at all when it is the start-up's error (a database that
        // cannot be opened), already told.
        if (erroVerificacaoMostrado_) return;
        erroVerificacaoMostrado_ = true;
        // Compared by text: the same message as the start-up error means that failure was already
        // shown.
        if (e.what() == erroInicio_) return;
        MostraErroGeral(this, e.what());
    }
}

// Closing is allowed only when the run is neither flagged nor still alive on its thread.
bool TFrmPrincipalSintegra::FormCloseQuery() { return !Estado.Exportando && !ExportacaoViva(); }

// Sets terminando_ so closeEvent accepts, cancels any run, then quits the event loop. The
// destructor later waits for the run's thread.
void TFrmPrincipalSintegra::PedeTermino() {
    terminando_ = true;
    if (servico_) {
        Estado.Exportando = false;
        Estado.CancelaExportacao = true;
        servico_->Cancela();
    }
    QCoreApplication::quit();
}

// Without a run this does nothing. The flags are set before the labels change, because
// AplicaProgresso keeps the cancelling labels only while CancelaExportacao is set and a service
// exists; FimDaExportacao then restores them.
void TFrmPrincipalSintegra::BtnCancelarClick() {
    if (!servico_) return;
    Estado.Exportando = false;
    Estado.CancelaExportacao = true;
    servico_->Cancela();
    StStatus->showMessage(Q(TextoCancelando));
    // The stage being abandoned is no longer named.
    LblEtapas->setText(Q(EtapaCancelando));
    LblDescricao->setText(Q(DescricaoCancelando));
}

// Refuses while the thread lives, or while a run is flagged and not being cancelled. After
// Cancelar, Exportando is already false, so only the thread's life decides, and the status bar
// then says the export is being cancelled.
bool TFrmPrincipalSintegra::RecusaDuranteExportacao(const char* texto) {
    if (!ExportacaoViva() && !(Estado.Exportando && !Estado.CancelaExportacao)) return false;
    StStatus->showMessage(Estado.CancelaExportacao ? Q(TextoCancelando) : Q(texto));
    return true;
}

// After confirmation, the three datasets are closed inside the model's before/after bracket, and
// the connection is dropped before the window closes.
void TFrmPrincipalSintegra::BtnFecharClick() {
    if (RecusaDuranteExportacao("  Não é permitido o fechamento do formulário durante a exportação...")) return;
    if (MostraMensagem(this, "PRAXO", "Deseja realmente sair?", IconeMensagem::Pergunta, BotoesMensagem::SimNao) !=
        RespostaMensagem::Sim)
        return;
    if (dm_) {
        modeloSaidas_->AntesDeMudar();
        dm_->CDSSaidas.Fecha();
        dm_->CDSItens.Fecha();
        dm_->ClientEmpresaLocal.Fecha();
        modeloSaidas_->DepoisDeMudar();
        dm_->SQLConnectionPRAXO.Desconecta();
    }
    close();
}

// Shows the page that matches the checked radio button.
void TFrmPrincipalSintegra::RdGrpTipoPeriodoClick() {
    PgCntrlTipoPeriodo->setCurrentWidget(RdBtnPeriodo->isChecked() ? TbShtPeriodo : TbShtMes);
}

// A non-integer text, such as an empty one, throws, and Protegido shows the message. Otherwise the
// year moves by passo from its current text.
void TFrmPrincipalSintegra::MudaAno(int passo) {
    bool ok = false;
    const int ano = EdtAno->text().toInt(&ok);
    if (!ok) throw std::runtime_error("'" + EdtAno->text().toStdString() + "' não é um número inteiro válido.");
    EdtAno->setText(QString::number(ano + passo));
}

void TFrmPrincipalSintegra::RxSpinButton1TopClick() { MudaAno(+1); }
void TFrmPrincipalSintegra::RxSpinButton1BottomClick() { MudaAno(-1); }

// toInt yields 0 for empty or non-numeric text, and callers treat 0 as an invalid year.
int TFrmPrincipalSintegra::AnoInformado() const { return EdtAno->text().toInt(); }

// Puts the chosen code in codigo, or 0 when nothing is selected. On 0 it tells the user and moves
// focus to the company list.
bool TFrmPrincipalSintegra::EmpresaEscolhida(int& codigo) {
    codigo = RxDBLkCbEMPRESA->currentIndex() >= 0 ? RxDBLkCbEMPRESA->currentData().toInt() : 0;
    if (codigo > 0) return true;
    MostraMensagem(this, "PRAXO", "Nenhuma empresa foi escolhida.\r\rEscolha a empresa em \"Escolha a empresa\".",
                   IconeMensagem::Informacao);
    RxDBLkCbEMPRESA->setFocus();
    return false;
}

// Builds the period, runs PreparaExportacao into the preview and records the company for Exportar.
// Every refusal returns before any dataset is touched.
void TFrmPrincipalSintegra::BtnPesquisarClick() {
    if (RecusaDuranteExportacao("  Não é permitido executar outra consulta durante a exportação...")) return;
    int empresa;
    if (!EmpresaEscolhida(empresa)) return;
    if (AnoInformado() == 0) {
        MostraMensagem(this, "PRAXO", "Ano informado inválido.", IconeMensagem::Aviso);
        if (EdtAno->isVisible() && EdtAno->isEnabled()) EdtAno->setFocus();
        return;
    }
    PnlStatus->show();
    PnlStatus->raise();
    // Forces the panel to paint now, since the query that follows blocks the event loop.
    PnlStatus->repaint();
    Data inicio, fim;
    // Month page: CbxMes index 2 with year 2024 gives FazData(2024, 3, 1) for the start, and the
    // end comes from UltimoDiaMes of that start.
    if (PgCntrlTipoPeriodo->currentWidget() == TbShtMes) {
        inicio =
            TFDMExporta::PrimeiroDiaMes(FazData(AnoInformado(), static_cast<unsigned>(CbxMes->currentIndex() + 1), 1));
        fim = TFDMExporta::UltimoDiaMes(inicio);
    } else {
        // Both dates must parse and the start must not come after the end; equal dates are
        // allowed.
        const auto a = LeData(DtEdtDataInicial->text()), b = LeData(DtEdtDataFinal->text());
        if (!a || !b || *a > *b) {
            MostraMensagem(this, "PRAXO", "O período informado é inválido.", IconeMensagem::Informacao);
            DtEdtDataInicial->setFocus();
            PnlStatus->hide();
            return;
        }
        inicio = *a;
        fim = *b;
    }
    DataInicialPeriodo = inicio;
    DataFinalPeriodo = fim;
    // The inventory date defaults to the period's end.
    DtEdtInventario->setText(FormataData(DataFinalPeriodo));

    OpcoesExportacao o;
    o.empresa = empresa;
    o.dataInicial = DataInicialPeriodo;
    o.dataFinal = DataFinalPeriodo;
    // The model's before/after bracket must always close. The catch closes it and clears the panel
    // and the total before rethrowing to Protegido.
    modeloSaidas_->AntesDeMudar();
    bool existe = false;
    try {
        existe = PreparaExportacao(*dm_, o);
    } catch (...) {
        // A list that cannot be opened leaves no panel behind.
        modeloSaidas_->DepoisDeMudar();
        PnlStatus->hide();
        LblTotalRegistros->setText(Q("0"));
        throw;
    }
    modeloSaidas_->DepoisDeMudar();
    PnlStatus->hide();
    // Thrown only after the panel is hidden, so the error box never sits behind it.
    if (!existe) throw std::runtime_error("A empresa " + std::to_string(empresa) + " não existe no banco de dados.");
    LblTotalRegistros->setText(QString::number(dm_->CDSSaidas.QuantidadeRegistros()));
    LblTotalRegistros->repaint();
    // What Exportar hands to the run.
    empresaProcessada_ = empresa;
}

// Needs a non-empty preview. The company sent is empresaProcessada_, the one last processed; the
// combo only has to hold some company.
void TFrmPrincipalSintegra::BtnExportarClick() {
    if (RecusaDuranteExportacao("  Aguarde, o sistema já está exportando os dados...")) return;
    int empresa;
    if (!EmpresaEscolhida(empresa)) return;
    if (!dm_ || !dm_->CDSSaidas.Ativo() || dm_->CDSSaidas.Vazio()) {
        MostraMensagem(this, "PRAXO",
                       "Não existem informações a serem exportadas.\r\rSelecione a empresa e o período para "
                       "filtrar as informações.\r\rClique no botão Processar para verificar as informações.",
                       IconeMensagem::Informacao);
        auto* radio = RdBtnPeriodo->isChecked() ? RdBtnPeriodo : RdBtnMensal;
        if (radio->isVisible() && radio->isEnabled()) radio->setFocus();
        return;
    }
    // The run's own copy of what was chosen; it reads nothing of the window.
    PedidoExportacao pedido;
    auto& o = pedido.opcoes;
    o.empresa = empresaProcessada_;
    o.dataInicial = DataInicialPeriodo;
    o.dataFinal = DataFinalPeriodo;
    o.pafEcf = ChkBxPAF_ECF->isChecked();
    o.itensCupom = ChkbxItemCupom->isChecked();
    o.inventario = ChkBxInventario->isChecked();
    // An inventory date that does not parse falls back to the period's end.
    o.dataInventario = LeData(DtEdtInventario->text()).value_or(DataFinalPeriodo);
    o.registro88 = ChkBxReg88->isChecked();
    o.novoContador = ChkBxNovoContador->isChecked();
    o.modoPafEcf = ModoPafEcf;
    o.finalidade = static_cast<FinalidadeArquivo>(CbxFinalidade->currentData().toInt());
    pedido.pastaPrograma = pastaPrograma_;
    pedido.arquivoConfiguracao = dm_->ArquivoConfiguracao();
    // In PAF-ECF mode the file name from the command line is used.
    if (ModoPafEcf) pedido.arquivo = ArquivoPafEcf;
    pedido.achadosVerificacao = 0;  // the count is enough: the dialog shows the findings

    // Both objects stay owned here until Inicia succeeds, so a refused start frees them when the
    // function returns.
    auto progresso = std::make_unique<TProgressoJanela>();
    auto servico = std::make_unique<TServicoExportacao>(std::move(pedido), *progresso);
    servico->AntesDaExportacao = AntesDaExportacao;
    servico->AntesDaEtapa = AntesDaEtapa;
    // Connected before the run starts: a run that fails at once reports
    // before Inicia returns.
    connect(
        progresso.get(), &TProgressoJanela::Mudou, this, [this] { ProgressoMudou(); }, Qt::QueuedConnection);
    connect(
        progresso.get(), &TProgressoJanela::PedeMensagemFinal, this,
        [this](const QString& texto) {
            AplicaProgresso(true);  // the run waits for this box: it holds nothing
            MostraQuandoAtiva([this, texto] {
                MostraMensagem(this, "PRAXO", texto.toStdString(), IconeMensagem::Informacao);
                // Tells the progress object the final box has been seen.
                if (progresso_) progresso_->MensagemVista();
            });
        },
        Qt::QueuedConnection);
    connect(
        progresso.get(), &TProgressoJanela::PedeErro, this,
        [this](const QString& texto) {
            AplicaProgresso(true);
            MostraQuandoAtiva(
                [this, texto] { MostraMensagem(this, "PRAXO", texto.toStdString(), IconeMensagem::Erro); });
        },
        Qt::QueuedConnection);
    // The end callback guards the window with this QPointer twice: before queuing the call, and
    // again when the queued call runs, in case the window was destroyed in between.
    QPointer<TFrmPrincipalSintegra> janela(this);
    // Never onto the database, the configuration, a folder or a device, nor
    // onto a file another run is writing; no run starts on a file that
    // cannot be created.
    if (!servico->Inicia([janela](const ResultadoExportacao&) {
            if (janela)
                QMetaObject::invokeMethod(
                    janela,
                    [janela] {
                        if (janela) janela->FimDaExportacao();
                    },
                    Qt::QueuedConnection);
        })) {
        // A refused start shows the reason from Resultado, and nothing about the window's state
        // changes.
        MostraMensagem(this, "PRAXO", servico->Resultado().mensagem, IconeMensagem::Informacao);
        return;
    }
    // From here progresso_ is a raw pointer owned by the window. It is freed by deleteLater in
    // FimDaExportacao or by delete in AguardaExportacao.
    progresso_ = progresso.release();
    servico_ = std::move(servico);
    Estado.CancelaExportacao = false;
    Estado.Exportando = true;
    StStatus->clearMessage();
    // An invalid last-paint time makes the first frame paint at once.
    ultimaPintura_.invalidate();
    relogioEtapa_.start();
    esperandoBanco_ = false;
    // Kept so FimDaExportacao can restore the stage label that Cancelar replaced.
    ultimaEtapa_ = LblEtapas->text();
}

// With no active window at all, this is false.
bool TFrmPrincipalSintegra::OutraJanelaAtiva() const {
    const QWidget* ativa = QApplication::activeWindow();
    return ativa && ativa != this;
}

// Shows at once only when no other window is active and nothing is queued, so boxes keep their
// order. Otherwise the box is queued and the status bar says a result is waiting.
void TFrmPrincipalSintegra::MostraQuandoAtiva(std::function<void()> mostra) {
    if (!OutraJanelaAtiva() && pendentes_.empty()) {
        mostra();
        return;
    }
    pendentes_.push_back(std::move(mostra));
    StStatus->showMessage(Q(TextoFimPendente));
}

// The list is moved out before any box shows. A box's own event loop can reactivate the window and
// call this again, and it then finds nothing to show twice.
void TFrmPrincipalSintegra::MostraPendentes() {
    if (OutraJanelaAtiva()) return;
    auto pendentes = std::move(pendentes_);
    pendentes_.clear();
    if (StStatus->currentMessage() == Q(TextoFimPendente)) StStatus->clearMessage();
    for (auto& mostra : pendentes) Protegido(mostra);
}

// Shows the stage time as m:ss; 125 seconds reads "2:05". When no query is waiting, the label
// hides and the timer stops.
void TFrmPrincipalSintegra::AtualizaTempoEtapa() {
    if (!esperandoBanco_ || !relogioEtapa_.isValid()) {
        LblTempoEtapa->hide();
        temporizadorTempo_->stop();
        return;
    }
    const qint64 segundos = relogioEtapa_.elapsed() / 1000;
    LblTempoEtapa->setText(Q("Tempo da etapa: ") + QString::number(segundos / 60) + ":" +
                           QString::number(segundos % 60).rightJustified(2, '0'));
    LblTempoEtapa->show();
}

// Paints at most once per IntervaloMs. If the last paint was 30 ms ago, the single-shot timer is
// set to fire IntervaloMs − 30 ms later, and an already running timer is left alone.
void TFrmPrincipalSintegra::ProgressoMudou() {
    if (!progresso_) return;
    const qint64 passou = ultimaPintura_.isValid() ? ultimaPintura_.elapsed() : TProgressoJanela::IntervaloMs;
    if (passou >= TProgressoJanela::IntervaloMs) AplicaProgresso();
    else if (!temporizadorProgresso_->isActive())
        temporizadorProgresso_->start(static_cast<int>(TProgressoJanela::IntervaloMs - passou));
}

// Takes the latest frame, forcing it when final or when the thread is gone. Without a frame it
// retries after one interval. Fields below zero mean "unchanged", and a new stage restarts the
// stage clock.
void TFrmPrincipalSintegra::AplicaProgresso(bool final) {
    if (!progresso_) return;
    temporizadorProgresso_->stop();
    const auto quadro = progresso_->Retira(final || !ExportacaoViva());
    if (!quadro) {
        temporizadorProgresso_->start(TProgressoJanela::IntervaloMs);
        return;
    }
    ultimaPintura_.start();
    const QuadroProgresso& q = *quadro;
    // After Cancelar the labels say so until the run has ended.
    const bool cancelando = Estado.CancelaExportacao && servico_;
    if (q.temEtapa) {
        relogioEtapa_.start();
        ultimaEtapa_ = q.etapa;
        if (!cancelando) LblEtapas->setText(q.etapa);
    }
    if (q.temDescricao && !cancelando) LblDescricao->setText(q.descricao);
    if (q.temTotal) LblTotalRegistros->setText(q.totalRegistros);
    // A bar with no maximum would animate as busy; it stays still instead.
    if (q.maximoStatus >= 0) PgrStatus->setRange(0, std::max(1, q.maximoStatus));
    // A position past the maximum is clipped to it.
    if (q.posicaoStatus >= 0) PgrStatus->setValue(std::min(q.posicaoStatus, PgrStatus->maximum()));
    if (q.maximoItens >= 0) PgrItens->setRange(0, std::max(1, q.maximoItens));
    if (q.posicaoItens >= 0) PgrItens->setValue(std::min(q.posicaoItens, PgrItens->maximum()));
    // A query with no rows yet: the bar moves as busy and the stage's time shows.
    if (q.esperando == 1 && !esperandoBanco_) {
        // A 0..0 range makes the bar animate as busy, and the stage clock starts being shown.
        esperandoBanco_ = true;
        PgrStatus->setRange(0, 0);
        AtualizaTempoEtapa();
        temporizadorTempo_->start();
    } else if (q.esperando == 0 && esperandoBanco_) {
        // Restores a still 0..1 bar when the busy range is still set.
        esperandoBanco_ = false;
        if (PgrStatus->maximum() == 0) PgrStatus->setRange(0, 1);
        PgrStatus->setValue(0);
        AtualizaTempoEtapa();
    }
    // A new maximum in the same frame would end the busy look, so the 0..0 range is applied again
    // while waiting.
    if (q.maximoStatus >= 0 && esperandoBanco_) PgrStatus->setRange(0, 0);
    // Cursor 1 sets the wait cursor once, and 0 pops every override; any other value leaves the
    // cursor as it is.
    if (q.cursorEspera == 1 && !QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (q.cursorEspera == 0)
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

// Runs on the window's thread once the run ends. It waits for the thread before reading the
// result.
void TFrmPrincipalSintegra::FimDaExportacao() {
    if (!servico_) return;
    servico_->Aguarda();
    const ResultadoExportacao r = servico_->Resultado();
    // Resetting the service first makes the final frame write its labels even after Cancelar,
    // since AplicaProgresso freezes them only while a service exists.
    servico_.reset();
    AplicaProgresso(true);
    // Deleted through the event loop rather than at once.
    progresso_->deleteLater();
    progresso_ = nullptr;
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    esperandoBanco_ = false;
    AtualizaTempoEtapa();
    if (PgrStatus->maximum() == 0) PgrStatus->setRange(0, 1);
    // After Cancelar, the saved stage and a text for the actual outcome replace the cancelling
    // labels.
    if (Estado.CancelaExportacao) {
        // The labels Cancelar froze tell how the run ended after all.
        LblEtapas->setText(ultimaEtapa_);
        LblDescricao->setText(r.fim == FimExportacao::Exportada   ? Q("Arquivo SINTEGRA.TXT foi exportado com sucesso.")
                              : r.fim == FimExportacao::Cancelada ? Q(TextoExportacaoCancelada)
                                                                  : Q("A exportação falhou."));
    }
    Estado.Exportando = false;
    Estado.CancelaExportacao = false;
    // The preview stays empty until the next Processar.
    if (dm_) {
        modeloSaidas_->AntesDeMudar();
        dm_->CDSSaidas.Fecha();
        dm_->CDSItens.Fecha();
        modeloSaidas_->DepoisDeMudar();
    }
    // The refusals of the run's time go with it.
    if (StStatus->currentMessage() != Q(TextoFimPendente)) StStatus->clearMessage();
    // A failure the run did not report itself, in a box.
    if (r.fim == FimExportacao::Falhou && !r.erroInformado)
        MostraQuandoAtiva([this, texto = r.mensagem] { MostraMensagem(this, "PRAXO", texto, IconeMensagem::Erro); });
    // A file the validator would reject: its findings after the success message.
    if (r.fim == FimExportacao::Exportada && r.errosVerificacao > 0)
        MostraQuandoAtiva([this, arquivo = r.arquivo] { MostraVerificacao(this, arquivo); });
    // Emitted after all state is reset, so receivers see the window idle.
    emit ExportacaoTerminada();
}

// Used by the destructor. It cancels, ends the progress object and blocks until the thread is
// done. No result is read and no label changes, and progress_ is deleted at once.
void TFrmPrincipalSintegra::AguardaExportacao() {
    if (!servico_) return;
    servico_->Cancela();
    if (progresso_) progresso_->Encerra();
    servico_->Aguarda();
    servico_.reset();
    delete progresso_;
    progresso_ = nullptr;
}

void TFrmPrincipalSintegra::VerificarArquivoSintegra1Click() {
    const std::string arquivo = EscolheArquivoParaAbrir(this, "Verificar arquivo Sintegra", pastaPrograma_,
                                                        "Arquivos do Sintegra (*.TXT *.txt);;Todos (*)");
    // An empty name means the chooser was cancelled.
    if (!arquivo.empty()) MostraVerificacao(this, arquivo);
}

void TFrmPrincipalSintegra::InformarReduoZECF1Click() {
    // Does nothing without a database module.
    if (dm_) InformarReducaoZ(this, *dm_);
}

// An open batch window is raised and activated instead of opening a second one. The period is
// built like Processar's and the options are read like Exportar's, without needing a Processar
// first.
void TFrmPrincipalSintegra::ExportarTodasEmpresas1Click() {
    if (FrmLote) {
        FrmLote->raise();
        FrmLote->activateWindow();
        return;
    }
    // The period as Processar fixes it, and the options as Exportar reads them.
    if (AnoInformado() == 0) {
        MostraMensagem(this, "PRAXO", "Ano informado inválido.", IconeMensagem::Aviso);
        if (EdtAno->isVisible() && EdtAno->isEnabled()) EdtAno->setFocus();
        return;
    }
    PedidoLote pedido;
    auto& o = pedido.opcoes;
    if (PgCntrlTipoPeriodo->currentWidget() == TbShtMes) {
        o.dataInicial =
            TFDMExporta::PrimeiroDiaMes(FazData(AnoInformado(), static_cast<unsigned>(CbxMes->currentIndex() + 1), 1));
        o.dataFinal = TFDMExporta::UltimoDiaMes(o.dataInicial);
    } else {
        const auto a = LeData(DtEdtDataInicial->text()), b = LeData(DtEdtDataFinal->text());
        if (!a || !b || *a > *b) {
            MostraMensagem(this, "PRAXO", "O período informado é inválido.", IconeMensagem::Informacao);
            DtEdtDataInicial->setFocus();
            return;
        }
        o.dataInicial = *a;
        o.dataFinal = *b;
    }
    o.pafEcf = ChkBxPAF_ECF->isChecked();
    o.itensCupom = ChkbxItemCupom->isChecked();
    o.inventario = ChkBxInventario->isChecked();
    // The inventory date of a Processar of this period, or the period's end.
    const auto inventario = LeData(DtEdtInventario->text());
    // The edited inventory date is kept only when the last Processar ended on this same date;
    // otherwise the period's end is used.
    o.dataInventario = inventario && DataFinalPeriodo == o.dataFinal ? *inventario : o.dataFinal;
    o.registro88 = ChkBxReg88->isChecked();
    o.novoContador = ChkBxNovoContador->isChecked();
    o.finalidade = static_cast<FinalidadeArquivo>(CbxFinalidade->currentData().toInt());
    pedido.pastaPrograma = pastaPrograma_;
    if (dm_) pedido.arquivoConfiguracao = dm_->ArquivoConfiguracao();
    // An empty folder means the chooser was cancelled.
    pedido.pasta = EscolhePasta(this, "Pasta dos arquivos de todas as empresas", pastaPrograma_);
    if (pedido.pasta.empty()) return;

    // Child of this window and deleted on close. Application-modal, so the main window takes no
    // input while the batch window is shown.
    auto* janela = new TFrmLoteExportacao(std::move(pedido), this);
    janela->setAttribute(Qt::WA_DeleteOnClose);
    // The window belongs to the batch until it has ended.
    janela->setWindowModality(Qt::ApplicationModal);
    // A refused start never shows the window; it is deleted here and its reason shown.
    if (!janela->Inicia()) {
        MostraMensagem(this, "PRAXO", janela->Mensagem(), IconeMensagem::Informacao);
        delete janela;
        return;
    }
    // Remembered so a second menu click brings this window forward.
    FrmLote = janela;
    janela->show();
}
