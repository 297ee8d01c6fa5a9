// A window program's signals: from the system's signal thread into the
// window's event loop.
#include "SinaisJanela.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// A signal that comes before the window exists is not lost: it ends the
// window once it is there. Each later signal reaches the window once, on its
// own thread; once the window is gone, a signal reaches nothing.
TEST(SinaisJanelaTest, CadaSinalChegaUmaVezAJanelaNaSuaLinha) {
    const auto sinais = DesviaSinais();  // as main does, before any other thread
    ASSERT_TRUE(sinais.Ativa());
    ::kill(::getpid(), SIGTERM);  // before the window
    while (SinaisAguardandoJanela() == 0) std::this_thread::yield();

    int argc = 1;
    char nome[] = "TestesJanelas";
    char* argv[] = {nome, nullptr};
    QCoreApplication aplicacao(argc, argv);
    auto janela = std::make_unique<QObject>();
    int chamadas = 0;
    bool naLinhaDaJanela = true;
    TerminaComSinais(janela.get(), [&] {
        ++chamadas;
        naLinhaDaJanela = naLinhaDaJanela && QThread::currentThread() == janela->thread();
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    EXPECT_EQ(chamadas, 1);

    ::kill(::getpid(), SIGINT);
    QCoreApplication::exec();
    EXPECT_EQ(chamadas, 2);
    EXPECT_TRUE(naLinhaDaJanela);

    janela.reset();
    ::kill(::getpid(), SIGTERM);  // taken or not before the waiter ends, it reaches no window
}

}  // namespace
