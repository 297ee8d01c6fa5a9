#include "Exportacao.h"

const char* TextoFinalidade(FinalidadeArquivo finalidade) {
    switch (finalidade) {
        case FinalidadeArquivo::Normal: return "1 - Normal";
        case FinalidadeArquivo::RetificacaoTotal:
            return "2 - Retificação total de arquivo: substituição total de informações prestadas pelo "
                   "contribuinte referentes a este período";
    }
    return "";
}
