/*
 * Topic metadata: reading the ".meta" file beside a topic page out of its
 * package, many topics of one package at once, and the collection names of
 * the packages' labels. The definitions of topic_meta_file.h.
 */
#include "topic_meta_file.h"

#include "natural_order.h"
#include "package_names.h"
#include "topic_meta_cache.h"

#include <qvx_fs_cpp.h>
#include <qvx_fs_open.h>
#include <qvx_fs_walk.h>
#include <text.h>
#include <trace.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

using qvx::shell::CachedMeta;
using qvx::shell::PackageState;
using qvx::shell::TopicMetaCache;

namespace {

/* Longest wait for a package's lock, in milliseconds. */
constexpr int kMetaLockWaitMs = 2000;
/* The walk for collection names goes no deeper and visits no more entries
 * than this (a damaged package may loop). */
constexpr int kWalkDepth = 64;
constexpr std::size_t kWalkEntries = 1'000'000;

std::atomic<std::uint64_t> package_opens{0};

/* The file up to its first zero byte (where its text ends) and at most
 * kMetaBytesMax bytes, read in pieces of up to 16 KiB: a damaged package
 * that claims a huge size or reads zeros costs no more than that. */
constexpr std::size_t kMetaBytesMax = std::size_t(16) << 20;

std::string read_whole(qvx_fs_file file)
{
    return qvx::fs::read_open_file(file, {.max_bytes = kMetaBytesMax, .stop_at_zero = true});
}

/* The fields of `from` whose keys were in its file, over `to`. */
void apply_record(const qvx::se::TopicMeta &from, qvx::se::TopicMeta &to)
{
    if (from.has_title) {
        to.title = from.title;
        to.has_title = true;
    }
    if (from.has_brief) {
        to.brief = from.brief;
        to.has_brief = true;
    }
    if (from.has_level) {
        to.level = from.level;
        to.has_level = true;
    }
    if (from.has_label) {
        to.label = from.label;
        to.has_label = true;
    }
    if (from.has_cat_index) {
        to.cat_index = from.cat_index;
        to.has_cat_index = true;
    }
    if (from.has_keywords) {
        to.keywords = from.keywords;
        to.has_keywords = true;
    }
}

bool give(const CachedMeta &record, topic_meta &meta)
{
    if (!record.found) {
        meta.title.clear();
        meta.has_title = false;
        return false;
    }
    apply_record(record.meta, meta);
    return true;
}

} // namespace

namespace qvx::shell {

struct PackageMetaReader::Impl {
    std::optional<PackageState> state; /* taken before the open, then under it */
    qvx_fs_package package = nullptr;
    bool tried = false; /* an open failed: not tried again */

    /* The record of the metadata file at `meta_path`. Nothing when the
     * package cannot be opened. */
    std::optional<CachedMeta> record(const std::string &path, const std::string &meta_path)
    {
        if (state)
            if (std::optional<CachedMeta> kept = TopicMetaCache::instance().find(path, *state, meta_path))
                return kept;
        if (!open(path))
            return std::nullopt;
        CachedMeta r;
        if (qvx_fs_file file = qvx_fs_file_open(package, meta_path.c_str())) {
            const std::string bytes = read_whole(file);
            qvx_fs_file_close(file);
            r.found = true;
            qvx::se::apply_topic_meta(bytes, r.meta);
        }
        if (state)
            TopicMetaCache::instance().store(path, *state, meta_path, r);
        return r;
    }

    qvx_fs_package open(const std::string &path)
    {
        if (package || tried)
            return package;
        tried = true;
        /* Read-only, never created; a package another program holds is
         * waited for a short while only. */
        qvx::fs::OpenMode mode;
        mode.lock_wait_ms = kMetaLockWaitMs;
        package = qvx::fs::open_package(path.c_str(), mode);
        if (package) {
            package_opens.fetch_add(1, std::memory_order_relaxed);
            /* Taken under the package lock: no writer is in the middle. */
            state = package_state(path);
        }
        return package;
    }
};

/* a bare name is looked for in the package folders (package_names.h) */
PackageMetaReader::PackageMetaReader(std::string package)
    : path_(qvx::topics::package_file(package)), impl_(std::make_unique<Impl>())
{
    impl_->state = package_state(path_);
}

PackageMetaReader::~PackageMetaReader() { close(); }

bool PackageMetaReader::read(topic_meta &meta)
{
    std::optional<CachedMeta> r = impl_->record(path_, topic_meta_path(meta.topic_path));
    if (!r) {
        /* a keyword hit's topic path may end in "#" and an anchor of the page */
        const std::size_t hash = meta.topic_path.rfind('#');
        if (hash != std::string::npos)
            r = impl_->record(path_, topic_meta_path(meta.topic_path.substr(0, hash)));
    }
    if (!r) {
        meta.title.clear();
        meta.has_title = false;
        return false;
    }
    return give(*r, meta);
}

qvx_fs_package PackageMetaReader::package() { return impl_->open(path_); }

void PackageMetaReader::close()
{
    if (impl_->package)
        qvx_fs_close(impl_->package);
    impl_->package = nullptr;
    impl_->tried = false;
}

std::string topic_meta_path(const std::string &topic_path)
{
    std::string p;
    p.reserve(topic_path.size() + 5);
    for (std::size_t i = 0; i < topic_path.size(); ++i) {
        if (topic_path.compare(i, 3, "%20") == 0) {
            p += ' ';
            i += 2;
        } else {
            p += topic_path[i];
        }
    }
    return std::string(qvx::platform::trim(p)) + ".meta";
}

namespace {

struct NaturalLess {
    bool operator()(const std::string &a, const std::string &b) const
    {
        return qvx::se::natural_text_compare(a, b) < 0;
    }
};

/* Every ".meta" file below `dir`, depth first in directory order. A folder
 * met before (a damaged package that leads back up) is not walked again. */
void walk_meta_files(qvx_fs_package package, const std::string &dir, int depth, std::size_t &visited,
                     qvx::fs::VisitedDirectories &entered, std::vector<std::string> &out)
{
    if (depth > kWalkDepth)
        return;
    qvx_fs_file d = qvx_fs_file_open(package, dir.empty() ? "/" : dir.c_str());
    if (!d)
        return;
    if (!entered.enter(d)) {
        qvx::platform::fs_trace("topics: %s is a folder met before (the package is damaged); not walked again",
                                dir.c_str());
        qvx_fs_file_close(d);
        return;
    }
    std::vector<std::string> subdirs;
    char name[256];
    for (int n = qvx_fs_file_first(d, name, sizeof name); n > 0 && visited < kWalkEntries;
         n = qvx_fs_file_next(d, name, sizeof name)) {
        ++visited;
        const std::string child = dir + "/" + name;
        const std::size_t len = std::char_traits<char>::length(name);
        if (len > 5 && std::string_view(name + len - 5) == ".meta") {
            out.push_back(child);
            continue;
        }
        const qvx::fs::FilePtr f(qvx_fs_file_open(package, child.c_str()));
        if (f && qvx::fs::is_directory(f.get()))
            subdirs.push_back(child);
    }
    qvx_fs_file_close(d);
    for (const std::string &sub : subdirs)
        walk_meta_files(package, sub, depth + 1, visited, entered, out);
}

} // namespace

std::vector<std::string> PackageMetaReader::collection_names()
{
    if (impl_->state)
        if (auto known = TopicMetaCache::instance().collections(path_, *impl_->state))
            return *known;
    qvx_fs_package package = impl_->open(path_);
    if (!package)
        return {};
    std::vector<std::string> files;
    std::size_t visited = 0;
    qvx::fs::VisitedDirectories entered;
    walk_meta_files(package, "", 0, visited, entered, files);
    std::set<std::string, NaturalLess> names;
    for (const std::string &file : files) {
        topic_meta meta;
        meta.topic_path = file.substr(0, file.size() - 5);
        if (read(meta) && meta.has_label)
            for (std::string &name : label_collections(meta.label))
                names.insert(std::move(name));
    }
    std::vector<std::string> out(names.begin(), names.end());
    if (impl_->state)
        TopicMetaCache::instance().store_collections(path_, *impl_->state, out);
    return out;
}

std::vector<std::string> collection_names(const std::vector<std::string> &packages)
{
    std::set<std::string, NaturalLess> names;
    for (const std::string &path : packages) {
        PackageMetaReader reader(path);
        for (std::string &name : reader.collection_names())
            names.insert(std::move(name));
    }
    return {names.begin(), names.end()};
}

std::uint64_t topic_meta_package_opens() { return package_opens.load(std::memory_order_relaxed); }

void clear_topic_meta_cache() { TopicMetaCache::instance().clear(); }

} // namespace qvx::shell

using qvx::shell::PackageMetaReader;

std::vector<char> read_package_bytes(qvx_fs_package package, const char *path)
{
    const std::optional<std::string> bytes = qvx::fs::read_whole_file(package, path);
    return bytes ? std::vector<char>(bytes->begin(), bytes->end()) : std::vector<char>();
}

bool read_topic_meta(topic_meta &meta)
{
    PackageMetaReader reader(meta.package);
    return reader.read(meta);
}

std::vector<bool> read_topic_metas(std::vector<topic_meta> &metas)
{
    std::vector<bool> found(metas.size(), false);
    std::map<std::string, std::vector<std::size_t>> by_package;
    for (std::size_t i = 0; i < metas.size(); ++i)
        by_package[metas[i].package].push_back(i);
    for (const auto &[package, indexes] : by_package) {
        PackageMetaReader reader(package);
        for (std::size_t i : indexes)
            found[i] = reader.read(metas[i]);
    }
    return found;
}
