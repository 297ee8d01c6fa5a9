// A benchmark's measure of one piece of work, run in a child process of its
// own so that its peak memory is its own: wall time, processor time and peak.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

struct Medida {
    double segundos = 0;
    double processador = 0;  // user and system time of the child: what other work on the machine changes least
    // The processor time of the thread that ran the work (the engine's calls
    // and the run's stages); the rest of `processador` went to helper threads.
    double processadorPrincipal = 0;
    long picoKb = 0;
    std::size_t quantidade = 0;  // what the work counted (records, lines)
};

// Runs `f` in a child process; its time, peak memory and result.
inline Medida EmProcessoFilho(const std::function<std::size_t()>& f) {
    int canal[2];
    if (::pipe(canal) != 0) throw std::runtime_error("pipe");
    const auto inicio = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(canal[0]);
        std::size_t n = 0;
        try {
            n = f();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "erro: %s\n", e.what());
            ::_exit(1);
        }
        rusage proprio{};
        ::getrusage(RUSAGE_THREAD, &proprio);
        const double principal = static_cast<double>(proprio.ru_utime.tv_sec + proprio.ru_stime.tv_sec) +
                                 static_cast<double>(proprio.ru_utime.tv_usec + proprio.ru_stime.tv_usec) / 1e6;
        if (::write(canal[1], &n, sizeof n) != sizeof n) ::_exit(1);
        if (::write(canal[1], &principal, sizeof principal) != sizeof principal) ::_exit(1);
        ::_exit(0);
    }
    ::close(canal[1]);
    Medida m;
    if (::read(canal[0], &m.quantidade, sizeof m.quantidade) != sizeof m.quantidade ||
        ::read(canal[0], &m.processadorPrincipal, sizeof m.processadorPrincipal) != sizeof m.processadorPrincipal)
        throw std::runtime_error("a medida falhou");
    ::close(canal[0]);
    int status;
    rusage uso{};
    ::wait4(pid, &status, 0, &uso);
    m.segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    m.picoKb = uso.ru_maxrss;
    m.processador = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
                    static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
    return m;
}
