/*
 * One favorite: a saved topic or a saved search.
 */
#ifndef QVX_VIEWER_FAVORITES_FAVORITE_RECORD_H
#define QVX_VIEWER_FAVORITES_FAVORITE_RECORD_H

#include <QString>

#include <vector>

namespace qvx {

/* Kinds of favorite. */
inline constexpr char16_t kFavoriteSubject[] = u"Subject"; // a saved topic, value = URL
inline constexpr char16_t kFavoriteSearch[] = u"Search";   // a saved search, value = saved search form

struct FavoriteRecord {
    QString name;  // shown text, and the value name it is stored under
    QString kind;  // kFavoriteSubject or kFavoriteSearch
    QString value; // URL, or query + "(" + category;technique;content type + ")"

    bool is_subject() const { return kind == QStringView(kFavoriteSubject); }
    friend bool operator==(const FavoriteRecord &, const FavoriteRecord &) = default;
};

using FavoriteList = std::vector<FavoriteRecord>;

} // namespace qvx

#endif
