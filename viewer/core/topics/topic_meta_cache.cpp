/*
 * What the topic-metadata reader keeps between readings. The definitions of
 * topic_meta_cache.h.
 */
#include "topic_meta_cache.h"

#include <string_view>

namespace qvx::shell {

using qvx::platform::FileStamp;

namespace {

/* Mounted packages mount others in turn; a chain deeper than this (or a
 * cycle) adds no more stamps. */
constexpr int kMountDepth = 4;
/* A side file larger than this is stamped but not followed. */
constexpr std::size_t kSideFileMax = 64 * 1024;

/* The package paths a side file names: each line split at runs of "=",
 * used when it gives exactly two pieces. */
std::vector<std::string> mounted_paths(std::string_view text)
{
    // Lines end at '\r' or '\n', so "\r\n" yields an empty line that adds nothing. "id==/x/y.qpk"
    // gives the two pieces "id" and "/x/y.qpk" and adds "/x/y.qpk", while "a=b=c" gives three
    // pieces and is ignored.
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t e = text.find_first_of("\r\n", i);
        if (e == std::string_view::npos)
            e = text.size();
        std::string_view line = text.substr(i, e - i);
        i = e + 1;
        std::vector<std::string_view> pieces;
        std::size_t p = 0;
        while (p < line.size()) {
            std::size_t q = line.find('=', p);
            if (q == std::string_view::npos)
                q = line.size();
            if (q > p)
                pieces.push_back(line.substr(p, q - p));
            p = q + 1;
        }
        if (pieces.size() == 2)
            out.emplace_back(pieces[1]);
    }
    return out;
}

// The side file's stamp is pushed even when it is missing, so a side file that appears later
// changes the state. Each named package pushes its own stamp and then recurses into its side file.
// Equality depends on this order.
void add_side_stamps(const std::string &path, int depth, std::vector<std::optional<FileStamp>> &side)
{
    const std::string side_file = path + ".mounts";
    std::optional<FileStamp> stamp = FileStamp::of(side_file);
    side.push_back(stamp);
    // Beyond the depth limit, or when the file is too large, the stamp is still recorded, so a
    // change to the file still invalidates the records; only its contents go unread. The depth
    // limit also ends any cycle.
    if (!stamp || depth >= kMountDepth || static_cast<std::size_t>(stamp->size) > kSideFileMax)
        return;
    std::string text;
    if (!qvx::platform::read_file(side_file, text))
        return;
    for (const std::string &mounted : mounted_paths(text)) {
        side.push_back(FileStamp::of(mounted));
        add_side_stamps(mounted, depth + 1, side);
    }
}

std::size_t size_of(const std::string &path, const CachedMeta &r)
{
    // This is an estimate: 160 bytes of fixed cost per record plus its text, and 32 more per
    // keyword.
    std::size_t n = 160 + path.size() + r.meta.title.size() + r.meta.brief.size() + r.meta.label.size();
    for (const std::string &k : r.meta.keywords)
        n += 32 + k.size();
    return n;
}

} // namespace

std::optional<PackageState> package_state(const std::string &path)
{
    std::optional<FileStamp> stamp = FileStamp::of(path);
    if (!stamp)
        return std::nullopt;
    PackageState state{*stamp, {}};
    add_side_stamps(path, 0, state.side);
    return state;
}

TopicMetaCache &TopicMetaCache::instance()
{
    // A function-local static gives one cache per program, and C++ guarantees its initialisation
    // happens once even across threads.
    static TopicMetaCache cache;
    return cache;
}

TopicMetaCache::Package *TopicMetaCache::entry(const std::string &package, const PackageState &state, bool make)
{
    // The lookup is a linear search. splice moves the node to the front without copying it, so
    // pointers to it stay valid.
    auto it = packages_.begin();
    while (it != packages_.end() && it->path != package)
        ++it;
    if (it == packages_.end()) {
        if (!make)
            return nullptr;
        packages_.push_front(Package{package, state, {}, std::nullopt, kPackageBytes + package.size()});
        bytes_ += packages_.front().bytes;
        // The new entry is passed as `keep` so the trim never evicts it.
        trim_to_bounds(&packages_.front());
        return &packages_.front();
    }
    packages_.splice(packages_.begin(), packages_, it);
    Package &p = packages_.front();
    if (!(p.state == state)) {
        const std::size_t entry_bytes = kPackageBytes + p.path.size();
        // A stale entry keeps only its own fixed cost. Its records and names are taken out of both
        // totals before being cleared.
        bytes_ -= p.bytes - entry_bytes;
        records_ -= p.records.size();
        p.records.clear();
        p.collections.reset();
        p.bytes = entry_bytes;
        p.state = state;
    }
    return &p;
}

void TopicMetaCache::trim_to_bounds(const Package *keep)
{
    // The loop evicts from the back, the least recently used end. It stops once the bounds hold,
    // when one entry is left, or when it reaches `keep`.
    while ((bytes_ > kMaxBytes || records_ >= kMaxRecords) && packages_.size() > 1) {
        auto last = std::prev(packages_.end());
        if (&*last == keep)
            break;
        bytes_ -= last->bytes;
        records_ -= last->records.size();
        packages_.erase(last);
    }
}

std::optional<CachedMeta> TopicMetaCache::find(const std::string &package, const PackageState &state,
                                               const std::string &meta_path)
{
    std::lock_guard lock(mutex_);
    // With make false, a lookup never creates an entry, but a stale entry is still emptied and
    // moved to the front.
    Package *p = entry(package, state, false);
    if (!p)
        return std::nullopt;
    auto it = p->records.find(meta_path);
    if (it == p->records.end())
        return std::nullopt;
    return it->second;
}

void TopicMetaCache::store(const std::string &package, const PackageState &state, const std::string &meta_path,
                           const CachedMeta &record)
{
    const std::size_t n = size_of(meta_path, record);
    std::lock_guard lock(mutex_);
    Package *p = entry(package, state, true);
    // A record already kept is never replaced; the first one stored for a path in this state
    // stays.
    if (p->records.count(meta_path))
        return;
    // If trimming every other package still leaves no room, the record is not kept. The caller
    // still has it; only the cache goes without.
    if (bytes_ + n > kMaxBytes || records_ >= kMaxRecords) {
        trim_to_bounds(p);
        if (bytes_ + n > kMaxBytes || records_ >= kMaxRecords)
            return;
    }
    p->records.emplace(meta_path, record);
    p->bytes += n;
    bytes_ += n;
    ++records_;
}

std::optional<std::vector<std::string>> TopicMetaCache::collections(const std::string &package,
                                                                    const PackageState &state)
{
    std::lock_guard lock(mutex_);
    Package *p = entry(package, state, false);
    if (!p)
        return std::nullopt;
    return p->collections;
}

void TopicMetaCache::store_collections(const std::string &package, const PackageState &state,
                                       std::vector<std::string> names)
{
    std::size_t n = 0;
    for (const std::string &name : names)
        n += 32 + name.size();
    std::lock_guard lock(mutex_);
    Package *p = entry(package, state, true);
    // Names are set once per state. They are checked against the byte bound only, without
    // trimming, and do not count as records.
    if (p->collections || bytes_ + n > kMaxBytes)
        return;
    p->collections = std::move(names);
    p->bytes += n;
    bytes_ += n;
}

void TopicMetaCache::clear()
{
    std::lock_guard lock(mutex_);
    // Clearing the list frees every package, so both totals are reset to match.
    packages_.clear();
    bytes_ = 0;
    records_ = 0;
}

} // namespace qvx::shell
