/*
 * Catalogue::build: finds the packages of the program directory and of the
 * user's folder and gives each its index status from "qpk.list".
 */
#include "catalogue.h"

#include "package_list.h"
#include "qvx_se.h"
#include "qvx_se_intree.h"

#include <file_io.h>
#include <text.h>

#include <fstream>
#include <optional>
#include <system_error>

namespace qvx::shell {

namespace fs = std::filesystem;

IndexEngine IndexEngine::search_engine()
{
    return IndexEngine{[](int r) { return ::init_se(r); }, [](const char *p, int r) { return ::create_indexs(p, r); },
                       [](const char *p) { return ::delete_indexs(p); },
                       [](const char *p) { return qvx::se::intree::index_usable(p); }};
}

fs::path Catalogue::path_of(const std::string &name) const { return dir_.empty() ? fs::path(name) : dir_ / name; }

std::string Catalogue::engine_name(const std::string &name) const
{
    const fs::path given = path_of(name);
    const fs::path bare(name);
    if (dir_.empty() || bare.is_absolute() || bare.has_parent_path())
        return given.string();
    std::error_code ec;
    if (fs::equivalent(bare, given, ec) && !ec)
        return name;
    return given.string();
}

fs::path Catalogue::list_path_of(const std::string &file) const
{
    return list_dir_.empty() ? path_of(file) : list_dir_ / file;
}

std::vector<std::string> find_packages(const fs::path &dir)
{
    std::vector<std::string> out;
    std::error_code ec;
    fs::path where = dir.empty() ? fs::path(".") : dir;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".qpk") != 0)
            continue;
        std::error_code ec2;
        if (it->is_regular_file(ec2))
            out.push_back(std::move(name));
    }
    return out;
}

namespace {

/* The packages that the side files (".mounts") of `packages` mount: each
 * used line "name=path" of a side file names one (the lines as the package
 * library reads them: split at line breaks, then at "=", two pieces). */
std::vector<fs::path> mounted_packages(const std::vector<fs::path> &packages)
{
    std::vector<fs::path> out;
    for (const fs::path &package : packages) {
        std::string text;
        if (!qvx::platform::read_file(package.string() + ".mounts", text))
            continue;
        for (std::string_view line : qvx::platform::split_runs(text, "\r\n")) {
            const std::vector<std::string_view> pieces = qvx::platform::split_runs(line, "=");
            if (pieces.size() == 2)
                out.emplace_back(std::string(pieces[1]));
        }
    }
    return out;
}

bool is_one_of(const fs::path &file, const std::vector<fs::path> &files)
{
    for (const fs::path &f : files) {
        std::error_code ec;
        if (fs::equivalent(file, f, ec) && !ec)
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<Catalogue> Catalogue::build(const fs::path &program_dir, IndexEngine engine, DigestSource digests)
{
    return build(CatalogueDirs{program_dir, {}, {}}, std::move(engine), std::move(digests));
}

std::unique_ptr<Catalogue> Catalogue::build(const CatalogueDirs &dirs, IndexEngine engine, DigestSource digests)
{
    const fs::path &program_dir = dirs.program_dir;
    std::unique_ptr<Catalogue> cat(new Catalogue(program_dir, dirs.list_dir, std::move(engine)));
    cat->digests_ = std::make_unique<DigestCache>(cat->list_path_of(kDigestSideFile), std::move(digests));
    /* the packages found: the program directory's by name, the user's by full path */
    std::vector<std::string> found = find_packages(program_dir);
    if (!dirs.user_packages.empty()) {
        std::error_code ec;
        fs::path user = fs::absolute(dirs.user_packages, ec);
        if (!ec)
            for (const std::string &name : find_packages(user))
                found.push_back((user / name).string());
    }
    /* A package mounted inside another is read through that one: its
     * categories and pages live under its mount, so on its own it would
     * show folders whose topics open nothing. */
    std::vector<fs::path> found_files;
    for (const std::string &name : found)
        found_files.push_back(cat->path_of(name));
    const std::vector<fs::path> mounted = mounted_packages(found_files);
    if (!mounted.empty())
        std::erase_if(found, [&](const std::string &name) { return is_one_of(cat->path_of(name), mounted); });
    std::error_code ec;
    bool have_marker = fs::exists(cat->list_path_of(kIndexMarkerFile), ec);
    bool have_list = fs::exists(cat->list_path_of(kPackageListFile), ec);

    if (have_marker && have_list) {
        bool all_current = true;
        std::ifstream in(cat->list_path_of(kPackageListFile), std::ios::binary);
        if (in) {
            for (ListLine &line : read_package_list(in)) {
                auto entry = std::make_unique<CatalogueEntry>();
                entry->name = std::move(line.name);
                fs::path file = cat->path_of(entry->name);
                std::error_code ec2;
                if (!mounted.empty() && is_one_of(file, mounted)) {
                    /* listed before it was mounted: its own index goes */
                    entry->status = kStatusRemove;
                    entry->mounted = true;
                    all_current = false;
                } else if (fs::exists(file, ec2)) {
                    /* A file that cannot be read for its digest counts as changed. */
                    std::optional<std::string> digest = cat->digests_->digest(file.string());
                    /* A current package whose index database cannot be
                     * opened (deleted, damaged) is indexed again. */
                    if (digest && *digest == line.checksum &&
                        (!cat->engine_.index_usable ||
                         cat->engine_.index_usable(cat->engine_name(entry->name).c_str())))
                        entry->status = kStatusCurrent;
                    else {
                        entry->status = line.checksum == kRemovalMarker ? kStatusRemove : kStatusIndex;
                        all_current = false;
                    }
                } else {
                    entry->status = kStatusRemove;
                    all_current = false;
                }
                cat->entries_.push_back(std::move(entry));
            }
        }
        for (std::string &name : found) {
            bool listed = false;
            for (const auto &e : cat->entries_)
                if (e->name == name) {
                    listed = true;
                    break;
                }
            if (listed)
                continue;
            cat->entries_.push_back(std::make_unique<CatalogueEntry>(CatalogueEntry{std::move(name), kStatusIndex}));
            all_current = false;
        }
        cat->set_index_ready(have_marker && all_current);
        cat->digests_->save(); /* a side file that cannot be written costs only time */
    } else {
        for (std::string &name : found)
            cat->entries_.push_back(std::make_unique<CatalogueEntry>(CatalogueEntry{std::move(name), kStatusIndex}));
        cat->set_index_ready(false);
    }
    if (cat->engine_.init_se)
        cat->engine_.init_se(0);
    return cat;
}

std::vector<std::pair<std::string, std::string>> catalogued_packages(const Catalogue &catalogue)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    for (const auto &entry : catalogue.entries()) {
        /* only where the name alone opens the same file: a bare name is
         * resolved against the current directory */
        const fs::path name(entry->name);
        if (ec || name.is_absolute() || name.has_parent_path())
            continue;
        const fs::path given = catalogue.path_of(entry->name);
        std::error_code same_ec;
        if (!fs::equivalent(here / name, given, same_ec) || same_ec)
            continue;
        /* as the engine was given it, and written plainly */
        out.emplace_back(given.string(), entry->name);
        std::error_code abs_ec;
        const fs::path plain = fs::absolute(given, abs_ec).lexically_normal();
        if (!abs_ec && plain != given)
            out.emplace_back(plain.string(), entry->name);
    }
    return out;
}

} // namespace qvx::shell
