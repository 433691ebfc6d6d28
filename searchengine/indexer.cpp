/*
 * The indexer: one pass over the package's tree. Each ".htm"/".html" page
 * and ".pdf" document outside the category tree becomes one document:
 *   - the title (weight 5) and the body text, with positions, English stems
 *     and CJK n-grams, so phrases, stems and Chinese words all match;
 *   - one boolean term per keyword;
 *   - the topic record (path, title, level) as document data.
 * The distinct keywords of the package are kept as database metadata so
 * that listing them needs no scan.
 */
#include "indexer.h"

#include "document_record.h"
#include "file_io.h"
#include "html_text.h"
#include "index_store.h"
#include "package_reader.h"
#include "pdf_text.h"
#include "qvfs_split.h"
#include "text.h"
#include "topic_meta.h"
#include "trace.h"

#include <xapian.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>

namespace qvx::se {

namespace {

using qvx::platform::fs_trace;

constexpr std::size_t kMaxTopicBytes = 64u << 20; /* a bigger page is indexed by its first 64 MiB */
constexpr std::size_t kMaxMetaBytes = 1u << 20;
constexpr std::size_t kLargePage = 256u << 10; /* takes a few milliseconds to index */
/* What one page may add to the index: its text is taken in 64 KiB pieces
 * until it holds 100,000 distinct terms or 2,000,000 word positions (a page
 * of random Chinese gets there after some 50,000 characters; real pages
 * stay far below both). This, not the page size, bounds indexing memory. */
constexpr unsigned kMaxPageTerms = 100000;
constexpr unsigned kMaxPagePositions = 2000000;
/* The build is committed whenever this many terms and positions have been
 * added since the last commit, so what the database buffers stays bounded. */
constexpr std::size_t kFlushBatch = 4000000;
constexpr const char *kCategoryTree = "/___cat";

enum class TopicKind { none, html, pdf };

TopicKind kind_of(const std::string &path)
{
    using qvx::platform::ends_with_ignoring_case;
    if (ends_with_ignoring_case(path, ".htm") || ends_with_ignoring_case(path, ".html"))
        return TopicKind::html;
    if (qvx::platform::is_page_document(path))
        return TopicKind::pdf;
    return TopicKind::none;
}

std::string file_name(const std::string &path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string trimmed(std::string_view s) { return std::string(qvx::platform::trim(s)); }

bool ensure_marker()
{
    std::error_code ec;
    fs::path marker = marker_path();
    if (fs::exists(marker, ec))
        return true;
    std::ofstream out(marker, std::ios::binary | std::ios::trunc);
    out << "qvx_se index store 1\n";
    out.flush();
    return static_cast<bool>(out);
}

/* A build folder that removes itself unless it was moved in. */
class BuildFolder {
public:
    explicit BuildFolder(fs::path path) : path_(std::move(path)) { }
    ~BuildFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    BuildFolder(const BuildFolder &) = delete;
    BuildFolder &operator=(const BuildFolder &) = delete;
    const fs::path &path() const { return path_; }
    void release() { path_.clear(); }

private:
    fs::path path_;
};

fs::path unique_sibling(const fs::path &target, const char *kind)
{
    static std::atomic<unsigned> counter{0};
    return target.parent_path() /
        ("." + std::string(kind) + "-" + target.filename().string() + "-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter++));
}

/* Removes build and old folders left by processes that are gone (a crash
 * or a kill in the middle of indexing). Folders of live processes stay. */
void sweep_leftovers(const fs::path &root)
{
    std::error_code ec;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind(".build-", 0) != 0 && name.rfind(".old-", 0) != 0)
            continue;
        /* ".kind-<key>-<pid>-<n>" */
        std::size_t last = name.rfind('-');
        std::size_t before = last == std::string::npos ? std::string::npos : name.rfind('-', last - 1);
        if (before == std::string::npos)
            continue;
        long pid = std::strtol(name.c_str() + before + 1, nullptr, 10);
        if (pid <= 0 || pid == ::getpid())
            continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ec2;
        fs::remove_all(it->path(), ec2);
    }
}

} // namespace

bool swap_in(const fs::path &build, const fs::path &target, bool allow_exchange)
{
    std::error_code ec;
    if (allow_exchange && ::renameat2(AT_FDCWD, build.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        store_generation().fetch_add(1);
        fs::remove_all(build, ec);
        return true;
    }
    if (allow_exchange && errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        fs_trace("qvx_se: cannot move the new index to %s: %s", target.c_str(), std::strerror(errno));
        return false;
    }
    /* No old index (ENOENT), or no exchange on this file system. */
    fs::path old;
    if (fs::exists(target, ec)) {
        old = unique_sibling(target, "old");
        fs::rename(target, old, ec);
        if (ec) {
            fs_trace("qvx_se: cannot move the old index %s aside: %s", target.c_str(), ec.message().c_str());
            return false;
        }
    }
    fs::rename(build, target, ec);
    if (ec) {
        fs_trace("qvx_se: cannot move the new index to %s: %s", target.c_str(), ec.message().c_str());
        std::error_code ec2;
        if (!old.empty())
            fs::rename(old, target, ec2);
        return false;
    }
    store_generation().fetch_add(1);
    if (!old.empty())
        fs::remove_all(old, ec);
    return true;
}

namespace {

/* Feeds `text` to the term generator in pieces and stops once the
 * document holds kMaxPageTerms distinct terms or kMaxPagePositions
 * positions. True when all of it was taken. */
bool index_capped(Xapian::TermGenerator &gen, Xapian::Document &doc, std::string_view text)
{
    constexpr std::size_t kPiece = 64 * 1024;
    while (!text.empty()) {
        if (doc.termlist_count() >= kMaxPageTerms || gen.get_termpos() >= kMaxPagePositions)
            return false;
        std::size_t cut = std::min(kPiece, text.size());
        if (cut < text.size()) {
            /* end the piece at a blank when one is near, else at a character boundary */
            std::size_t blank = text.find_last_of(" \t\r\n", cut);
            if (blank != std::string_view::npos && blank > cut / 2)
                cut = blank + 1;
            else
                while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                    --cut;
            if (cut == 0)
                cut = std::min(kPiece, text.size());
        }
        gen.index_text(Xapian::Utf8Iterator(text.data(), cut));
        text.remove_prefix(cut);
    }
    return true;
}

class PackageIndexer {
public:
    PackageIndexer(const std::string &package, PackageReader &reader, Xapian::WritableDatabase &db)
        : package_(package), reader_(reader), db_(db)
    {
        gen_.set_stemmer(Xapian::Stem("english"));
        gen_.set_stemming_strategy(Xapian::TermGenerator::STEM_SOME);
        gen_.set_flags(Xapian::TermGenerator::FLAG_CJK_NGRAM);
    }

    /* Indexes the topic at `path`, if it is one. A page that cannot be read
     * is left out (and traced); false only when the package itself can no
     * longer be read. */
    bool visit(const std::string &path)
    {
        TopicKind kind = kind_of(path);
        if (kind == TopicKind::none)
            return true;
        bool truncated = false;
        std::optional<std::string> bytes = reader_.read_file(path, kMaxTopicBytes, &truncated);
        if (!bytes) {
            if (reader_.changed())
                return false;
            fs_trace("qvx_se: %s: cannot read %s; left out", package_.c_str(), path.c_str());
            ++skipped_;
            return true;
        }
        if (truncated)
            fs_trace("qvx_se: %s: %s is larger than %zu bytes; only its start is indexed", package_.c_str(),
                     path.c_str(), kMaxTopicBytes);

        TopicMeta meta;
        if (std::optional<std::string> m = reader_.read_file(path + ".meta", kMaxMetaBytes))
            meta = parse_topic_meta(*m);
        else if (reader_.changed())
            return false;

        /* Everything of the topic is read: the package is given up before
         * a large page is taken apart, so no reader waits for that. */
        if (bytes->size() > kLargePage)
            reader_.release();
        else
            reader_.release_if_held_long();

        std::string title, body;
        std::vector<std::string> keywords = meta.keywords;
        if (kind == TopicKind::html) {
            PageText page = html_text(*bytes);
            bytes.reset();
            title = std::move(page.title);
            body = std::move(page.body);
            keywords.insert(keywords.end(), page.keywords.begin(), page.keywords.end());
        } else if (std::optional<PdfText> pdf = pdf_text(*bytes)) {
            bytes.reset();
            title = std::move(pdf->title);
            body = std::move(pdf->body);
        } else {
            fs_trace("qvx_se: %s: %s is not a readable PDF; indexed by its name", package_.c_str(), path.c_str());
        }
        if (meta.has_title)
            title = meta.title;
        if (trimmed(title).empty())
            title = file_name(path);
        keywords.push_back(trimmed(title));

        Xapian::Document doc;
        gen_.set_document(doc);
        gen_.index_text(title, 5);
        gen_.increase_termpos(100);
        if (!index_capped(gen_, doc, body))
            fs_trace("qvx_se: %s: %s holds more than %u terms or %u words; only its start is indexed", package_.c_str(),
                     path.c_str(), kMaxPageTerms, kMaxPagePositions);
        body = std::string();
        for (const AnchoredKeyword &a : meta.anchored) {
            std::string slot = slot_keyword(a.keyword);
            if (trimmed(slot).empty())
                continue;
            std::string term = anchor_term_prefix(slot) + a.anchor;
            if (a.anchor.empty() || term.size() > kMaxTermBytes ||
                a.anchor.find_first_of(std::string_view("\0\x01", 2)) != std::string::npos) {
                if (!a.anchor.empty())
                    fs_trace("qvx_se: %s: %s: the anchor of keyword %s does not fit; the keyword leads to the page",
                             package_.c_str(), path.c_str(), slot.c_str());
            } else {
                doc.add_boolean_term(term);
            }
            keywords.push_back(std::move(slot));
        }
        for (const std::string &k : keywords) {
            std::string slot = slot_keyword(k);
            if (trimmed(slot).empty())
                continue;
            doc.add_boolean_term(keyword_term(slot));
            keywords_.emplace(fold_case(slot), slot); /* the first spelling seen wins */
        }
        doc.add_value(kSlotLevel, Xapian::sortable_serialise(meta.level));
        doc.add_value(kSlotTitle, title);
        doc.set_data(encode_record({path, title, meta.level}));
        pending_ += doc.termlist_count() + gen_.get_termpos();
        db_.add_document(doc);
        ++topics_;
        if (pending_ >= kFlushBatch) { /* keeps what the database buffers bounded */
            reader_.release();         /* a commit takes a while: not while holding the package */
            db_.commit();
            pending_ = 0;
        }
        return true;
    }

    void finish()
    {
        std::string list;
        for (const auto &[folded, spelled] : keywords_) {
            list += spelled;
            list.push_back('\n');
        }
        db_.set_metadata(kMetaKeywords, list);
        db_.set_metadata(kMetaPackage, package_);
    }

    long topics() const { return topics_; }
    long skipped() const { return skipped_; }

private:
    const std::string &package_;
    PackageReader &reader_;
    Xapian::WritableDatabase &db_;
    Xapian::TermGenerator gen_;
    std::map<std::string, std::string> keywords_;
    long topics_ = 0;
    long skipped_ = 0;
    std::size_t pending_ = 0; /* terms and positions added since the last commit */
};

/* The spelling of the package beside its database (kSpellingFile), so that
 * a start can tell the index's spelling without opening the database. */
bool write_spelling(const fs::path &folder, const std::string &package)
{
    const fs::path file = folder / kSpellingFile;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        fs_trace("qvx_se: cannot write %s: %s", file.c_str(), std::strerror(errno));
        return false;
    }
    const bool ok = qvx::platform::write_all(fd, package.data(), package.size()) && ::fsync(fd) == 0;
    const int err = errno;
    if (::close(fd) != 0 || !ok) {
        fs_trace("qvx_se: cannot write %s: %s", file.c_str(), std::strerror(ok ? errno : err));
        return false;
    }
    return true;
}

bool is_store_error(int err) { return err == EROFS || err == EACCES || err == ENOSPC || err == EDQUOT || err == EPERM; }

} // namespace

IndexResult build_index(const std::string &package, const IndexHooks &hooks)
{
    qvx::fs::OpenResult why = qvx::fs::OpenResult::kFailed;
    std::optional<PackageReader> reader = PackageReader::open(package, &why);
    if (!reader) {
        fs_trace("qvx_se: cannot open the package %s: %s", package.c_str(), qvx::fs::open_result_text(why));
        return IndexResult::package_unreadable;
    }

    std::error_code ec;
    fs::path target = database_path(package);
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        fs_trace("qvx_se: cannot make the index store %s: %s", target.parent_path().c_str(), ec.message().c_str());
        return IndexResult::store_unwritable;
    }
    sweep_leftovers(target.parent_path());
    if (!ensure_marker()) {
        fs_trace("qvx_se: cannot write the marker %s", marker_path().c_str());
        return IndexResult::store_unwritable;
    }
    BuildFolder build(unique_sibling(target, "build"));
    try {
        long topics = 0;
        {
            Xapian::WritableDatabase db(build.path().string(),
                                        Xapian::DB_CREATE_OR_OVERWRITE | Xapian::DB_BACKEND_GLASS);
            PackageIndexer indexer(package, *reader, db);
            std::vector<std::string> unreadable;
            std::optional<std::vector<std::string>> files = reader->list_files(kCategoryTree, unreadable);
            if (!files) {
                fs_trace("qvx_se: the package %s cannot be read; no index kept", package.c_str());
                return IndexResult::package_unreadable;
            }
            for (const std::string &path : unreadable)
                fs_trace("qvx_se: %s: cannot open %s; left out", package.c_str(), path.c_str());
            for (const std::string &path : *files) {
                if (!indexer.visit(path)) {
                    fs_trace("qvx_se: the package %s changed or went away while it was indexed; no index kept",
                             package.c_str());
                    return IndexResult::package_unreadable;
                }
                reader->release_if_held_long();
                if (hooks.on_file)
                    hooks.on_file(path);
            }
            reader->release();
            indexer.finish();
            db.commit();
            db.close();
            topics = indexer.topics();
            if (indexer.skipped() || !unreadable.empty())
                fs_trace("qvx_se: %s: %ld pages and %zu entries could not be read and are left out", package.c_str(),
                         indexer.skipped(), unreadable.size());
        }
        if (hooks.after_walk)
            hooks.after_walk();
        if (!reader->still_same()) {
            fs_trace("qvx_se: the package %s changed or went away while it was indexed; no index kept",
                     package.c_str());
            return IndexResult::package_unreadable;
        }
        /* A database written topic by topic leaves its tables half full:
         * compacted into a second build folder it takes about half the
         * room and reads faster. When that fails the build is kept as it is. */
        BuildFolder compacted(unique_sibling(target, "build"));
        try {
            Xapian::Database(build.path().string()).compact(compacted.path().string());
        } catch (const Xapian::Error &e) {
            fs_trace("qvx_se: cannot compact the index of %s (kept as built): %s", package.c_str(),
                     e.get_description().c_str());
            std::error_code ec2;
            fs::remove_all(compacted.path(), ec2);
        }
        std::error_code ec3;
        BuildFolder &done = fs::exists(compacted.path() / "iamglass", ec3) ? compacted : build;
        if (!write_spelling(done.path(), package))
            return IndexResult::store_unwritable;
        if (!swap_in(done.path(), target, true))
            return IndexResult::store_unwritable;
        done.release();
        fs_trace("qvx_se: indexed %ld topics of %s", topics, package.c_str());
        return IndexResult::ok;
    } catch (const Xapian::DatabaseError &e) {
        /* creating, writing, committing or locking the new database */
        fs_trace("qvx_se: cannot write the index of %s: %s", package.c_str(), e.get_description().c_str());
        return IndexResult::store_unwritable;
    } catch (const Xapian::Error &e) {
        int err = errno;
        fs_trace("qvx_se: indexing %s failed: %s", package.c_str(), e.get_description().c_str());
        return is_store_error(err) ? IndexResult::store_unwritable : IndexResult::failed;
    } catch (const std::bad_alloc &) {
        fs_trace("qvx_se: out of memory while indexing %s", package.c_str());
        return IndexResult::failed;
    } catch (const std::exception &e) {
        fs_trace("qvx_se: indexing %s failed: %s", package.c_str(), e.what());
        return IndexResult::failed;
    }
}

bool remove_index(const std::string &package)
{
    std::error_code ec;
    fs::path target = database_path(package);
    if (!fs::exists(target, ec))
        return !ec;
    fs::path old = unique_sibling(target, "old");
    fs::rename(target, old, ec);
    if (ec) {
        fs_trace("qvx_se: cannot remove the index %s: %s", target.c_str(), ec.message().c_str());
        return false;
    }
    store_generation().fetch_add(1);
    fs::remove_all(old, ec);
    return true;
}

} // namespace qvx::se
