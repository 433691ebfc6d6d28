/*
 * Building the contents tree from the packages' category files: folders and
 * pages, the collection filter and the natural order.
 */
#include "contents_tree.h"

#include "natural_order.h"
#include "package_names.h"
#include "topic_meta_cache.h"
#include "topic_meta_file.h"

#include <qvx_fs.h>
#include <qvx_fs_walk.h>
#include <trace.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace qvx::contents {

using qvx::shell::PackageMetaReader;
using qvx::shell::PackageState;

namespace {

/* Packages whose walk is kept. */
constexpr std::size_t kKeptPackages = 16;
/* Category entries are read into a 256-byte buffer of capacity 255. */
constexpr int kEntryCapacity = 255;

/* What one package gives, before any filter: its categories below
 * "/___cat" with their entries and each entry's metadata. */
struct Entry {
    std::string path;
    std::string title;
    std::string label;
    bool cat_index = false;
};

struct Category {
    std::string name;
    std::vector<Entry> entries;
    std::vector<Category> children;
};

struct Snapshot {
    std::vector<Category> categories;
};

/* `text` cut to at most kMaxText bytes, not inside a UTF-8 sequence. */
std::string cut_text(std::string text)
{
    if (text.size() <= kMaxText)
        return text;
    std::size_t n = kMaxText;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    text.resize(n);
    return text;
}

class Walker {
public:
    explicit Walker(PackageMetaReader &reader) : reader_(reader) { }

    /* Notes the top category as entered. */
    void enter(qvx_fs_category top) { entered_.enter(top); }

    /* The children of `parent`, each with its entries and children. */
    void children(qvx_fs_category parent, int depth, std::vector<Category> &out)
    {
        for (qvx_fs_category c = qvx_fs_category_first_child(parent); c; c = qvx_fs_category_next_child(parent)) {
            if (categories_ >= kMaxCategories) {
                qvx_fs_category_close(c);
                return;
            }
            ++categories_;
            Category cat;
            qvx_fs_category_desc desc{};
            if (qvx_fs_category_info(c, &desc) == 0)
                cat.name.assign(desc.name, strnlen(desc.name, sizeof desc.name));
            cat.name = cut_text(std::move(cat.name));
            if (!entered_.enter(c)) {
                /* a damaged package whose categories lead back up */
                qvx::platform::fs_trace("contents: the category %s was met before; its entries are not shown again",
                                        cat.name.c_str());
                qvx_fs_category_close(c);
                continue;
            }
            char line[256];
            for (int n = qvx_fs_category_first_file(c, line, kEntryCapacity); n > 0;
                 n = qvx_fs_category_next_file(c, line, kEntryCapacity))
                cat.entries.push_back(entry(std::string(line, strnlen(line, static_cast<std::size_t>(n)))));
            if (depth + 1 < kMaxDepth)
                children(c, depth + 1, cat.children);
            qvx_fs_category_close(c);
            out.push_back(std::move(cat));
        }
    }

private:
    Entry entry(std::string path)
    {
        topic_meta meta;
        meta.topic_path = path;
        meta.cat_index = false;
        reader_.read(meta);
        Entry e;
        e.path = std::move(path);
        e.title = cut_text(std::move(meta.title));
        e.label = std::move(meta.label);
        e.cat_index = meta.cat_index;
        return e;
    }

    PackageMetaReader &reader_;
    std::size_t categories_ = 0;
    qvx::fs::VisitedDirectories entered_;
};

struct Kept {
    PackageState state;
    std::shared_ptr<const Snapshot> snapshot;
};

std::mutex kept_mutex;
std::map<std::string, Kept> kept;

/* The snapshot of the package at `path`: the kept one while the package's
 * state is the same, else walked now. */
std::shared_ptr<const Snapshot> snapshot_of(const std::string &path, PackageMetaReader &reader)
{
    /* Taken before the walk: a change during it gives another state at
     * the next build, which walks again. */
    std::optional<PackageState> state = qvx::shell::package_state(path);
    if (!state)
        return std::make_shared<Snapshot>();
    {
        std::lock_guard lock(kept_mutex);
        auto it = kept.find(path);
        if (it != kept.end() && it->second.state == *state)
            return it->second.snapshot;
    }
    auto snap = std::make_shared<Snapshot>();
    if (qvx_fs_package package = reader.package()) {
        if (qvx_fs_category top = qvx_fs_category_top(package)) {
            Walker walker(reader);
            walker.enter(top);
            walker.children(top, 0, snap->categories);
            qvx_fs_category_close(top);
        }
    } else {
        return snap; /* busy or unreadable now: not kept, tried again next time */
    }
    std::lock_guard lock(kept_mutex);
    if (kept.size() >= kKeptPackages && !kept.count(path))
        kept.clear();
    kept[path] = Kept{*state, snap};
    return snap;
}

class TreeMaker {
public:
    TreeMaker(ContentsTree &tree, const std::string &filter) : tree_(tree), filter_(filter) { }

    void add(const ContentsPackage &package, const Snapshot &snap)
    {
        package_ = &package;
        for (const Category &c : snap.categories)
            category(-1, c);
    }

private:
    bool passes(const Entry &e) const { return filter_.empty() || qvx::shell::label_has_collection(e.label, filter_); }

    std::string url(const Entry &e) const { return "qvfs:" + package_->name + ":" + e.path; }

    /* A new node under `parent` (-1: the top); -1 when the tree is full. */
    std::int32_t insert(std::int32_t parent, const std::string &text, std::string url)
    {
        if (tree_.nodes.size() >= kMaxNodes)
            return -1;
        const auto id = static_cast<std::int32_t>(tree_.nodes.size());
        ContentsNode node;
        node.text = text;
        node.url = std::move(url);
        node.parent = parent;
        tree_.nodes.push_back(std::move(node));
        if (parent < 0)
            tree_.top.push_back(id);
        else
            tree_.nodes[static_cast<std::size_t>(parent)].children.push_back(id);
        return id;
    }

    void category(std::int32_t parent, const Category &c)
    {
        if (tree_.nodes.size() >= kMaxNodes)
            return;
        const Entry *first = c.entries.empty() ? nullptr : &c.entries.front();
        std::int32_t node;
        if (first && first->cat_index) {
            node = passes(*first) ? insert(parent, first->title, url(*first)) : parent;
        } else {
            node = insert(parent, c.name, std::string());
            if (node < 0)
                return;
            if (first)
                insert(node, first->title, url(*first));
        }
        if (node < 0 && parent >= 0)
            return;
        for (std::size_t i = 1; i < c.entries.size(); ++i)
            if (passes(c.entries[i]))
                insert(node, c.entries[i].title, url(c.entries[i]));
        for (const Category &child : c.children)
            category(node, child);
    }

    ContentsTree &tree_;
    const std::string &filter_;
    const ContentsPackage *package_ = nullptr;
};

/* Sorts `ids` by the sort keys of their nodes and numbers their rows:
 * natural order of the keys, then folders before pages, then pages by
 * their texts (folders among themselves keep their order). */
void sort_siblings(std::vector<std::int32_t> &ids, const std::vector<std::string> &keys,
                   std::vector<ContentsNode> &nodes)
{
    auto at = [](auto &v, std::int32_t i) -> auto & { return v[static_cast<std::size_t>(i)]; };
    std::stable_sort(ids.begin(), ids.end(), [&](std::int32_t a, std::int32_t b) {
        if (int c = qvx::se::natural_compare(at(keys, a), at(keys, b)); c != 0)
            return c < 0;
        const ContentsNode &na = at(nodes, a), &nb = at(nodes, b);
        const bool pa = !na.url.empty(), pb = !nb.url.empty();
        if (pa != pb)
            return !pa;
        return pa && na.text < nb.text;
    });
    for (std::size_t i = 0; i < ids.size(); ++i)
        at(nodes, ids[i]).row = static_cast<std::int32_t>(i);
}

} // namespace

struct ContentsBuilder::Readers {
    std::vector<std::unique_ptr<PackageMetaReader>> list;
};

ContentsBuilder::ContentsBuilder(std::vector<ContentsPackage> packages)
    : packages_(std::move(packages)), readers_(std::make_unique<Readers>())
{
    for (const ContentsPackage &package : packages_)
        readers_->list.push_back(std::make_unique<PackageMetaReader>(package.path));
}

ContentsBuilder::~ContentsBuilder() = default;

ContentsTree ContentsBuilder::tree(const std::string &filter)
{
    ContentsTree tree;
    for (std::size_t i = 0; i < packages_.size(); ++i) {
        std::shared_ptr<const Snapshot> snap = snapshot_of(packages_[i].path, *readers_->list[i]);
        TreeMaker(tree, filter).add(packages_[i], *snap);
    }
    std::vector<std::string> keys(tree.nodes.size());
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        if (!tree.nodes[i].url.empty())
            keys[i] = qvx::se::natural_key(tree.nodes[i].text);
    sort_siblings(tree.top, keys, tree.nodes);
    for (std::size_t i = 0; i < tree.nodes.size(); ++i)
        if (!tree.nodes[i].children.empty())
            sort_siblings(tree.nodes[i].children, keys, tree.nodes);
    return tree;
}

std::vector<std::string> ContentsBuilder::collections()
{
    std::set<std::string, bool (*)(const std::string &, const std::string &)> names(
        [](const std::string &a, const std::string &b) { return qvx::se::natural_text_compare(a, b) < 0; });
    for (auto &reader : readers_->list) {
        const std::vector<std::string> mine = reader->collection_names();
        names.insert(mine.begin(), mine.end());
        reader->close();
    }
    return {names.begin(), names.end()};
}

ContentsTree build_contents_tree(const std::vector<ContentsPackage> &packages, const std::string &filter)
{
    ContentsBuilder builder(packages);
    ContentsTree tree = builder.tree(filter);
    tree.collections = builder.collections();
    return tree;
}

std::string locate_form(const std::string &url) { return qvx::topics::locate_address(url); }

void clear_contents_cache()
{
    std::lock_guard lock(kept_mutex);
    kept.clear();
}

} // namespace qvx::contents
