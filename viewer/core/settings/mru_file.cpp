#include "mru_file.h"

#include "settings_keys.h"

#include <algorithm>
#include <limits>

namespace qvx {

namespace {

QString subkey(const QString &programKey, const QString &name) { return programKey + u'\\' + name; }

int utf8Size(const QString &s) { return int(std::min<qsizetype>(s.toUtf8().size(), std::numeric_limits<int>::max())); }

void removeAllValues(platform::RegistryKey &key)
{
    for (const QString &name : key.valueNames())
        key.removeValue(name);
}

} // namespace

CMruFile::CMruFile() : CMruFile(settings::programKey()) { }

CMruFile::CMruFile(const QString &programKey)
    : historyKey_(subkey(programKey, settings::historySubkey())),
      topicsKey_(subkey(programKey, settings::topicFavoritesSubkey())),
      searchesKey_(subkey(programKey, settings::searchFavoritesSubkey())),
      optionKey_(subkey(programKey, settings::optionSubkey()))
{
    load();
}

CMruFile::~CMruFile() { save(); }

void CMruFile::load()
{
    historyKey_.create();
    for (int i = 0; i < kHistoryReadBack; ++i) {
        const QString name = QString::number(i);
        if (!historyKey_.contains(name))
            continue;
        const QString url = historyKey_.value(name).toString();
        if (utf8Size(url) <= kMaxHistoryBytes) // a longer one does not fit its buffer: missing
            history_ << url;
    }

    topicsKey_.create();
    loadFavorites(topicsKey_, QString::fromUtf16(kFavoriteSubject));
    searchesKey_.create();
    loadFavorites(searchesKey_, QString::fromUtf16(kFavoriteSearch));

    optionKey_.create();
    const QString reuse = settings::reuseWindowValue();
    reuseWindow_ = !optionKey_.contains(reuse) || optionKey_.value(reuse).toString() != u"0";
    pageCopy_ = optionKey_.value(settings::pageCopyValue()).toString() == u"1";
    const QString highlight = settings::highlightWordsValue();
    highlightWords_ = !optionKey_.contains(highlight) || optionKey_.value(highlight).toString() != u"0";
    const QString restore = settings::restoreTopicsValue();
    restoreTopics_ = !optionKey_.contains(restore) || optionKey_.value(restore).toString() != u"0";
    const QString perPage = settings::resultsPerPageValue();
    if (optionKey_.contains(perPage)) {
        const long long n = parseDecimal(optionKey_.value(perPage).toString());
        resultsPerPage_ = int(std::clamp<long long>(n, kMinResultsPerPage, kMaxResultsPerPage));
    } else {
        resultsPerPage_ = kDefaultResultsPerPage;
    }
}

void CMruFile::loadFavorites(const platform::RegistryKey &key, const QString &kind)
{
    for (const QString &name : key.valueNames()) {
        FavoriteRecord rec{cutUtf8(name, kMaxFavoriteNameBytes), kind, key.value(name).toString()};
        if (utf8Size(rec.value) > kMaxFavoriteValueBytes)
            continue; // skipped alone; the rest of the key still loads
        favorites_.push_back(std::move(rec));
    }
}

void CMruFile::addToHistory(const QString &url)
{
    history_.removeAll(url);
    history_.prepend(url);
}

FavoriteList CMruFile::takeFavorites()
{
    FavoriteList out;
    out.swap(favorites_);
    return out;
}

void CMruFile::replaceFavorites(FavoriteList favorites) { favorites_ = std::move(favorites); }

bool CMruFile::save()
{
    // Every change below stays in memory until the sync at the end, which
    // writes the settings file whole and renames it over the old one.
    removeAllValues(historyKey_);
    for (qsizetype i = 0; i < history_.size(); ++i)
        historyKey_.setValue(QString::number(i), history_[i]);

    removeAllValues(topicsKey_);
    removeAllValues(searchesKey_);
    for (const FavoriteRecord &rec : favorites_)
        (rec.isSubject() ? topicsKey_ : searchesKey_).setValue(rec.name, rec.value);

    optionKey_.setValue(settings::reuseWindowValue(), reuseWindow_ ? QStringLiteral("1") : QStringLiteral("0"));
    optionKey_.setValue(settings::resultsPerPageValue(), QString::number(resultsPerPage_));
    optionKey_.setValue(settings::pageCopyValue(), pageCopy_ ? QStringLiteral("1") : QStringLiteral("0"));
    optionKey_.setValue(settings::highlightWordsValue(), highlightWords_ ? QStringLiteral("1") : QStringLiteral("0"));
    optionKey_.setValue(settings::restoreTopicsValue(), restoreTopics_ ? QStringLiteral("1") : QStringLiteral("0"));

    // The four keys share one file: the first sync writes it, the others
    // find nothing left to write.
    bool ok = historyKey_.sync();
    ok = topicsKey_.sync() && ok;
    ok = searchesKey_.sync() && ok;
    ok = optionKey_.sync() && ok;
    return ok;
}

long long CMruFile::parseDecimal(const QString &text)
{
    constexpr long long kLimit = 1LL << 40;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto blank = [](QChar c) {
        return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
    };
    while (i < n && blank(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long v = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i)
        v = std::min(kLimit, v * 10 + (text[i].unicode() - u'0'));
    return negative ? -v : v;
}

QString CMruFile::cutUtf8(const QString &text, int maxBytes)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= maxBytes)
        return text;
    qsizetype end = std::max(0, maxBytes);
    // Back up over continuation bytes so the cut falls before a lead byte.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(bytes.constData(), end);
}

} // namespace qvx
