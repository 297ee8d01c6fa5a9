// Running a program of the build in a child process, with an environment of
// its own, for the tests of what happens before the engine starts (the engine
// is set up once per process).
#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace testes {

struct Execucao {
    int status = -1;    // exit status, or -1 when killed by a signal
    std::string saida;  // standard output and error together
};

inline std::string Aspas(const std::string& s) {
    std::string r = "'";
    for (char c : s) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

inline Execucao Executa(const std::string& comando) {
    Execucao r;
    FILE* f = ::popen((comando + " 2>&1").c_str(), "r");
    if (!f) return r;
    char bloco[4096];
    std::size_t n;
    while ((n = std::fread(bloco, 1, sizeof bloco, f)) > 0) r.saida.append(bloco, n);
    const int st = ::pclose(f);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The environment of a program that starts the engine afresh: none of the
// engine's variables this test process set for itself, and `extra` (VAR=valor ...).
inline std::string AmbienteLimpo(const std::string& extra) {
    return "env -u FIREBIRD_LOCK -u FIREBIRD -u XDG_RUNTIME_DIR " + extra + " ";
}

}  // namespace testes
