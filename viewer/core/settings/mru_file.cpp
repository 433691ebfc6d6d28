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

QString subkey(const QString &program_key, const QString &name) { return program_key + u'\\' + name; }

int utf8_size(const QString &s) { return int(std::min<qsizetype>(s.toUtf8().size(), std::numeric_limits<int>::max())); }

void remove_all_values(platform::RegistryKey &key)
{
    for (const QString &name : key.value_names())
        key.remove_value(name);
}

} // namespace

QString program_package_address(const QString &url, const QString &program_dir)
{
    if (!url.startsWith(QLatin1String("qvfs:/"), Qt::CaseInsensitive) || program_dir.isEmpty())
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
    const QString here = QDir(program_dir).absoluteFilePath(name);
    const bool in_program_dir = QDir::cleanPath(stored.absolutePath()) == QDir::cleanPath(program_dir);
    const bool moved = !stored.exists() && QFileInfo::exists(here);
    if (!in_program_dir && !moved)
        return url;
    return QStringLiteral("qvfs:") + name + url.mid(colon);
}

/* What a save writes: the store's state at one moment. */
struct CMruFile::State {
    QStringList history;
    FavoriteList favorites;
    bool reuse_window = true;
    int results_per_page = kDefaultResultsPerPage;
    bool page_copy = false;
    bool highlight_words = true;
    bool restore_topics = true;
};

/* The four keys of the store, made by each writer for itself (a key is used
 * by one thread at a time). */
struct CMruFile::Keys {
    explicit Keys(const QString &program_key)
        : history(subkey(program_key, settings::history_subkey())),
          topics(subkey(program_key, settings::topic_favorites_subkey())),
          searches(subkey(program_key, settings::search_favorites_subkey())),
          options(subkey(program_key, settings::option_subkey()))
    {
    }
    platform::RegistryKey history, topics, searches, options;
};

/* The writes on workers: at most one runs at a time, and the store's own
 * keys are not touched while it does; a save asked for meanwhile leaves
 * its state for the running write, which writes once more with it. */
struct CMruFile::Writer {
    QString program_key;
    std::mutex mutex;
    std::condition_variable idle;
    bool running = false;      /* under mutex */
    std::optional<State> next; /* under mutex: the newest state not yet taken */
    QString failure_message;    /* under mutex: of the newest save */

    /* Runs on a worker until no state is left to write. */
    void run()
    {
        Keys keys(program_key);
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
                message = failure_message;
            }
            store_state(keys.history, keys.topics, keys.searches, keys.options, state);
            if (!sync_keys(keys.history, keys.topics, keys.searches, keys.options))
                report::failure(message);
        }
    }

    /* Waits until no write runs (the caller then may use the keys). */
    void wait_idle()
    {
        std::unique_lock<std::mutex> lock(mutex);
        idle.wait(lock, [this] { return !running; });
    }
};

CMruFile::CMruFile() : CMruFile(settings::program_key()) { }

CMruFile::CMruFile(const QString &program_key)
    : history_key_(subkey(program_key, settings::history_subkey())),
      topics_key_(subkey(program_key, settings::topic_favorites_subkey())),
      searches_key_(subkey(program_key, settings::search_favorites_subkey())),
      option_key_(subkey(program_key, settings::option_subkey())), writer_(std::make_shared<Writer>())
{
    writer_->program_key = program_key;
    load();
}

CMruFile::~CMruFile() { save(); } /* after the write on a worker, if one runs */

QString CMruFile::program_dir()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

void CMruFile::load()
{
    history_key_.create();
    for (int i = 0; i < kHistoryReadBack; ++i) {
        const QString name = QString::number(i);
        if (!history_key_.contains(name))
            continue;
        /* a package of the program directory stored by its full path (as
         * older versions did) is read by its name */
        const QString url = program_package_address(history_key_.value(name).toString(), program_dir());
        if (utf8_size(url) <= kMaxHistoryBytes) // a longer one does not fit its buffer: missing
            history_ << url;
    }

    topics_key_.create();
    load_favorites(topics_key_, QString::fromUtf16(kFavoriteSubject));
    searches_key_.create();
    load_favorites(searches_key_, QString::fromUtf16(kFavoriteSearch));

    option_key_.create();
    const QString reuse = settings::reuse_window_value();
    reuse_window_ = !option_key_.contains(reuse) || option_key_.value(reuse).toString() != u"0";
    page_copy_ = option_key_.value(settings::page_copy_value()).toString() == u"1";
    const QString highlight = settings::highlight_words_value();
    highlight_words_ = !option_key_.contains(highlight) || option_key_.value(highlight).toString() != u"0";
    const QString restore = settings::restore_topics_value();
    restore_topics_ = !option_key_.contains(restore) || option_key_.value(restore).toString() != u"0";
    const QString per_page = settings::results_per_page_value();
    if (option_key_.contains(per_page)) {
        const long long n = parse_decimal(option_key_.value(per_page).toString());
        results_per_page_ = int(std::clamp<long long>(n, kMinResultsPerPage, kMaxResultsPerPage));
    } else {
        results_per_page_ = kDefaultResultsPerPage;
    }
}

void CMruFile::load_favorites(const platform::RegistryKey &key, const QString &kind)
{
    for (const QString &name : key.value_names()) {
        FavoriteRecord rec{cut_utf8(name, kMaxFavoriteNameBytes), kind, key.value(name).toString()};
        if (rec.is_subject())
            rec.value = program_package_address(rec.value, program_dir());
        if (utf8_size(rec.value) > kMaxFavoriteValueBytes)
            continue; // skipped alone; the rest of the key still loads
        favorites_.push_back(std::move(rec));
    }
}

void CMruFile::add_to_history(const QString &url)
{
    history_.removeAll(url);
    history_.prepend(url);
}

FavoriteList CMruFile::take_favorites()
{
    FavoriteList out;
    out.swap(favorites_);
    return out;
}

void CMruFile::replace_favorites(FavoriteList favorites) { favorites_ = std::move(favorites); }

bool CMruFile::save()
{
    writer_->wait_idle(); /* a write on a worker ends first: one writer at a time */
    store_state(history_key_, topics_key_, searches_key_, option_key_, state());
    return sync_keys(history_key_, topics_key_, searches_key_, option_key_);
}

bool CMruFile::save_in_background(const QString &failure_message)
{
    std::shared_ptr<Writer> writer = writer_;
    {
        std::lock_guard<std::mutex> lock(writer->mutex);
        writer->next = state();
        writer->failure_message = failure_message;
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
    report::failure(failure_message);
    return false;
}

CMruFile::State CMruFile::state() const
{
    State out;
    out.history = history_;
    out.favorites = favorites_;
    out.reuse_window = reuse_window_;
    out.results_per_page = results_per_page_;
    out.page_copy = page_copy_;
    out.highlight_words = highlight_words_;
    out.restore_topics = restore_topics_;
    return out;
}

void CMruFile::store_state(platform::RegistryKey &history_key, platform::RegistryKey &topics_key,
                          platform::RegistryKey &searches_key, platform::RegistryKey &option_key, const State &state)
{
    // Every change below stays in memory until the sync at the end, which
    // writes the settings file whole and renames it over the old one.
    remove_all_values(history_key);
    for (qsizetype i = 0; i < state.history.size(); ++i)
        history_key.set_value(QString::number(i), state.history[i]);

    remove_all_values(topics_key);
    remove_all_values(searches_key);
    for (const FavoriteRecord &rec : state.favorites)
        (rec.is_subject() ? topics_key : searches_key).set_value(rec.name, rec.value);

    option_key.set_value(settings::reuse_window_value(), state.reuse_window ? QStringLiteral("1") : QStringLiteral("0"));
    option_key.set_value(settings::results_per_page_value(), QString::number(state.results_per_page));
    option_key.set_value(settings::page_copy_value(), state.page_copy ? QStringLiteral("1") : QStringLiteral("0"));
    option_key.set_value(settings::highlight_words_value(),
                       state.highlight_words ? QStringLiteral("1") : QStringLiteral("0"));
    option_key.set_value(settings::restore_topics_value(), state.restore_topics ? QStringLiteral("1") : QStringLiteral("0"));
}

bool CMruFile::sync_keys(platform::RegistryKey &history_key, platform::RegistryKey &topics_key,
                        platform::RegistryKey &searches_key, platform::RegistryKey &option_key)
{
    // The four keys share one file: the first sync writes it, the others
    // find nothing left to write.
    bool ok = history_key.sync();
    ok = topics_key.sync() && ok;
    ok = searches_key.sync() && ok;
    ok = option_key.sync() && ok;
    return ok;
}

long long CMruFile::parse_decimal(const QString &text)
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

QString CMruFile::cut_utf8(const QString &text, int max_bytes)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() <= max_bytes)
        return text;
    qsizetype end = std::max(0, max_bytes);
    // Back up over continuation bytes so the cut falls before a lead byte.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return QString::fromUtf8(bytes.constData(), end);
}

} // namespace qvx
