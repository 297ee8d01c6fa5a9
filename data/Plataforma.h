// What the program asks of the operating system about itself and about the
// folders and files it trusts.
#pragma once

#include <optional>
#include <set>
#include <string>

// The full path of the running executable.
std::string CaminhoDoExecutavel();
// The folder of the running executable, ending with the path separator.
std::string PastaDoExecutavel();

// The user's runtime folder ($XDG_RUNTIME_DIR, or /run/user/<uid>) when there
// is one that only the user can write; empty otherwise.
std::string PastaDeExecucaoDoUsuario();

// Why a folder is not the user's own, for a message ("pertence a outro
// usuário (uid 1001)", "pode ser gravada por outros usuários"); empty when it
// is a folder (not a link) that the user owns and only the user can write.
std::string MotivoPastaNaoPrivada(const std::string& pasta);
// The same for a file or a link: owned by the user, not writable by others.
std::string MotivoArquivoNaoPrivado(const std::string& arquivo);

// Bytes free to the user on the file system of `pasta`; nothing when unknown.
std::optional<unsigned long long> EspacoLivre(const std::string& pasta);

// The files of `pasta` that a running process (of those this user may see)
// holds open, by full path.
std::set<std::string> ArquivosAbertosEm(const std::string& pasta);

// Why a path may not be read as a configuration or database file: it is a
// folder, a FIFO, a device or a socket ("é um FIFO"); empty for a regular
// file or a path that does not exist.
std::string MotivoNaoArquivoComum(const std::string& caminho);
