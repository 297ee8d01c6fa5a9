#include "ReducaoZ.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The name of an error's kind, as the failed-transaction message shows it.
std::string ClasseDoErro(const std::exception& erro) {
    const char* nome = typeid(erro).name();
    int estado = 0;
    std::unique_ptr<char, void (*)(void*)> legivel(abi::__cxa_demangle(nome, nullptr, nullptr, &estado), std::free);
    std::string r = estado == 0 && legivel ? legivel.get() : nome;
    if (const auto p = r.rfind("::"); p != std::string::npos) r = r.substr(p + 2);
    return r;
}

QLineEdit* EdicaoNumerica(QWidget* pai, const char* nome) {
    auto* e = new QLineEdit(pai);
    e->setObjectName(nome);
    e->setAlignment(Qt::AlignRight);
    return e;
}

}  // namespace

// ---------------------------------------------------------------- window

// ---------------------------------------------------------------- rate rows

TModeloAliquotas::TModeloAliquotas(const TReducaoZDados& reducao, QObject* pai)
    : QAbstractTableModel(pai), reducao_(reducao) {}

int TModeloAliquotas::rowCount(const QModelIndex& pai) const {
    return pai.isValid() ? 0 : static_cast<int>(reducao_.Aliquotas().size());
}

int TModeloAliquotas::columnCount(const QModelIndex& pai) const { return pai.isValid() ? 0 : 2; }

QVariant TModeloAliquotas::data(const QModelIndex& indice, int papel) const {
    if (!indice.isValid() || indice.row() >= rowCount()) return {};
    if (papel == Qt::TextAlignmentRole)
        return indice.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                    : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (papel != Qt::DisplayRole) return {};
    const auto& a = reducao_.Aliquotas()[static_cast<std::size_t>(indice.row())];
    return indice.column() == 0 ? Q(a.aliquota) : Q(TextoCentavos(a.centavos));
}

QVariant TModeloAliquotas::headerData(int secao, Qt::Orientation orientacao, int papel) const {
    if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole) return {};
    return secao == 0 ? QString::fromUtf8("Alíquota") : QStringLiteral("Valor Acumulado");
}

void TModeloAliquotas::Recarrega() {
    beginResetModel();
    endResetModel();
}

TFrmReducaoZ::TFrmReducaoZ(TConexaoSQL& conexao, QWidget* pai)
    : QDialog(pai), Conexao(conexao), Dados(conexao), Reducao(conexao) {
    setObjectName("FrmReducaoZ");
    setWindowTitle(QString::fromUtf8("Informar Redução Z - ECF"));
    setModal(true);

    // Period.
    GrpBxPeriodo = new QGroupBox(QString::fromUtf8("Período de Trabalho"), this);
    CbxMes = new QComboBox(GrpBxPeriodo);
    CbxMes->setObjectName("CbxMes");
    for (const char* mes : {"Janeiro", "Fevereiro", "Março", "Abril", "Maio", "Junho", "Julho", "Agosto", "Setembro",
                            "Outrubro", "Novembro", "Dezembro"})
        CbxMes->addItem(QString::fromUtf8(mes));
    EdtAno = new QSpinBox(GrpBxPeriodo);
    EdtAno->setObjectName("EdtAno");
    EdtAno->setRange(1900, 2099);
    RxDBLkCbEMPRESA = new QComboBox(GrpBxPeriodo);
    RxDBLkCbEMPRESA->setObjectName("RxDBLkCbEMPRESA");
    RxDBLkCbEMPRESA->setMaxVisibleItems(8);
    BitBtn5 = new QPushButton("Confirmar", GrpBxPeriodo);
    BitBtn5->setObjectName("BitBtn5");
    BitBtn5->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    auto* periodo = new QGridLayout(GrpBxPeriodo);
    periodo->addWidget(new QLabel(QString::fromUtf8("Mês "), GrpBxPeriodo), 0, 0);
    periodo->addWidget(new QLabel("Ano", GrpBxPeriodo), 0, 1);
    periodo->addWidget(new QLabel("Empresa", GrpBxPeriodo), 0, 2);
    periodo->addWidget(CbxMes, 1, 0);
    periodo->addWidget(EdtAno, 1, 1);
    periodo->addWidget(RxDBLkCbEMPRESA, 1, 2);
    periodo->addWidget(BitBtn5, 1, 3);
    periodo->setColumnStretch(2, 1);

    // Printer.
    GrpBxMaquina = new QGroupBox("Equipamento Emissor", this);
    GrpBxMaquina->setObjectName("GrpBxMaquina");
    DbLkpCbBxSerie = new QComboBox(GrpBxMaquina);
    DbLkpCbBxSerie->setObjectName("DbLkpCbBxSerie");
    DbLkpCbBxSerie->setMinimumContentsLength(20);
    BtBtnConfirmaMaquina = new QPushButton(GrpBxMaquina);
    BtBtnConfirmaMaquina->setObjectName("BtBtnConfirmaMaquina");
    BtBtnConfirmaMaquina->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    BtBtnConfirmaMaquina->setToolTip(QString::fromUtf8("Confirmar o equipamento"));
    auto* maquina = new QHBoxLayout(GrpBxMaquina);
    maquina->addWidget(new QLabel(QString::fromUtf8("Nr. Série"), GrpBxMaquina));
    maquina->addWidget(DbLkpCbBxSerie, 1);
    maquina->addWidget(BtBtnConfirmaMaquina);
    GrpBxMaquina->setEnabled(false);

    // Pages: a stack has no tabs, so only the window switches them.
    PgCntrlPrincipal = new QStackedWidget(this);
    PgCntrlPrincipal->setObjectName("PgCntrlPrincipal");
    TbShtConsulta = new QWidget;
    TbShtConsulta->setObjectName("TbShtConsulta");
    TbShtConsulta->setWindowTitle("Consulta");
    TbShtDetalhes = new QWidget;
    TbShtDetalhes->setObjectName("TbShtDetalhes");
    TbShtDetalhes->setWindowTitle("Detalhes");
    PgCntrlPrincipal->addWidget(TbShtConsulta);
    PgCntrlPrincipal->addWidget(TbShtDetalhes);
    PgCntrlPrincipal->setEnabled(false);

    // "Consulta": the stored reductions of the printer in the month.
    RxDBGrid1 = new QTableView(TbShtConsulta);
    RxDBGrid1->setObjectName("RxDBGrid1");
    {
        const auto direita = Qt::AlignRight | Qt::AlignVCenter;
        const auto valor = [](const TCampo& c) { return FormataValor(c.Real()); };
        const auto dia = [](const TCampo& c) { return FormataData(c.DataValor()); };
        const auto inteiro = [](const TCampo& c) { return QString::number(c.Inteiro()); };
        modeloConsulta_ =
            new TModeloGrade({{"COD60M", QString::fromUtf8("Código"), inteiro, direita},
                              {"DATAEMISSAO", "Data", dia, Qt::AlignLeft | Qt::AlignVCenter},
                              {"SERIEECF", QString::fromUtf8("Série"), {}, Qt::AlignLeft | Qt::AlignVCenter},
                              {"NUMEROECF", QString::fromUtf8("Número Máquina"), inteiro, direita},
                              {"COOINICIAL", "Cupom Inicial", inteiro, direita},
                              {"COOFINAL", "Cupom Final", inteiro, direita},
                              {"CONTREDUCAOZ", QString::fromUtf8("Contador Redução"), inteiro, direita},
                              {"CONTREINICIO", QString::fromUtf8("Contador Reinício"), inteiro, direita},
                              {"VENDABRUTA", "Venda Bruta", valor, direita},
                              {"GRANDETOTAL", "Grande Total", valor, direita}},
                             this);
        modeloConsulta_->DefineConjunto(&Dados.CDSConsulta);
    }
    RxDBGrid1->setModel(modeloConsulta_);
    RxDBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RxDBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    RxDBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Every column in view at the window's size: the date, the serial and the
    // amounts take the width of what they show, the counters share the rest
    // under titles that wrap.
    auto* cabecalho = RxDBGrid1->horizontalHeader();
    cabecalho->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    cabecalho->setSectionResizeMode(QHeaderView::Stretch);
    for (int coluna : {0, 1, 2, 8, 9}) cabecalho->setSectionResizeMode(coluna, QHeaderView::ResizeToContents);
    cabecalho->setMinimumHeight(2 * cabecalho->fontMetrics().lineSpacing() + 8);
    RxDBGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RxDBGrid1->verticalHeader()->hide();
    (new QVBoxLayout(TbShtConsulta))->addWidget(RxDBGrid1);

    // "Detalhes": the reduction's own values.
    RxDbCbEdtNumeroSerie = new QLineEdit(TbShtDetalhes);
    RxDbCbEdtNumeroSerie->setObjectName("RxDbCbEdtNumeroSerie");
    RxDbCbEdtNumeroSerie->setMaxLength(20);
    RxDbClcNumero = EdicaoNumerica(TbShtDetalhes, "RxDbClcNumero");
    DbdtEdtData = new QLineEdit(TbShtDetalhes);
    DbdtEdtData->setObjectName("DbdtEdtData");
    DbdtEdtData->setInputMask("99/99/9999");
    RxDbClcPrimeiroCupom = EdicaoNumerica(TbShtDetalhes, "RxDbClcPrimeiroCupom");
    RxDbclcEdtUltimoCupom = EdicaoNumerica(TbShtDetalhes, "RxDbclcEdtUltimoCupom");
    RxDbClcEdtContadorReducao = EdicaoNumerica(TbShtDetalhes, "RxDbClcEdtContadorReducao");
    RxDbClcContadorReinicio = EdicaoNumerica(TbShtDetalhes, "RxDbClcContadorReinicio");
    RxDbClcEdtVendaBruta = EdicaoNumerica(TbShtDetalhes, "RxDbClcEdtVendaBruta");
    RxDbClcEdtGrandeTotal = EdicaoNumerica(TbShtDetalhes, "RxDbClcEdtGrandeTotal");
    for (auto* e : {RxDbClcNumero, RxDbClcPrimeiroCupom, RxDbclcEdtUltimoCupom, RxDbClcEdtContadorReducao,
                    RxDbClcContadorReinicio})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9.]{0,24}"), e));
    RxClcEdtVendaLiquida = EdicaoNumerica(TbShtDetalhes, "RxClcEdtVendaLiquida");
    RxClcEdtVendaLiquida->setReadOnly(true);
    RxClcEdtVendaLiquida->setText(FormataValor(0));
    SBAtualizaCupons = new QPushButton("Atualiza Cupons", TbShtDetalhes);
    SBAtualizaCupons->setObjectName("SBAtualizaCupons");

    auto* valores = new QGridLayout;
    auto rotulo = [&](const char* texto, QWidget* controle, int linha, int coluna) {
        auto* l = new QLabel(QString::fromUtf8(texto), TbShtDetalhes);
        l->setBuddy(controle);
        valores->addWidget(l, linha, coluna);
        valores->addWidget(controle, linha + 1, coluna);
    };
    rotulo("Número de Série", RxDbCbEdtNumeroSerie, 0, 0);
    rotulo("Número do ECF", RxDbClcNumero, 0, 1);
    rotulo("Data Movimento", DbdtEdtData, 0, 2);
    valores->addWidget(new QLabel("COO Inicial", TbShtDetalhes), 2, 0);
    valores->addWidget(new QLabel("COO Final", TbShtDetalhes), 2, 1);
    rotulo("Primeiro Cupom Fiscal", RxDbClcPrimeiroCupom, 3, 0);
    rotulo("Último Cupom Fiscal", RxDbclcEdtUltimoCupom, 3, 1);
    valores->addWidget(SBAtualizaCupons, 4, 2);
    rotulo("Contador Redução Z", RxDbClcEdtContadorReducao, 5, 0);
    rotulo("Contador de Reínicio", RxDbClcContadorReinicio, 5, 1);
    rotulo("Venda Bruta", RxDbClcEdtVendaBruta, 7, 0);
    rotulo("Grande Total", RxDbClcEdtGrandeTotal, 7, 1);
    rotulo("Venda Líquida", RxClcEdtVendaLiquida, 7, 2);

    // The rate rows.
    GrpBxAliquotas = new QGroupBox(QString::fromUtf8("Situação Tributária / Alíquotas"), TbShtDetalhes);
    DbCbAliquota = new QComboBox(GrpBxAliquotas);
    DbCbAliquota->setObjectName("DbCbAliquota");
    DbCbAliquota->setEditable(true);
    DbCbAliquota->addItems({"1700", "0700", "1200", "1450", "0750", "0000", "CANC", "DESC", "F", "N", "I", "ISS"});
    DbCbAliquota->setCurrentIndex(0);
    DbCbAliquota->setEditText("1700");
    RxClcEdtValor = EdicaoNumerica(GrpBxAliquotas, "RxClcEdtValor");
    BtBtnIncluirAliquota = new QPushButton(GrpBxAliquotas);
    BtBtnIncluirAliquota->setObjectName("BtBtnIncluirAliquota");
    BtBtnIncluirAliquota->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    BtBtnIncluirAliquota->setToolTip(QString::fromUtf8("Incluir a alíquota"));
    RxDBGrid2 = new QTableView(GrpBxAliquotas);
    RxDBGrid2->setObjectName("RxDBGrid2");
    modeloAliquotas_ = new TModeloAliquotas(Reducao, this);
    RxDBGrid2->setModel(modeloAliquotas_);
    RxDBGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RxDBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    RxDBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    RxDBGrid2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    RxDBGrid2->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    RxDBGrid2->verticalHeader()->hide();
    RxDBGrid2->setMinimumHeight(140);
    SpeedButton1 = new QPushButton(GrpBxAliquotas);
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    SpeedButton1->setToolTip(QString::fromUtf8("Excluir a alíquota"));
    SpeedButton2 = new QPushButton(GrpBxAliquotas);
    SpeedButton2->setObjectName("SpeedButton2");
    SpeedButton2->setIcon(style()->standardIcon(QStyle::SP_MessageBoxQuestion));
    SpeedButton2->setToolTip("Ajuda");
    auto* aliquotas = new QGridLayout(GrpBxAliquotas);
    aliquotas->addWidget(new QLabel(QString::fromUtf8("Alíquota"), GrpBxAliquotas), 0, 0);
    aliquotas->addWidget(new QLabel("Valor \nAcumulado", GrpBxAliquotas), 0, 1);
    aliquotas->addWidget(DbCbAliquota, 1, 0);
    aliquotas->addWidget(RxClcEdtValor, 1, 1);
    aliquotas->addWidget(BtBtnIncluirAliquota, 1, 2);
    aliquotas->addWidget(RxDBGrid2, 2, 0, 1, 2);
    auto* botoesAliquota = new QVBoxLayout;
    botoesAliquota->addWidget(SpeedButton1);
    botoesAliquota->addWidget(SpeedButton2);
    botoesAliquota->addStretch();
    aliquotas->addLayout(botoesAliquota, 2, 2);

    BitBtn1 = new QPushButton("Gravar", TbShtDetalhes);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    BitBtn2 = new QPushButton("Cancelar", TbShtDetalhes);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    auto* gravar = new QHBoxLayout;
    gravar->addStretch();
    gravar->addWidget(BitBtn1);
    gravar->addWidget(BitBtn2);
    auto* detalhes = new QVBoxLayout(TbShtDetalhes);
    detalhes->addLayout(valores);
    detalhes->addWidget(GrpBxAliquotas, 1);
    detalhes->addLayout(gravar);

    // Novo, Editar, Excluir.
    GrpBxBotoes = new QGroupBox(this);
    GrpBxBotoes->setObjectName("GrpBxBotoes");
    BitBtn3 = new QPushButton("Novo", GrpBxBotoes);
    BitBtn3->setObjectName("BitBtn3");
    BitBtn6 = new QPushButton("Editar", GrpBxBotoes);
    BitBtn6->setObjectName("BitBtn6");
    BitBtn8 = new QPushButton("Excluir", GrpBxBotoes);
    BitBtn8->setObjectName("BitBtn8");
    auto* botoes = new QHBoxLayout(GrpBxBotoes);
    botoes->addWidget(BitBtn3);
    botoes->addWidget(BitBtn6);
    botoes->addWidget(BitBtn8);
    botoes->addStretch();
    GrpBxBotoes->setEnabled(false);

    auto* janela = new QVBoxLayout(this);
    auto* topo = new QHBoxLayout;
    topo->addWidget(GrpBxPeriodo, 3);
    topo->addWidget(GrpBxMaquina, 2);
    janela->addLayout(topo);
    janela->addWidget(PgCntrlPrincipal, 1);
    janela->addWidget(GrpBxBotoes);
    resize(900, 680);

    // No button is the dialog's default: Enter moves the focus (eventFilter).
    for (auto* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    for (auto* w : findChildren<QWidget*>()) w->installEventFilter(this);

    auto liga = [this](QPushButton* botao, void (TFrmReducaoZ::*manipulador)()) {
        connect(botao, &QPushButton::clicked, this,
                [this, manipulador] { Protegido([&] { (this->*manipulador)(); }); });
    };
    liga(BitBtn5, &TFrmReducaoZ::BitBtn5Click);
    liga(BtBtnConfirmaMaquina, &TFrmReducaoZ::BtBtnConfirmaMaquinaClick);
    liga(BitBtn3, &TFrmReducaoZ::BitBtn3Click);
    liga(BitBtn6, &TFrmReducaoZ::BitBtn6Click);
    liga(BitBtn8, &TFrmReducaoZ::BitBtn8Click);
    liga(BitBtn1, &TFrmReducaoZ::BitBtn1Click);
    liga(BitBtn2, &TFrmReducaoZ::BitBtn2Click);
    liga(BtBtnIncluirAliquota, &TFrmReducaoZ::BtBtnIncluirAliquotaClick);
    liga(SpeedButton1, &TFrmReducaoZ::SpeedButton1Click);
    liga(SpeedButton2, &TFrmReducaoZ::SpeedButton2Click);
    liga(SBAtualizaCupons, &TFrmReducaoZ::SBAtualizaCuponsClick);
    // The grids' current row is their row set's current row.
    connect(RxDBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& atual) {
                if (atual.isValid() && Dados.CDSConsulta.Ativo()) Dados.CDSConsulta.IrPara(atual.row() + 1);
            });
    // Amounts are shown in their pattern once typed in; a text that is no
    // amount stays as typed, for Gravar to name.
    for (auto* e : {RxDbClcEdtVendaBruta, RxDbClcEdtGrandeTotal, RxClcEdtValor}) {
        connect(e, &QLineEdit::editingFinished, this, [e] {
            std::int64_t centavos = 0;
            if (!e->text().trimmed().isEmpty() && LeValorBrasileiro(S(e->text()), centavos) == LeituraNumero::Ok)
                e->setText(Q(TextoCentavos(centavos)));
        });
    }
}

TFrmReducaoZ::~TFrmReducaoZ() {
    // Hiding the controls below moves their focus: no handler may run on the
    // members already gone by then.
    for (auto* w : findChildren<QWidget*>()) w->removeEventFilter(this);
    // Nor may a grid read rows that go with them.
    RxDBGrid1->setModel(nullptr);
    RxDBGrid2->setModel(nullptr);
    for (auto* c : {&Dados.CDSEmpresaLocal, &Dados.CDSConsSeries, &Dados.CDSConsulta}) c->Fecha();
}

// ---------------------------------------------------------------- helpers

void TFrmReducaoZ::Mensagem(IconeMensagem icone, const QString& titulo, const QString& texto) {
    MostraMensagem(this, titulo.toStdString(), texto.toStdString(), icone);
}

bool TFrmReducaoZ::Confirma(const QString& pergunta) {
    return MostraMensagem(this, "PRAXO - Sintegra", pergunta.toStdString(), IconeMensagem::Pergunta,
                          BotoesMensagem::SimNao, RespostaMensagem::Nao) == RespostaMensagem::Sim;
}

void TFrmReducaoZ::Protegido(const std::function<void()>& manipulador) {
    try {
        manipulador();
    } catch (const ErroReducaoZ& e) {
        MostraRecusa(e.Titulo(), e.what(), e.Campo());
    } catch (const std::exception& e) {
        if (ConexaoPerdida(e)) {
            // The next action opens the connection again; the page keeps what is typed.
            Conexao.Desconecta();
            Mensagem(IconeMensagem::Erro, "PRAXO - Sintegra", QString::fromUtf8(MensagemConexaoPerdida));
            return;
        }
        Mensagem(IconeMensagem::Erro, "PRAXO - Sintegra", QString::fromUtf8(e.what()));
    }
}

void TFrmReducaoZ::MostraFalhaTransacao(const std::exception& erro) {
    Mensagem(IconeMensagem::Erro, "PRAXO - Sintegra",
             QString::fromUtf8("Atenção !!! Não foi possível realizar esta transação.\r\rErro : ") +
                 QString::fromUtf8(erro.what()) + "\rClasse do erro : " + Q(ClasseDoErro(erro)));
}

void TFrmReducaoZ::MostraPagina(QWidget* pagina) { PgCntrlPrincipal->setCurrentWidget(pagina); }

bool TFrmReducaoZ::DataVazia(const QString& texto) {
    QString t = texto;
    t.remove(QLatin1Char('/'));
    return t.trimmed().isEmpty();
}

bool TFrmReducaoZ::LeData(Data& dia) const {
    const auto lida = ::LeData(DbdtEdtData->text());
    if (lida) dia = *lida;
    return lida.has_value();
}

std::optional<std::int64_t> TFrmReducaoZ::EmpresaEscolhida() const {
    if (RxDBLkCbEMPRESA->currentIndex() < 0) return std::nullopt;
    return RxDBLkCbEMPRESA->currentData().toLongLong();
}

TextosReducaoZ TFrmReducaoZ::Textos() const {
    return {S(RxDbCbEdtNumeroSerie->text()),    S(RxDbClcNumero->text()),         S(DbdtEdtData->text()),
            S(RxDbClcPrimeiroCupom->text()),    S(RxDbclcEdtUltimoCupom->text()), S(RxDbClcEdtContadorReducao->text()),
            S(RxDbClcContadorReinicio->text()), S(RxDbClcEdtVendaBruta->text()),  S(RxDbClcEdtGrandeTotal->text())};
}

void TFrmReducaoZ::Preenche(const TextosReducaoZ& t) {
    RxDbCbEdtNumeroSerie->setText(Q(t.serie));
    RxDbClcNumero->setText(Q(t.numero));
    DbdtEdtData->setText(Q(t.data));
    RxDbClcPrimeiroCupom->setText(Q(t.primeiroCupom));
    RxDbclcEdtUltimoCupom->setText(Q(t.ultimoCupom));
    RxDbClcEdtContadorReducao->setText(Q(t.contadorReducao));
    RxDbClcContadorReinicio->setText(Q(t.contadorReinicio));
    RxDbClcEdtVendaBruta->setText(Q(t.vendaBruta));
    RxDbClcEdtGrandeTotal->setText(Q(t.grandeTotal));
    diaCupons_.clear();
}

QWidget* TFrmReducaoZ::Controle(CampoReducaoZ campo) const {
    switch (campo) {
        case CampoReducaoZ::Serie: return RxDbCbEdtNumeroSerie;
        case CampoReducaoZ::Numero: return RxDbClcNumero;
        case CampoReducaoZ::DataReducao: return DbdtEdtData;
        case CampoReducaoZ::PrimeiroCupom: return RxDbClcPrimeiroCupom;
        case CampoReducaoZ::UltimoCupom: return RxDbclcEdtUltimoCupom;
        case CampoReducaoZ::ContadorReducao: return RxDbClcEdtContadorReducao;
        case CampoReducaoZ::ContadorReinicio: return RxDbClcContadorReinicio;
        case CampoReducaoZ::VendaBruta: return RxDbClcEdtVendaBruta;
        case CampoReducaoZ::GrandeTotal: return RxDbClcEdtGrandeTotal;
        case CampoReducaoZ::Aliquota: return DbCbAliquota;
        case CampoReducaoZ::ValorAliquota: return RxClcEdtValor;
        case CampoReducaoZ::Aliquotas: return RxDBGrid2;
        case CampoReducaoZ::Nenhum: break;
    }
    return nullptr;
}

void TFrmReducaoZ::MostraRecusa(const std::string& titulo, const std::string& mensagem, CampoReducaoZ campo) {
    Mensagem(IconeMensagem::Informacao, Q(titulo), Q(mensagem));
    if (auto* c = Controle(campo); c && c->isEnabled() && c->isVisibleTo(this)) c->setFocus();
}

QString TFrmReducaoZ::Retrato() const {
    QStringList partes;
    for (const auto* e :
         {RxDbCbEdtNumeroSerie, RxDbClcNumero, DbdtEdtData, RxDbClcPrimeiroCupom, RxDbclcEdtUltimoCupom,
          RxDbClcEdtContadorReducao, RxDbClcContadorReinicio, RxDbClcEdtVendaBruta, RxDbClcEdtGrandeTotal})
        partes << e->text();
    for (const auto& a : Reducao.Aliquotas()) partes << Q(a.aliquota) + "=" + QString::number(a.centavos);
    return partes.join(QChar(0x1f));
}

bool TFrmReducaoZ::AbandonaEdicao() {
    if (!Reducao.Aberta() || Retrato() == retrato_) return true;
    if (!Confirma(QString::fromUtf8("As alterações desta redução Z não foram gravadas.\r\rDeseja descartá-las?")))
        return false;
    FechaEdicao();
    return true;
}

void TFrmReducaoZ::FechaEdicao() {
    Reducao.Fecha();
    modeloAliquotas_->Recarrega();
    GrpBxBotoes->setEnabled(true);
    MostraPagina(TbShtConsulta);
}

void TFrmReducaoZ::MostraAliquotas() {
    modeloAliquotas_->Recarrega();
    CalculaVendaLiquida();
}

void TFrmReducaoZ::Termina() {
    terminando_ = true;
    // A message box open over the window is answered as its Esc would answer it.
    if (auto* caixa = qobject_cast<QDialog*>(QApplication::activeModalWidget()); caixa && caixa != this)
        caixa->reject();
    done(QDialog::Rejected);
}

void TFrmReducaoZ::reject() {
    if (!terminando_ && !AbandonaEdicao()) return;
    QDialog::reject();
}

// ---------------------------------------------------------------- events

void TFrmReducaoZ::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    if (!mostrada_) {
        mostrada_ = true;
        Protegido([this] { FormShow(); });
    }
}

// FormKeyPress: the window sees keys before its controls; Enter moves on as Tab does.
bool TFrmReducaoZ::eventFilter(QObject* objeto, QEvent* evento) {
    const auto* controle = qobject_cast<QWidget*>(objeto);
    // A combo's open list is a window of its own: there Enter picks the item.
    if (evento->type() == QEvent::KeyPress && controle && controle->window() == this) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
            !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            focusNextChild();
            return true;
        }
    }
    // An empty date takes what is typed from its first digit, wherever the click put the cursor.
    if (objeto == DbdtEdtData && (evento->type() == QEvent::FocusIn || evento->type() == QEvent::MouseButtonRelease) &&
        DataVazia(DbdtEdtData->text()))
        QTimer::singleShot(0, DbdtEdtData, [this] {
            if (DataVazia(DbdtEdtData->text())) DbdtEdtData->setCursorPosition(0);
        });
    if (evento->type() == QEvent::FocusOut && objeto == DbdtEdtData) {
        const auto motivo = static_cast<QFocusEvent*>(evento)->reason();
        if (motivo != Qt::ActiveWindowFocusReason && motivo != Qt::PopupFocusReason)
            Protegido([this] { DbdtEdtDataExit(); });
    }
    return QDialog::eventFilter(objeto, evento);
}

// ---------------------------------------------------------------- handlers

void TFrmReducaoZ::FormShow() {
    const Data hoje = Hoje();
    AnoAtual = static_cast<unsigned short>(static_cast<int>(hoje.year()));
    EdtAno->setValue(AnoAtual);
    CbxMes->setCurrentIndex(static_cast<int>(static_cast<unsigned>(hoje.month())) - 1);
    // The company list, no company chosen.
    auto& empresas = Dados.CDSEmpresaLocal;
    empresas.Fecha();
    empresas.Abre();
    RxDBLkCbEMPRESA->clear();
    for (empresas.Primeiro(); !empresas.Fim(); empresas.Proximo())
        RxDBLkCbEMPRESA->addItem(Q(empresas.Campo("FANTASIA").Texto()),
                                 QVariant::fromValue<qlonglong>(empresas.Campo("CODEMPRESA").Inteiro()));
    RxDBLkCbEMPRESA->setCurrentIndex(-1);
    MostraPagina(TbShtConsulta);
}

void TFrmReducaoZ::BitBtn5Click() {
    const int ano = EdtAno->value();
    if (ano > AnoAtual) {
        Mensagem(IconeMensagem::Informacao, "PRAXO", QString::fromUtf8("Ano de processamento maior que o atual."));
        EdtAno->setFocus();
        return;
    }
    const auto empresa = EmpresaEscolhida();
    if (!empresa) {
        Mensagem(IconeMensagem::Informacao, "PRAXO",
                 QString::fromUtf8("Escolha a empresa antes de confirmar o período."));
        RxDBLkCbEMPRESA->setFocus();
        return;
    }
    // Another month: the reduction being typed would fall outside it.
    if (!AbandonaEdicao()) return;
    const Data dia1 = FazData(ano, static_cast<unsigned>(CbxMes->currentIndex() + 1), 1);
    DataInicialPeriodo = PrimeiroDiaMes(dia1);
    DataFinalPeriodo = UltimoDiaMes(dia1);
    Reducao.DefinePeriodo(DataInicialPeriodo, DataFinalPeriodo);
    auto& series = Dados.CDSConsSeries;
    series.Fecha();
    series.Parametro("emp", *empresa);
    series.Parametro("DI", DataInicialPeriodo);
    series.Parametro("DF", DataFinalPeriodo);
    series.Abre();
    DbLkpCbBxSerie->clear();
    for (series.Primeiro(); !series.Fim(); series.Proximo())
        DbLkpCbBxSerie->addItem(Q(series.Campo("NUMSERIEMAQECF").Texto()));
    DbLkpCbBxSerie->setCurrentIndex(-1);
    GrpBxBotoes->setEnabled(true);
    GrpBxMaquina->setEnabled(true);
    DbLkpCbBxSerie->setFocus();
    PgCntrlPrincipal->setEnabled(true);
    MostraPagina(TbShtConsulta);
}

void TFrmReducaoZ::BtBtnConfirmaMaquinaClick() {
    auto& consulta = Dados.CDSConsulta;
    modeloConsulta_->AntesDeMudar();
    consulta.Fecha();
    consulta.Parametro("SERIE", S(DbLkpCbBxSerie->currentText()));
    consulta.Parametro("DI", DataInicialPeriodo);
    consulta.Parametro("DF", DataFinalPeriodo);
    try {
        consulta.Abre();
    } catch (...) {
        modeloConsulta_->DepoisDeMudar();
        throw;
    }
    modeloConsulta_->DepoisDeMudar();
    if (!consulta.Vazio()) RxDBGrid1->setCurrentIndex(modeloConsulta_->index(0, 0));
}

void TFrmReducaoZ::BitBtn3Click() {
    Reducao.Novo(EmpresaEscolhida());
    Preenche(Reducao.Lidos());
    const QString serie = DbLkpCbBxSerie->currentText();
    if (!serie.trimmed().isEmpty()) RxDbCbEdtNumeroSerie->setText(serie);
    MostraAliquotas();
    retrato_ = Retrato();
    GrpBxBotoes->setEnabled(false);
    MostraPagina(TbShtDetalhes);
    RxClcEdtVendaLiquida->setText(FormataValor(0));
    if (DbdtEdtData->isEnabled() && DbdtEdtData->isVisibleTo(this)) {
        DbdtEdtData->setFocus();
        DbdtEdtData->setCursorPosition(0);  // typing goes into the day at once
    }
}

void TFrmReducaoZ::BitBtn6Click() {
    auto& consulta = Dados.CDSConsulta;
    if (!consulta.Ativo() || consulta.Vazio()) {
        // No reduction in the list: a new one, as Novo gives, without the serial.
        Reducao.Novo(EmpresaEscolhida());
    } else if (!Reducao.Carrega(consulta.Campo("COD60M").Inteiro())) {
        Mensagem(IconeMensagem::Informacao, "PRAXO - Sintegra",
                 QString::fromUtf8("Esta redução Z não existe mais: outro usuário a excluiu. A lista foi atualizada."));
        BtBtnConfirmaMaquinaClick();
        return;
    }
    Preenche(Reducao.Lidos());
    MostraAliquotas();
    retrato_ = Retrato();
    GrpBxBotoes->setEnabled(false);
    MostraPagina(TbShtDetalhes);
}

void TFrmReducaoZ::BitBtn1Click() {
    if (const auto recusa = Reducao.Verifica(Textos())) {
        MostraRecusa(recusa->titulo, recusa->mensagem, recusa->campo);
        return;
    }
    if (const auto pergunta = Reducao.PerguntaVendaBruta()) {
        if (!Confirma(Q(*pergunta))) {
            RxDbClcEdtVendaBruta->setFocus();
            return;
        }
    }
    try {
        Reducao.Armazena();
    } catch (const ErroReducaoZ& e) {
        // Nothing was stored; the page keeps what was typed.
        MostraRecusa(e.Titulo(), e.what(), e.Campo());
        if (e.RecarregaLista()) BtBtnConfirmaMaquinaClick();
        return;
    } catch (const std::exception& e) {
        MostraFalhaTransacao(e);
        return;
    }
    RxClcEdtVendaLiquida->setText(FormataValor(0));
    FechaEdicao();
    BtBtnConfirmaMaquinaClick();
}

void TFrmReducaoZ::BitBtn2Click() { FechaEdicao(); }

void TFrmReducaoZ::BitBtn8Click() {
    auto& consulta = Dados.CDSConsulta;
    if (!consulta.Ativo() || consulta.Vazio()) {
        Mensagem(IconeMensagem::Informacao, "PRAXO - Sintegra", QString::fromUtf8("Não há redução Z a excluir."));
        return;
    }
    const std::int64_t codigo = consulta.Campo("COD60M").Inteiro();
    if (!Confirma(QString::fromUtf8("Confirma exclusão do Registro Mestre ?"))) return;
    try {
        Reducao.Exclui(codigo);
    } catch (const ErroReducaoZ& e) {
        MostraRecusa(e.Titulo(), e.what(), CampoReducaoZ::Nenhum);
        if (e.RecarregaLista()) BtBtnConfirmaMaquinaClick();
        return;
    } catch (const std::exception& e) {
        MostraFalhaTransacao(e);
        return;
    }
    // The removed reduction leaves the list at once.
    BtBtnConfirmaMaquinaClick();
}

void TFrmReducaoZ::BtBtnIncluirAliquotaClick() {
    if (const auto recusa = Reducao.IncluiAliquota(S(DbCbAliquota->currentText()), S(RxClcEdtValor->text()))) {
        MostraRecusa(recusa->titulo, recusa->mensagem, recusa->campo);
        return;
    }
    MostraAliquotas();
    RxClcEdtValor->clear();
    DbCbAliquota->setFocus();
}

void TFrmReducaoZ::SpeedButton1Click() {
    const int linhas = static_cast<int>(Reducao.Aliquotas().size());
    if (linhas == 0) {
        Mensagem(IconeMensagem::Informacao, "PRAXO - Sintegra", QString::fromUtf8("Não há alíquota a excluir."));
        DbCbAliquota->setFocus();
        return;
    }
    const QModelIndex atual = RxDBGrid2->currentIndex();
    Reducao.RemoveAliquota(static_cast<std::size_t>(atual.isValid() ? atual.row() : linhas - 1));
    MostraAliquotas();
    DbCbAliquota->setFocus();
}

void TFrmReducaoZ::SpeedButton2Click() {
    Mensagem(IconeMensagem::Informacao, "PRAXO Sintegra",
             QString::fromUtf8("O campo alíquota deve ser informado da seguinte forma :\r\r"
                               "Para uma alíquota de 17,00% informar 1700 (sem vírgulas ou pontos)\r"
                               "Para uma alíquota de 7,50% informar 0750 (sem vírgulas ou pontos)\r"
                               "Para os cancelamentos de Cupons informar CANC \r"
                               "Para os descontos concedidos em Cupons informar DESC"));
}

void TFrmReducaoZ::CalculaVendaLiquida() { RxClcEdtVendaLiquida->setText(Q(TextoCentavos(Reducao.VendaLiquida()))); }

// The coupon-range lookup on leaving the date: for a new reduction, or when
// "Atualiza Cupons" asks for it. Coupon numbers that a lookup of another day
// filled in go with that day.
void TFrmReducaoZ::DbdtEdtDataExit() {
    if (!diaCupons_.isEmpty() && DbdtEdtData->text() != diaCupons_) {
        if (RxDbClcPrimeiroCupom->text() == primeiroCupons_) RxDbClcPrimeiroCupom->setText("0");
        if (RxDbclcEdtUltimoCupom->text() == ultimoCupons_) RxDbclcEdtUltimoCupom->setText("0");
        diaCupons_.clear();
    }
    if (!Reducao.Inserindo() && MarcadorAtualizaCupons != 1) return;
    Data dia;
    if (!LeData(dia)) return;
    const auto faixa = Dados.CuponsDoDia(S(RxDbCbEdtNumeroSerie->text().trimmed()), dia);
    if (faixa.primeiro > 0) RxDbClcPrimeiroCupom->setText(QString::number(faixa.primeiro));
    if (faixa.ultimo > 0) RxDbclcEdtUltimoCupom->setText(QString::number(faixa.ultimo));
    if (faixa.primeiro > 0 || faixa.ultimo > 0) {
        diaCupons_ = DbdtEdtData->text();
        primeiroCupons_ = RxDbClcPrimeiroCupom->text();
        ultimoCupons_ = RxDbclcEdtUltimoCupom->text();
    }
}

void TFrmReducaoZ::SBAtualizaCuponsClick() {
    MarcadorAtualizaCupons = 1;
    try {
        DbdtEdtDataExit();
    } catch (...) {
        MarcadorAtualizaCupons = 0;
        throw;
    }
    MarcadorAtualizaCupons = 0;
}
