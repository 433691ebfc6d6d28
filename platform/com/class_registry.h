/*
 * The per-user class registry: which library serves which class, the
 * ProgIDs and the URL schemes known to the user's programs.
 *
 * Keys are paths with "\" separators under the user's root, such as
 * "Software\Classes\CLSID\{...}\InprocServer32", compared without regard to
 * case; each key holds named string values, the default value having the
 * empty name. Everything lies in one small text file
 * ($XDG_CONFIG_HOME/Orkan-VX/classes.reg, else ~/.config/Orkan-VX/...).
 * Every call reads the file afresh and every change rewrites it whole
 * (written beside it and renamed into place) under a lock, so several
 * processes can register and look up at the same time.
 */
#ifndef QVX_COM_CLASS_REGISTRY_H
#define QVX_COM_CLASS_REGISTRY_H

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qvx::com {

/* Where the user's classes are registered ("Software\Classes"). */
inline constexpr const char *kClassesRoot = "Software\\Classes";

struct KeyLess {
    bool operator()(const std::string &a, const std::string &b) const;
};

/* The whole registry in memory: key path -> (value name -> value). */
using RegistryValues = std::map<std::string, std::string, KeyLess>;
using RegistryTree = std::map<std::string, RegistryValues, KeyLess>;

class ClassRegistry {
public:
    /* The default file of the current user. */
    static std::string default_path();

    explicit ClassRegistry(std::string path = default_path());
    const std::string &path() const { return path_; }

    /* Sets a value, creating its key and the keys above it. False when the
     * file cannot be written or the key or name holds a line break. */
    bool set_value(const std::string &key, const std::string &name, const std::string &value) const;
    /* Creates a key (and those above it) without values. */
    bool create_key(const std::string &key) const;
    std::optional<std::string> value(const std::string &key, const std::string &name = "") const;
    bool key_exists(const std::string &key) const;
    /* Names of the keys directly below `key`. */
    std::vector<std::string> subkeys(const std::string &key) const;
    /* Removes the key and everything below it; true also when it was not
     * there, false only when the file cannot be written. */
    bool remove_key(const std::string &key) const;
    bool remove_value(const std::string &key, const std::string &name) const;

    /* Reads, lets `change` edit the tree, and writes it back, all under the
     * lock; for changes made of several steps. */
    bool edit(const std::function<void(RegistryTree &)> &change) const;
    RegistryTree read() const;

private:
    std::string path_;
};

/* Tree helpers for edit(): set a value / create a key together with its
 * ancestors; remove a key with its descendants. */
void tree_set(RegistryTree &tree, const std::string &key, const std::string &name, const std::string &value);
void tree_create(RegistryTree &tree, const std::string &key);
void tree_remove(RegistryTree &tree, const std::string &key);

} // namespace qvx::com

#endif
