/*
 * Tests the storefront code against short lists and returns the words of the first match; English
 * is the fall-through, so an unknown or empty code still gets a full set.
 */
#include "stillbrook/preview/StoreWords.h"

#include <initializer_list>

namespace stillbrook {

StoreWords StoreWords::of(std::string_view code) {
    auto is = [&](std::initializer_list<std::string_view> codes) {
        for (auto c : codes)
            if (c == code) return true;
        return false;
    };
    if (is({"de", "at", "ch"}))
        return {"Laden", "Anzeige", {"Heute", "Spiele", "Apps", "Arcade", "Suchen"}, "Abbrechen"};
    if (is({"jp"})) return {"入手", "広告", {"Today", "ゲーム", "App", "Arcade", "検索"}, "キャンセル"};
    // The apostrophe in the first tab is the typographic U+2019, not the ASCII one.
    if (is({"fr", "be"}))
        return {
            "Obtenir", "Publicité", {"Aujourd\u2019hui", "Jeux", "Apps", "Arcade", "Rechercher"}, "Annuler"};
    if (is({"es", "mx"}))
        return {"Obtener", "Anuncio", {"Hoy", "Juegos", "Apps", "Arcade", "Buscar"}, "Cancelar"};
    return {"Get", "Ad", {"Today", "Games", "Apps", "Arcade", "Search"}, "Cancel"};
}

}  // namespace stillbrook
