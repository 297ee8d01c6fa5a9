#include "ParametrosSql.h"

#include "Script.h"

namespace {

bool IniciaNome(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool ContinuaNome(char c) { return IniciaNome(c) || (c >= '0' && c <= '9') || c == '$'; }

}  // namespace

std::string MaiusculasAscii(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string TrocaParametros(std::string_view sql, std::vector<std::string>& nomes) {
    std::string r;
    r.reserve(sql.size());
    for (std::size_t i = 0; i < sql.size();) {
        const char c = sql[i];
        if (const auto fim = FimDeTextoOuComentario(sql, i); fim != i) {
            r.append(sql, i, fim - i);
            i = fim;
        } else if (c == ':' && i + 1 < sql.size() && IniciaNome(sql[i + 1])) {
            std::size_t j = i + 1;
            while (j < sql.size() && ContinuaNome(sql[j])) ++j;
            nomes.push_back(MaiusculasAscii(sql.substr(i + 1, j - i - 1)));
            r += '?';
            i = j;
        } else {
            r += c;
            ++i;
        }
    }
    return r;
}
