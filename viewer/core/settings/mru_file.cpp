/*
 * The viewer's history, favorites and options in the registry keys, saved
 * at once or on a worker.
 */
#include "mru_file.h"

#include "failure_report.h"
#include "settings_keys.h"
#include "worker_pool.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <optional>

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

QString programPackageAddress(const QString &url, const QString &programDir)
{
    if (!url.startsWith(QLatin1String("qvfs:/"), Qt::CaseInsensitive) || programDir.isEmpty())
        return url;
    const qsizetype hash = url.indexOf(u'#');
    const qsizetype colon = url.lastIndexOf(u':', hash < 0 ? -1 : hash - 1);
    if (colon <= 5)
        return url;
    const QString package = url.mid(5, colon - 5);
    const QFileInfo stored(package);
    const QString name = stored.fileName();
    if (!name.endsWith(QLatin1String(".qpk"), Qt::CaseInsensitive))
        return url;
    const QString here = QDir(programDir).absoluteFilePath(name);
    const bool inProgramDir = QDir::cleanPath(stored.absolutePath()) == QDir::cleanPath(programDir);
    const bool moved = !stored.exists() && QFileInfo::exists(here);
    if (!inProgramDir && !moved)
        return url;
    return QStringLiteral("qvfs:") + name + url.mid(colon);
}

/* What a save writes: the store's state at one moment. */
struct CMruFile::State {
    QStringList history;
    FavoriteList favorites;
    bool reuseWindow = true;
    int resultsPerPage = kDefaultResultsPerPage;
    bool pageCopy = false;
    bool highlightWords = true;
    bool restoreTopics = true;
};

/* The four keys of the store, made by each writer for itself (a key is used
 * by one thread at a time). */
struct CMruFile::Keys {
    explicit Keys(const QString &programKey)
        : history(subkey(programKey, settings::historySubkey())),
          topics(subkey(programKey, settings::topicFavoritesSubkey())),
          searches(subkey(programKey, settings::searchFavoritesSubkey())),
          options(subkey(programKey, settings::optionSubkey()))
    {
    }
    platform::RegistryKey history, topics, searches, options;
};

/* The writes on workers: at most one runs at a time, and the store's own
 * keys are not touched while it does; a save asked for meanwhile leaves
 * its state for the running write, which writes once more with it. */
struct CMruFile::Writer {
    QString programKey;
    std::mutex mutex;
    std::condition_variable idle;
    bool running = false;      /* under mutex */
    std::optional<State> next; /* under mutex: the newest state not yet taken */
    QString failureMessage;    /* under mutex: of the newest save */

    /* Runs on a worker until no state is left to write. */
    void run()
    {
        Keys keys(programKey);
        for (;;) {
            State state;
            QString message;
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!next) {
                    running = false;
                    idle.notify_all();
                    return;
                }
                state = std::move(*next);
                next.reset();
                message = failureMessage;
            }
            storeState(keys.history, keys.topics, keys.searches, keys.options, state);
            if (!syncKeys(keys.history, keys.topics, keys.searches, keys.options))
                report::failure(message);
        }
    }

    /* Waits until no write runs (the caller then may use the keys). */
    void waitIdle()
    {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return !running; });
    }
};

CMruFile::CMruFile() : CMruFile(settings::programKey()) { }

CMruFile::CMruFile(const QString &programKey)
    : historyKey_(subkey(programKey, settings::historySubkey())),
      topicsKey_(subkey(programKey, settings::topicFavoritesSubkey())),
      searchesKey_(subkey(programKey, settings::searchFavoritesSubkey())),
      optionKey_(subkey(programKey, settings::optionSubkey())), writer_(std::make_shared<Writer>())
{
    writer_->programKey = programKey;
    load();
}

CMruFile::~CMruFile() { save(); } /* after the write on a worker, if one runs */

QString CMruFile::programDir()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

void CMruFile::load()
{
    historyKey_.create();
    for (int i = 0; i < kHistoryReadBack; ++i) {
        const QString name = QString::number(i);
        if (!historyKey_.contains(name))
            continue;
        /* a package of the program directory stored by its full path (as
         * older versions did) is read by its name */
        const QString url = programPackageAddress(historyKey_.value(name).toString(), programDir());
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
        if (rec.isSubject())
            rec.value = programPackageAddress(rec.value, programDir());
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
    writer_->waitIdle(); /* a write on a worker ends first: one writer at a time */
    storeState(historyKey_, topicsKey_, searchesKey_, optionKey_, state());
    return syncKeys(historyKey_, topicsKey_, searchesKey_, optionKey_);
}

bool CMruFile::saveInBackground(const QString &failureMessage)
{
    std::shared_ptr<Writer> writer = writer_;
    {
        std::lock_guard<std::mutex> lock(writer->mutex);
        writer->next = state();
        writer->failureMessage = failureMessage;
        if (writer->running)
            return true; /* the running write takes this state when it is done */
        writer->running = true;
    }
    if (workers::WorkerPool::application().start([writer] { writer->run(); }))
        return true;
    {
        std::lock_guard<std::mutex> lock(writer->mutex);
        writer->next.reset();
        writer->running = false;
    }
    if (save())
        return true;
    report::failure(failureMessage);
    return false;
}

CMruFile::State CMruFile::state() const
{
    State out;
    out.history = history_;
    out.favorites = favorites_;
    out.reuseWindow = reuseWindow_;
    out.resultsPerPage = resultsPerPage_;
    out.pageCopy = pageCopy_;
    out.highlightWords = highlightWords_;
    out.restoreTopics = restoreTopics_;
    return out;
}

void CMruFile::storeState(platform::RegistryKey &historyKey, platform::RegistryKey &topicsKey,
                          platform::RegistryKey &searchesKey, platform::RegistryKey &optionKey, const State &state)
{
    // Every change below stays in memory until the sync at the end, which
    // writes the settings file whole and renames it over the old one.
    removeAllValues(historyKey);
    for (qsizetype i = 0; i < state.history.size(); ++i)
        historyKey.setValue(QString::number(i), state.history[i]);

    removeAllValues(topicsKey);
    removeAllValues(searchesKey);
    for (const FavoriteRecord &rec : state.favorites)
        (rec.isSubject() ? topicsKey : searchesKey).setValue(rec.name, rec.value);

    optionKey.setValue(settings::reuseWindowValue(), state.reuseWindow ? QStringLiteral("1") : QStringLiteral("0"));
    optionKey.setValue(settings::resultsPerPageValue(), QString::number(state.resultsPerPage));
    optionKey.setValue(settings::pageCopyValue(), state.pageCopy ? QStringLiteral("1") : QStringLiteral("0"));
    optionKey.setValue(settings::highlightWordsValue(),
                       state.highlightWords ? QStringLiteral("1") : QStringLiteral("0"));
    optionKey.setValue(settings::restoreTopicsValue(), state.restoreTopics ? QStringLiteral("1") : QStringLiteral("0"));
}

bool CMruFile::syncKeys(platform::RegistryKey &historyKey, platform::RegistryKey &topicsKey,
                        platform::RegistryKey &searchesKey, platform::RegistryKey &optionKey)
{
    // The four keys share one file: the first sync writes it, the others
    // find nothing left to write.
    bool ok = historyKey.sync();
    ok = topicsKey.sync() && ok;
    ok = searchesKey.sync() && ok;
    ok = optionKey.sync() && ok;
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
