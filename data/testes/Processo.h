// Running a program of the build in a child process, with an environment of
// its own, for the tests of what happens before the engine starts (the engine
// is set up once per process).
#pragma once

#include "BancoTeste.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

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

// A program run with its standard output and error kept apart.
struct ExecucaoPrograma {
    int status = -1;  // exit status, or 128 + the signal that killed it
    std::string saida, erros;
};

// Runs `programa` with `argumentos` (argv[1] onwards), its output into
// `saida` and its errors beside it in `pasta`; `aoIniciar` runs while it runs.
inline ExecucaoPrograma RodaPrograma(const std::string& programa, std::vector<std::string> argumentos,
                                     const fs::path& pasta, const std::function<void(pid_t)>& aoIniciar = {},
                                     fs::path saida = {}) {
    if (saida.empty()) saida = pasta / "stdout.txt";
    const fs::path erros = pasta / "stderr.txt";
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&acoes, 2, erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    argumentos.insert(argumentos.begin(), programa);
    std::vector<char*> argv;
    for (auto& a : argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int erro = posix_spawn(&pid, programa.c_str(), &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    EXPECT_EQ(erro, 0) << programa;
    if (erro != 0) return {};
    if (aoIniciar) aoIniciar(pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status),
            fs::is_regular_file(saida) ? LeArquivo(saida) : "", LeArquivo(erros)};
}

// The environment of a program that starts the engine afresh: none of the
// engine's variables this test process set for itself, and `extra` (VAR=valor ...).
inline std::string AmbienteLimpo(const std::string& extra) {
    return "env -u FIREBIRD_LOCK -u FIREBIRD -u XDG_RUNTIME_DIR " + extra + " ";
}

}  // namespace testes
