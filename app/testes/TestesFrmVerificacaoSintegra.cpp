// The check window driven on Qt's offscreen platform: its table, its sorting,
// its summary and the saving of the report, the person's answers given by the test.
#include "Dialogos.h"
#include "FrmVerificacaoSintegra.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSemaphore>
#include <QThread>
#include <QTimer>
#include <sys/stat.h>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <optional>

// Each test builds its own window over the shared SINTEGRA.TXT. Every dialog is answered by a
// fresh TDialogosGravados, which records the notices shown and the file requests made for that
// test alone.
class TestesFrmVerificacaoSintegra : public QObject {
    Q_OBJECT

    QTemporaryDir pasta;
    // Written once in initTestCase and read by every test that checks a valid file.
    QString arquivo;
    // Cleared before each test. DesistirDeSalvarNaoGravaNada leaves it as cleared.
    QString escolhido;  // what the person answers when asked for a file
    // The person's answers, through the windows' dialogs.
    std::optional<TDialogosGravados> dialogos;

    // The notices shown.
    QStringList Avisos() const {
        // Texts of the recorded notices, in the order they were shown.
        QStringList avisos;
        for (const auto& m : dialogos->mensagens) avisos << QString::fromStdString(m.texto);
        return avisos;
    }
    // The file names suggested to the person.
    QStringList Sugestoes() const {
        // The starting path of each recorded file request, which is the name suggested to the
        // person.
        QStringList sugestoes;
        for (const auto& a : dialogos->arquivos) sugestoes << QString::fromStdString(a.inicio);
        return sugestoes;
    }
    // Clicks "Salvar CSV", the person answering `escolhido`.
    void Salva(TFrmVerificacaoSintegra& f) {
        // The answer must be in place before the click, because the test checks the results right
        // after the click returns.
        dialogos->escolhaSemRoteiro = escolhido.toStdString();
        QTest::mouseClick(f.BtnSalvarCSV, Qt::LeftButton);
    }

    // Reads through the sorting proxy, so fila is the row's position as displayed, not its
    // position in the source model.
    static int LinhaDaFila(const TFrmVerificacaoSintegra& f, int fila) {
        return f.Ordenacao()->index(fila, TModeloAchados::ColLinha).data().toInt();
    }

    // Clicks the middle of the column's header section. sectionViewportPosition gives the
    // section's position in viewport coordinates, which is what mouseClick on the viewport
    // expects.
    void ClicaNoTitulo(TFrmVerificacaoSintegra& f, int coluna) {
        QHeaderView* titulo = f.GrdAchados->horizontalHeader();
        const QPoint ponto(titulo->sectionViewportPosition(coluna) + titulo->sectionSize(coluna) / 2,
                           titulo->height() / 2);
        QTest::mouseClick(titulo->viewport(), Qt::LeftButton, {}, ponto);
    }

private slots:
    void initTestCase() {
        QVERIFY(pasta.isValid());
        // Three records 88 of a state's own, the second ending in LF alone, and neither
        // the records 10 and 11 nor the 90.
        const QByteArray linha = "88ZZ" + QByteArray(122, 'X');
        arquivo = pasta.filePath("SINTEGRA.TXT");
        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(linha + "\r\n" + linha + "\n" + linha + "\r\n");
    }

    void init() {
        escolhido.clear();
        // A new recorder for each test, so the counts of notices and suggestions start at zero.
        dialogos.emplace();
    }
    void cleanup() { dialogos.reset(); }

    void MostraAchadosEResumo() {
        TFrmVerificacaoSintegra f;
        f.Verifica(arquivo);
        // Returns true once the check has finished on a file that could be read.
        QVERIFY(f.AguardaVerificacao());
        f.show();
        QCOMPARE(f.GrdAchados->model()->rowCount(), 4);
        QVERIFY(f.LblArquivo->text().contains("4 ERRO, 0 AVISO"));
        QVERIFY(f.MemResumo->toPlainText().contains("Linhas: 3"));
        QVERIFY(f.BtnSalvarCSV->isEnabled());
        // The first displayed finding is an ERRO at positions 1-2.
        QCOMPARE(f.Ordenacao()->index(0, TModeloAchados::ColNivel).data().toString(), QString("ERRO"));
        QCOMPARE(f.Ordenacao()->index(0, TModeloAchados::ColPosicoes).data().toString(), QString("1-2"));
        // The chosen finding's whole message, which the column cuts, below the table.
        QCOMPARE(f.LblDetalhe->text(), f.Ordenacao()->index(0, TModeloAchados::ColMensagem).data().toString());
        f.GrdAchados->selectRow(2);
        QCOMPARE(f.LblDetalhe->text(), f.Ordenacao()->index(2, TModeloAchados::ColMensagem).data().toString());
        QVERIFY(!f.LblDetalhe->text().isEmpty());
    }

    void OrdenaPelaColunaClicada() {
        TFrmVerificacaoSintegra f;
        f.Verifica(arquivo);
        f.AguardaVerificacao();
        f.show();
        // The window must be exposed so the header has real geometry for the clicks.
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        QCOMPARE(LinhaDaFila(f, 0), 1);
        QCOMPARE(LinhaDaFila(f, 3), 3);
        ClicaNoTitulo(f, TModeloAchados::ColLinha);  // the table starts by line, ascending: now descending
        QCOMPARE(LinhaDaFila(f, 0), 3);
        QCOMPARE(LinhaDaFila(f, 3), 1);
        // Clicking the message column sorts by message, and the line-ending finding must come
        // first.
        ClicaNoTitulo(f, TModeloAchados::ColMensagem);
        const QString primeira = f.Ordenacao()->index(0, TModeloAchados::ColMensagem).data().toString();
        QVERIFY2(primeira.startsWith("A linha termina"), qPrintable(primeira));
    }

    void SalvaRelatorioCSV() {
        TFrmVerificacaoSintegra f;
        f.Verifica(arquivo);
        f.AguardaVerificacao();
        f.show();
        escolhido = pasta.filePath("relatorio.csv");
        Salva(f);
        // The suggested name is the checked file's base name plus _verificacao.csv, in the same
        // folder. The person's answer then overrides it.
        QCOMPARE(Sugestoes(), QStringList{pasta.filePath("SINTEGRA_verificacao.csv")});
        const PedidoArquivo& pedido = dialogos->arquivos.at(0);
        QVERIFY(pedido.tipo == TipoEscolha::Salvar);
        QVERIFY(pedido.titulo == "Salvar relatório da verificação");
        QVERIFY(pedido.filtro == "Planilha CSV (*.csv)");
        QFile csv(escolhido);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString texto = QString::fromUtf8(csv.readAll());
        // The report starts with a UTF-8 BOM, uses ';' as the separator and ends its lines with
        // CRLF.
        QVERIFY(texto.startsWith(QString::fromUtf8("\uFEFFNível;Linha;Registro;Campo;Início;Fim;Mensagem\r\n")));
        // The message is quoted because it contains ';'.
        QVERIFY(texto.contains("\r\nERRO;2;88;Fim de linha;0;0;\"A linha termina só com LF;"));
        // The summary rows follow the findings in the same file.
        QVERIFY(texto.contains("\r\nLinhas;;3;"));
        // Exactly one notice confirms the save. It is informational, with only an OK button.
        QCOMPARE(Avisos().size(), 1);
        QVERIFY(Avisos()[0].startsWith(QString::fromUtf8("Relatório gravado em")));
        QVERIFY(dialogos->mensagens[0].titulo == "PRAXO Sintegra");
        QVERIFY(dialogos->mensagens[0].icone == IconeMensagem::Informacao);
        QVERIFY(dialogos->mensagens[0].botoes == BotoesMensagem::Ok);
    }

    void DesistirDeSalvarNaoGravaNada() {
        TFrmVerificacaoSintegra f;
        f.Verifica(arquivo);
        f.AguardaVerificacao();
        Salva(f);
        QCOMPARE(Sugestoes().size(), 1);
        QVERIFY(Avisos().isEmpty());
        // Giving up writes nothing, not even at the suggested path.
        QVERIFY(!QFile::exists(pasta.filePath("SINTEGRA_verificacao.csv")));
    }

    void PastaQueNaoExisteAvisa() {
        TFrmVerificacaoSintegra f;
        f.Verifica(arquivo);
        f.AguardaVerificacao();
        // The parent folders do not exist, so the file cannot be created.
        escolhido = pasta.filePath("nao/existe/relatorio.csv");
        Salva(f);
        QCOMPARE(Avisos().size(), 1);
        QVERIFY(Avisos()[0].startsWith(QString::fromUtf8("Não foi possível gravar o relatório")));
    }

    // A full disk: the report is not said to be saved.
    void DiscoCheioAvisa() {
        TFrmVerificacaoSintegra f;
        f.Verifica(arquivo);
        f.AguardaVerificacao();
        // /dev/full accepts the open but fails every write. The failure must therefore be caught
        // while writing, not only when opening.
        escolhido = "/dev/full";
        Salva(f);
        QCOMPARE(Avisos().size(), 1);
        QVERIFY2(Avisos()[0].startsWith(QString::fromUtf8("Não foi possível gravar o relatório")),
                 qPrintable(Avisos()[0]));
    }

    void ArquivoQueNaoExiste() {
        TFrmVerificacaoSintegra f;
        f.Verifica(pasta.filePath("NAO_EXISTE.TXT"));
        // A file that cannot be opened leaves the table empty and saving disabled.
        QVERIFY(!f.AguardaVerificacao());
        QVERIFY(f.LblArquivo->text().startsWith(QString::fromUtf8("Não foi possível abrir")));
        QVERIFY(f.LblArquivo->text().contains(QString::fromUtf8("não existe")));
        QCOMPARE(f.GrdAchados->model()->rowCount(), 0);
        QVERIFY(!f.BtnSalvarCSV->isEnabled());
    }

    // A FIFO nobody writes to, /dev/zero and a folder are refused at once, saying why.
    void FIFOPastaEDispositivoSaoRecusados() {
        const QString fifo = pasta.filePath("FIFO.TXT");
        // mkfifo returns 0 on success. Opening a FIFO for reading with no writer blocks, so the
        // test would hang unless the file type is checked first.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const struct {
            QString caminho;
            const char* porque;
        } casos[] = {
            {fifo, "não é um arquivo comum"}, {"/dev/zero", "não é um arquivo comum"}, {pasta.path(), "é uma pasta"}};
        for (const auto& c : casos) {
            TFrmVerificacaoSintegra f;
            f.Verifica(c.caminho);
            QVERIFY(!f.AguardaVerificacao());
            QVERIFY2(f.LblArquivo->text().contains(QString::fromUtf8(c.porque)), qPrintable(f.LblArquivo->text()));
        }
    }

    // The file is read on the check's thread: while the reading is held, the
    // window's thread goes on with its events, and the result comes after.
    void LeituraForaDaLinhaDaJanela() {
        QSemaphore liberada, comecou;
        QThread* linhaDaLeitura = nullptr;
        // AntesDaLeitura is a hook returned by reference that the window runs just before reading.
        // Here it records its thread, signals that reading began, and blocks until the test
        // releases it.
        TFrmVerificacaoSintegra::AntesDaLeitura() = [&] {
            linhaDaLeitura = QThread::currentThread();
            comecou.release();
            liberada.acquire();
        };
        TFrmVerificacaoSintegra f;
        QSignalSpy concluida(&f, &TFrmVerificacaoSintegra::VerificacaoConcluida);
        f.show();
        f.Verifica(arquivo);
        // Waits until the reading thread is inside the hook, so the checks below see the check
        // still in progress.
        comecou.acquire();
        QVERIFY(f.Verificando());
        QVERIFY(f.LblArquivo->text().startsWith(QString::fromUtf8("Verificando o arquivo")));
        QVERIFY(!f.BtnSalvarCSV->isEnabled());
        bool eventoAtendido = false;
        // A zero-delay timer posted to the window. Dispatching it through processEvents shows the
        // window's thread is not blocked by the reading.
        QTimer::singleShot(0, &f, [&] { eventoAtendido = true; });
        QCoreApplication::processEvents();
        QVERIFY(eventoAtendido);
        // No completion signal may arrive while the reading is held.
        QCOMPARE(concluida.count(), 0);
        liberada.release();
        QVERIFY(f.AguardaVerificacao());
        // The hook is shared by every window, so it is reset before later tests run.
        TFrmVerificacaoSintegra::AntesDaLeitura() = {};
        // The hook must have run on a thread other than the test's own.
        QVERIFY(linhaDaLeitura != nullptr && linhaDaLeitura != QThread::currentThread());
        QCOMPARE(concluida.count(), 1);
        QCOMPARE(f.GrdAchados->model()->rowCount(), 4);
    }

    // Closing the window while the file is still being read stops the reading.
    void FecharDuranteALeitura() {
        QSemaphore liberada, comecou;
        TFrmVerificacaoSintegra::AntesDaLeitura() = [&] {
            comecou.release();
            liberada.acquire();
        };
        {
            TFrmVerificacaoSintegra f;
            f.Verifica(arquivo);
            comecou.acquire();
            // Releases the hook so the reading thread can leave it. The destructor at the end of
            // the block then stops and waits for that thread.
            liberada.release();
        }  // the destructor stops and waits for the reading thread
        // Reset so later windows read without pausing.
        TFrmVerificacaoSintegra::AntesDaLeitura() = {};
    }

    // The whole message and the whole summary, however narrow the window.
    void ColunasMostramMensagemEResumoInteiros() {
        TFrmVerificacaoSintegra f;
        // A window far too narrow for the messages.
        f.resize(400, 300);
        f.Verifica(arquivo);
        f.AguardaVerificacao();
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        int maior = 0;
        // The widest message in pixels, measured with the grid's own font.
        for (int i = 0; i < f.ModeloAchados()->rowCount(); ++i)
            maior = std::max(maior, f.GrdAchados->fontMetrics().horizontalAdvance(
                                        f.ModeloAchados()->index(i, TModeloAchados::ColMensagem).data().toString()));
        // The message column is at least as wide as the widest message, so no message is cut in
        // its cell.
        QVERIFY(f.GrdAchados->columnWidth(TModeloAchados::ColMensagem) >= maior);
        int resumo = 0;
        // Each summary line is measured on its own, and the viewport must fit the widest one.
        for (const auto& linha : f.MemResumo->toPlainText().split('\n'))
            resumo = std::max(resumo, f.MemResumo->fontMetrics().horizontalAdvance(linha));
        QVERIFY2(f.MemResumo->viewport()->width() >= resumo,
                 qPrintable(QString("%1 < %2").arg(f.MemResumo->viewport()->width()).arg(resumo)));
    }
};

// Creates the Qt application and runs each private slot, calling init before and cleanup after
// each test. The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestesFrmVerificacaoSintegra)
#include "TestesFrmVerificacaoSintegra.moc"
