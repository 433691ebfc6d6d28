/*
 * The per-user class registry: which library serves which class, the ProgIDs
 * and URL schemes, kept in one file changed whole under a lock. The
 * definitions of class_registry.h.
 */
#include "class_registry.h"

#include "file_io.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvx::com {

/*
 * File form:
 *   [Software\Classes\CLSID\{...}]
 *   @="VXUrlProtocol Class"
 *   "ThreadingModel"="Apartment"
 * Strings are quoted with \" and \\ escaped; a key without values is a bare
 * header line. Lines that do not parse are skipped.
 */

bool KeyLess::operator()(const std::string &a, const std::string &b) const
{
    // Case-insensitive ordering: "CLSID" and "clsid" name the same map entry.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

namespace {

std::string quote(const std::string &s)
{
    std::string out = "\"";
    for (char c : s) {
        // Only quote and backslash get a backslash: say "hi" becomes "say \"hi\"".
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

/* Reads a quoted string at line[pos]; pos ends after the closing quote. */
bool unquote(const std::string &line, std::size_t &pos, std::string &out)
{
    if (pos >= line.size() || line[pos] != '"')
        return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        // A backslash takes the next character literally; a backslash at the end of the line is
        // kept as is, and the string then lacks its closing quote.
        if (c == '\\' && pos + 1 < line.size()) {
            out += line[++pos];
        } else if (c == '"') {
            ++pos;
            return true;
        } else {
            out += c;
        }
    }
    // No closing quote: false, and parse skips the line.
    return false;
}

RegistryTree parse(const std::string &text)
{
    RegistryTree tree;
    RegistryValues *current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // tree[] creates the key even when no values follow, so bare headers keep keys without
        // values.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current = &tree[line.substr(1, line.size() - 2)];
            continue;
        }
        // Lines before the first header, including the leading comment that format writes, and
        // blank lines are skipped.
        if (!current || line.empty())
            continue;
        std::string name, value;
        std::size_t pos = 0;
        // @ stands for the default value with an empty name; a quoted empty name is rejected, so
        // only @ yields it.
        if (line[0] == '@') {
            pos = 1;
        } else if (!unquote(line, pos, name) || name.empty()) {
            continue;
        }
        // Text after the value's closing quote is ignored; a later line with the same name
        // overwrites the earlier value.
        if (pos >= line.size() || line[pos] != '=')
            continue;
        ++pos;
        if (!unquote(line, pos, value))
            continue;
        (*current)[name] = value;
    }
    return tree;
}

std::string format(const RegistryTree &tree)
{
    std::string out = "; Orkan-VX per-user class registry\n";
    for (const auto &[key, values] : tree) {
        out += "\n[" + key + "]\n";
        for (const auto &[name, value] : values)
            out += (name.empty() ? std::string("@") : quote(name)) + "=" + quote(value) + "\n";
    }
    return out;
}

std::string read_file(const std::string &path)
{
    std::string text;
    // A file that cannot be read gives empty text, which parses to an empty tree.
    qvx::platform::read_file(path, text);
    return text;
}

bool make_dirs(const std::string &dir)
{
    if (dir.empty())
        return false;
    struct stat st;
    // An existing path counts only when it is a directory.
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::size_t slash = dir.find_last_of('/');
    // Parents are created first, recursively; slash > 0 stops at the root, so "/a" does not
    // recurse into "".
    if (slash != std::string::npos && slash > 0 && !make_dirs(dir.substr(0, slash)))
        return false;
    // EEXIST covers a directory created by someone else between stat and mkdir.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string parent_dir(const std::string &path)
{
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

/* An exclusive lock on a side file, held while it lives. */
class FileLock {
public:
    FileLock(const std::string &path, int operation)
    {
        // The lock is on a side file because write_file replaces the data file by rename; a lock
        // on the data file itself would stay on the replaced file.
        fd_ = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (flock(fd_, operation) != 0 && errno == EINTR) { }
    }
    ~FileLock()
    {
        // Closing the descriptor releases the flock.
        if (fd_ >= 0)
            close(fd_);
    }
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool write_file(const std::string &path, const std::string &text)
{
    std::string temp = path + ".new";
    // With O_NOFOLLOW, open fails when the temporary path is a symbolic link.
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (!qvx::platform::write_all(fd, text.data(), text.size())) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    // rename replaces the file in one step, so readers see either the old or the new whole file;
    // on any failure the temporary file is removed.
    if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

bool has_line_break(const std::string &s) { return s.find_first_of("\r\n") != std::string::npos; }

bool is_below(const std::string &key, const std::string &ancestor)
{
    // "A\B\C" is below "a\b", but "A\BC" is not, since the character after the prefix must be a
    // backslash.
    return key.size() > ancestor.size() && key[ancestor.size()] == '\\' &&
        strncasecmp(key.c_str(), ancestor.c_str(), ancestor.size()) == 0;
}

} // namespace

void tree_create(RegistryTree &tree, const std::string &key)
{
    // Every ancestor is created: "A\B\C" makes "A", "A\B", then "A\B\C"; operator[] leaves
    // existing keys and their values untouched.
    for (std::size_t pos = key.find('\\'); pos != std::string::npos; pos = key.find('\\', pos + 1))
        tree[key.substr(0, pos)];
    tree[key];
}

void tree_set(RegistryTree &tree, const std::string &key, const std::string &name, const std::string &value)
{
    tree_create(tree, key);
    tree[key][name] = value;
}

void tree_remove(RegistryTree &tree, const std::string &key)
{
    for (auto it = tree.begin(); it != tree.end();) {
        // Removes the key and everything below it; keys that only share its prefix, such as "A\BC"
        // for "A\B", stay.
        if (strcasecmp(it->first.c_str(), key.c_str()) == 0 || is_below(it->first, key))
            it = tree.erase(it);
        else
            ++it;
    }
}

std::string ClassRegistry::default_path()
{
    std::string base;
    // XDG_CONFIG_HOME is used first, then HOME/.config, then a /tmp directory named after the
    // effective user id.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp/orkan-vx-config-" + std::to_string(geteuid());
    return base + "/Orkan-VX/classes.reg";
}

ClassRegistry::ClassRegistry(std::string path) : path_(std::move(path)) { }

RegistryTree ClassRegistry::read() const
{
    // A shared lock lets readers run together; if the lock file cannot be opened the read goes on
    // without a lock.
    FileLock lock(path_, LOCK_SH);
    return parse(read_file(path_));
}

bool ClassRegistry::edit(const std::function<void(RegistryTree &)> &change) const
{
    // The directory must exist first, since the lock file lives beside the data file.
    if (!make_dirs(parent_dir(path_)))
        return false;
    FileLock lock(path_, LOCK_EX);
    if (!lock.ok())
        return false;
    // Read, change and write happen under one exclusive lock, so concurrent edits do not lose each
    // other's changes.
    RegistryTree tree = parse(read_file(path_));
    change(tree);
    return write_file(path_, format(tree));
}

bool ClassRegistry::set_value(const std::string &key, const std::string &name, const std::string &value) const
{
    // The file holds one entry per line, so a line break would split a key or value into lines
    // that parse differently.
    if (key.empty() || has_line_break(key) || has_line_break(name) || has_line_break(value))
        return false;
    return edit([&](RegistryTree &tree) { tree_set(tree, key, name, value); });
}

bool ClassRegistry::create_key(const std::string &key) const
{
    if (key.empty() || has_line_break(key))
        return false;
    return edit([&](RegistryTree &tree) { tree_create(tree, key); });
}

std::optional<std::string> ClassRegistry::value(const std::string &key, const std::string &name) const
{
    RegistryTree tree = read();
    auto k = tree.find(key);
    if (k == tree.end())
        return std::nullopt;
    auto v = k->second.find(name);
    if (v == k->second.end())
        return std::nullopt;
    return v->second;
}

// count uses KeyLess, so the match ignores case.
bool ClassRegistry::key_exists(const std::string &key) const { return read().count(key) != 0; }

std::vector<std::string> ClassRegistry::subkeys(const std::string &key) const
{
    std::vector<std::string> out;
    for (const auto &[k, values] : read()) {
        (void)values;
        // Only direct children: under "A", "A\B" gives "B" while "A\B\C" is skipped.
        if (is_below(k, key) && k.find('\\', key.size() + 1) == std::string::npos)
            out.push_back(k.substr(key.size() + 1));
    }
    return out;
}

bool ClassRegistry::remove_key(const std::string &key) const
{
    return edit([&](RegistryTree &tree) { tree_remove(tree, key); });
}

bool ClassRegistry::remove_value(const std::string &key, const std::string &name) const
{
    return edit([&](RegistryTree &tree) {
        // A missing key or name changes nothing, but the file is still rewritten.
        auto k = tree.find(key);
        if (k != tree.end())
            k->second.erase(name);
    });
}

} // namespace qvx::com
