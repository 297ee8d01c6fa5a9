// What every system's implementation shares: the words of the messages.
#include "Sistema.h"

std::string MotivoNaoArquivoComum(const std::string& caminho) {
    switch (TipoDoCaminho(caminho)) {
        case TipoCaminho::Inexistente:
        case TipoCaminho::Arquivo: return {};
        case TipoCaminho::Pasta: return "é uma pasta";
        case TipoCaminho::Fifo: return "é um FIFO";
        case TipoCaminho::Socket: return "é um socket";
        case TipoCaminho::Dispositivo: return "é um dispositivo";
        case TipoCaminho::Outro: break;
    }
    return "não é um arquivo comum";
}
