// The export of every company from the main window, on Qt's offscreen
// platform against the demo database: the menu entry, the table of the batch,
// a double click that opens a file's check, Cancelar, and the finalidade
// chosen beside the options.
#include "../../janelas/testes/TestesNaTela.h"
#include "../../data/testes/BancoTeste.h"
#include "Dialogos.h"
#include "FrmLoteExportacao.h"
#include "FrmPrincipalSintegra.h"
#include "FrmVerificacaoSintegra.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <condition_variable>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using testes::LeArquivo;

// The demo data (two companies with March 2010) and a third company without
// a city, whose export fails.
class PastaPrograma {
public:
    PastaPrograma() {
        arquivo_ = pasta_.Caminho() / "empresa.fdb";
        fs::copy_file(PRAXO_MODELO_DEMO, arquivo_);
        auto c = fb::Conexao::Abre(arquivo_.string(), {"PRAXO", "varelomi", {}});
        ExecutaScript(c,
                      "DELETE FROM VERSAOBD;\n"
                      "INSERT INTO EMPRESA (CODEMPRESA, FANTASIA, RAZAOSOCIAL, CNPJ, CODCIDADE) "
                      "VALUES (9, 'SEM CIDADE', 'SEM CIDADE LTDA', '11222333000181', NULL);\n");
        testes::EscreveArquivo(pasta_.Caminho() / "dbxconnections.ini",
                               "[EMPRESA]\nDatabase=" + arquivo_.string() + "\n");
        fs::create_symlink(PRAXO_BIBLIOTECA, pasta_.Caminho() / "PraxoLib.dll");
    }
    std::string Pasta() const { return pasta_.Prefixo(); }

private:
    testes::PastaTemporaria pasta_;
    fs::path arquivo_;
};

class LoteJanelaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The check's window is not shown: the test notes its file.
        dialogos.executa = [this](QDialog& d) {
            if (auto* v = qobject_cast<TFrmVerificacaoSintegra*>(&d)) verificados.push_back(v->Arquivo().toStdString());
            return static_cast<int>(QDialog::Rejected);
        };
        janela = std::make_unique<TFrmPrincipalSintegra>(banco.Pasta());
        dm = std::make_unique<TFDMExporta>(banco.Pasta());
        janela->DefineModulo(dm.get());
        janela->show();
        janela->CbxMes->setCurrentIndex(2);
        janela->EdtAno->setText("2010");
        pastaEscolhida = banco.Pasta() + "todas";
    }
    void TearDown() override {
        if (janela->FrmLote) delete janela->FrmLote.data();
        janela.reset();
        dm.reset();
    }

    // The menu entry; the batch's window, or null.
    TFrmLoteExportacao* ExportaTodas() {
        janela->ExportarTodasEmpresas1->trigger();
        return janela->FrmLote.data();
    }
    bool EsperaFim(TFrmLoteExportacao* lote) {
        return QTest::qWaitFor([&] { return lote->Terminado(); }, 120000);
    }
    QString Celula(TFrmLoteExportacao* lote, int linha, int coluna) {
        return lote->Modelo()->data(lote->Modelo()->index(linha, coluna), Qt::DisplayRole).toString();
    }

    // A single export of the window for a company, into its program folder.
    std::string ExportacaoUnica(int empresa) {
        janela->RxDBLkCbEMPRESA->setCurrentIndex(janela->RxDBLkCbEMPRESA->findData(empresa));
        QTest::mouseClick(janela->BtnPesquisar, Qt::LeftButton);
        QTest::mouseClick(janela->BtnExportar, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !janela->ExportacaoViva(); }, 120000));
        return LeArquivo(banco.Pasta() + "SINTEGRA_" + std::to_string(empresa) + "_Março_2010.TXT");
    }

    // Answers every box with OK and every folder choice with `pastaEscolhida`.
    TDialogosGravados dialogos;
    PastaPrograma banco;
    std::unique_ptr<TFDMExporta> dm;
    std::unique_ptr<TFrmPrincipalSintegra> janela;
    std::vector<PedidoMensagem>& caixas = dialogos.mensagens;
    std::vector<std::string> verificados;
    std::string& pastaEscolhida = dialogos.escolhaSemRoteiro;
};

TEST_F(LoteJanelaTest, TodasAsEmpresasComoAsExportacoesUnicas) {
    janela->ChkBxReg88->setChecked(true);
    janela->ChkbxItemCupom->setChecked(true);
    auto* lote = ExportaTodas();
    ASSERT_NE(lote, nullptr) << (caixas.empty() ? "" : caixas[0].texto);
    ASSERT_EQ(dialogos.arquivos.size(), 1u);
    EXPECT_EQ(dialogos.arquivos[0].inicio, banco.Pasta());
    EXPECT_EQ(dialogos.arquivos[0].tipo, TipoEscolha::Pasta);
    EXPECT_EQ(dialogos.arquivos[0].titulo, "Pasta dos arquivos de todas as empresas");
    EXPECT_TRUE(lote->isVisible());
    EXPECT_EQ(lote->SpnParalelas->value(), static_cast<int>(TLoteExportacao::ParalelasPadrao()));
    // While it works the window stays.
    ASSERT_TRUE(EsperaFim(lote));
    EXPECT_FALSE(lote->BtnCancelar->isEnabled());
    EXPECT_TRUE(lote->BtnFechar->isEnabled());
    EXPECT_TRUE(lote->LblResumo->text().startsWith(
        QString::fromUtf8("Terminado: 2 exportadas (1 com ERRO na verificação), 1 falhou, 0 canceladas.")))
        << lote->LblResumo->text().toStdString();

    ASSERT_EQ(lote->Modelo()->rowCount(), 3);
    EXPECT_EQ(lote->Modelo()->headerData(TModeloLote::ColErros, Qt::Horizontal, Qt::DisplayRole), "ERRO");
    EXPECT_EQ(Celula(lote, 0, TModeloLote::ColArquivo), "SINTEGRA_1_Março_2010.TXT");
    EXPECT_EQ(Celula(lote, 0, TModeloLote::ColSituacao), "Exportada");
    EXPECT_EQ(Celula(lote, 1, TModeloLote::ColSituacao), "Exportada");
    EXPECT_TRUE(Celula(lote, 2, TModeloLote::ColSituacao).startsWith("Falhou: A empresa 9 está sem cidade"))
        << Celula(lote, 2, TModeloLote::ColSituacao).toStdString();
    EXPECT_EQ(Celula(lote, 0, TModeloLote::ColErros), "0");
    EXPECT_FALSE(Celula(lote, 0, TModeloLote::ColRegistros).isEmpty());
    EXPECT_TRUE(Celula(lote, 2, TModeloLote::ColRegistros).isEmpty());
    EXPECT_TRUE(caixas.empty());

    // A double click opens the check of the company's file; a failed company has none.
    const auto empresa1 = lote->Modelo()->Empresa(0);
    for (int linha : {0, 2}) {
        const QRect celula = lote->GrdEmpresas->visualRect(lote->Modelo()->index(linha, TModeloLote::ColSituacao));
        // A double click begins with a press that chooses the row.
        QTest::mouseClick(lote->GrdEmpresas->viewport(), Qt::LeftButton, {}, celula.center());
        QTest::mouseDClick(lote->GrdEmpresas->viewport(), Qt::LeftButton, {}, celula.center());
    }
    EXPECT_EQ(verificados, std::vector<std::string>{empresa1.arquivo});

    // Byte for byte the files of single exports with the same options.
    const std::string arquivo1 = LeArquivo(empresa1.arquivo), arquivo2 = LeArquivo(lote->Modelo()->Empresa(1).arquivo);
    QTest::mouseClick(lote->BtnFechar, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return janela->FrmLote.isNull(); }, 5000));
    EXPECT_EQ(arquivo1, ExportacaoUnica(1));
    EXPECT_EQ(arquivo2, ExportacaoUnica(2));
}

// One Cancelar: the company being exported publishes nothing, the done one
// stays, the rest are not started; the window closes only once it has ended.
TEST_F(LoteJanelaTest, CancelarNoMeio) {
    std::mutex m;
    std::condition_variable cv;
    bool naEtapa = false, solta = false;
    PedidoLote pedido;
    pedido.opcoes.dataInicial = FazData(2010, 3, 1);
    pedido.opcoes.dataFinal = FazData(2010, 3, 31);
    pedido.pastaPrograma = banco.Pasta();
    pedido.pasta = pastaEscolhida;
    pedido.paralelas = 1;
    TFrmLoteExportacao lote(pedido);
    lote.AntesDaEtapa = [&](int empresa, const std::string& etapa, TFDMExporta&) {
        if (empresa != 2 || etapa != "itens") return;
        std::unique_lock t(m);
        naEtapa = true;
        cv.notify_all();
        cv.wait(t, [&] { return solta; });
    };
    fs::create_directories(pastaEscolhida);
    const fs::path anterior = fs::path(pastaEscolhida) / "SINTEGRA_2_Março_2010.TXT";
    testes::EscreveArquivo(anterior, "anterior");
    ASSERT_TRUE(lote.Inicia()) << lote.Mensagem();
    lote.show();
    {
        std::unique_lock t(m);
        cv.wait(t, [&] { return naEtapa; });
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Celula(&lote, 1, TModeloLote::ColSituacao).startsWith("Exportando - Etapa"); }, 5000))
        << Celula(&lote, 1, TModeloLote::ColSituacao).toStdString();
    EXPECT_EQ(Celula(&lote, 2, TModeloLote::ColSituacao), "Aguardando");
    // Closing is refused while it runs.
    lote.close();
    EXPECT_TRUE(lote.isVisible());
    QTest::mouseClick(lote.BtnCancelar, Qt::LeftButton);
    {
        std::lock_guard t(m);
        solta = true;
        cv.notify_all();
    }
    ASSERT_TRUE(EsperaFim(&lote));
    EXPECT_EQ(Celula(&lote, 0, TModeloLote::ColSituacao), "Exportada");
    EXPECT_EQ(Celula(&lote, 1, TModeloLote::ColSituacao), "Cancelada");
    EXPECT_EQ(Celula(&lote, 2, TModeloLote::ColSituacao), "Cancelada");
    EXPECT_FALSE(lote.Modelo()->Empresa(2).iniciada);
    EXPECT_EQ(LeArquivo(anterior), "anterior");
    EXPECT_TRUE(fs::exists(lote.Modelo()->Empresa(0).arquivo));
    EXPECT_FALSE(fs::exists(lote.Modelo()->Empresa(2).arquivo));
}

// The finalidade beside the options goes into record 10 of the window's
// export and of the batch; PAF-ECF mode keeps 1.
TEST_F(LoteJanelaTest, FinalidadeRetificacao) {
    ASSERT_EQ(janela->CbxFinalidade->count(), 2);
    EXPECT_EQ(janela->CbxFinalidade->itemText(0), "1 - Normal");
    EXPECT_EQ(janela->CbxFinalidade->itemText(1),
              QString::fromUtf8("2 - Retificação total de arquivo: substituição total de informações prestadas pelo "
                                "contribuinte referentes a este período"));
    EXPECT_EQ(janela->CbxFinalidade->currentIndex(), 0);
    janela->CbxFinalidade->setCurrentIndex(1);
    const std::string unica = ExportacaoUnica(1);
    ASSERT_GE(unica.size(), 128u);
    EXPECT_EQ(unica[125], '2');

    auto* lote = ExportaTodas();
    ASSERT_NE(lote, nullptr);
    EXPECT_TRUE(lote->LblPeriodo->text().contains(QString::fromUtf8("Retificação total")));
    ASSERT_TRUE(EsperaFim(lote));
    EXPECT_EQ(LeArquivo(lote->Modelo()->Empresa(0).arquivo), unica);
    EXPECT_EQ(Celula(lote, 0, TModeloLote::ColErros), "0");

    // PAF-ECF mode: the choice is 1 and cannot be changed.
    delete janela->FrmLote.data();
    auto paf = std::make_unique<TFrmPrincipalSintegra>(banco.Pasta(), QStringList{"PAFECF", "PAF.TXT"});
    paf->DefineModulo(dm.get());
    paf->show();
    EXPECT_EQ(paf->CbxFinalidade->currentIndex(), 0);
    EXPECT_FALSE(paf->CbxFinalidade->isEnabled());
    EXPECT_FALSE(paf->ExportarTodasEmpresas1->isEnabled());
}

// A folder that cannot be made is told, and no batch starts; giving up the
// choice of folder does nothing.
TEST_F(LoteJanelaTest, PastaRecusada) {
    pastaEscolhida.clear();
    EXPECT_EQ(ExportaTodas(), nullptr);
    EXPECT_TRUE(caixas.empty());
    testes::EscreveArquivo(banco.Pasta() + "arquivo", "x");
    pastaEscolhida = banco.Pasta() + "arquivo/sub";
    EXPECT_EQ(ExportaTodas(), nullptr);
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_NE(caixas[0].texto.find("não existe e não pôde ser criada"), std::string::npos) << caixas[0].texto;
}

}  // namespace

int main(int argc, char** argv) { return RodaTestesNaTela(argc, argv); }
