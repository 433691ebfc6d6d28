/*
 * Resource managers: the strings, menus, tool bars, bitmaps and dialog
 * templates of the user interface, asked for by number from the current
 * manager. The definitions of resource_manager.h.
 */
#include "resource_manager.h"

#include "resource_manager_xml.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

// The slot of the current manager.
std::unique_ptr<CKRTResourceManager> &current_manager()
{
    static std::unique_ptr<CKRTResourceManager> current;
    return current;
}

} // namespace

namespace qvx::res {

const DLGTEMPLATE *builtin_dialog_template(ResourceModule module, unsigned id)
{
    // Built-in templates behave like a module's resource data: built on the
    // first request, then the same block for the rest of the process.
    static std::mutex lock;
    static std::map<std::pair<ResourceModule, unsigned>, std::vector<std::byte>> blocks;
    const std::lock_guard guard(lock);
    const auto key = std::make_pair(module, id);
    auto it = blocks.find(key);
    if (it == blocks.end()) {
        const LanguageDocument &doc = builtin_document(module);
        const auto info = doc.find_dialog(id, doc.dialog_style(id).value_or(kDefaultDialogStyle));
        if (!info)
            return nullptr;
        it = blocks.emplace(key, build_dialog_template(*info)).first;
    }
    return reinterpret_cast<const DLGTEMPLATE *>(it->second.data());
}

std::filesystem::path language_file_path(const std::filesystem::path &program_dir, const std::string &code)
{
    std::filesystem::path dir = program_dir;
    if (!dir.has_filename()) // a trailing separator
        dir = dir.parent_path();
    return dir.parent_path() / "Language" / code / "QVX.xml";
}

} // namespace qvx::res

CKRTResourceManager::CKRTResourceManager(qvx::res::ResourceModule module) : module_(module) { }

CKRTResourceManager::~CKRTResourceManager() = default;

bool CKRTResourceManager::LoadString(std::string &text, unsigned id)
{
    auto value = qvx::res::builtin_document(module_).find_string(id);
    if (!value)
        return false;
    text = std::move(*value);
    return true;
}

bool CKRTResourceManager::LoadMenu(CMenu &menu, unsigned id)
{
    const auto items = qvx::res::builtin_document(module_).find_menu(id);
    if (!items || items->empty())
        return false;
    return menu.load_menu_indirect(qvx::res::build_menu_template(*items));
}

bool CKRTResourceManager::LoadToolBar(CToolBarResource &tool_bar, unsigned id)
{
    auto commands = qvx::res::builtin_document(module_).find_tool_bar(id);
    if (!commands)
        return false;
    tool_bar.commands = std::move(*commands);
    return true;
}

bool CKRTResourceManager::LoadBitmap(CBitmapResource &bitmap, unsigned id)
{
    auto data = qvx::res::builtin_blob("bitmap/" + std::to_string(id) + ".png");
    if (!data)
        return false;
    bitmap.data = std::move(*data);
    return true;
}

const DLGTEMPLATE *CKRTResourceManager::LoadDialogTemplate(unsigned id)
{
    return qvx::res::builtin_dialog_template(module_, id);
}

void CKRTResourceManager::Close() { }

CKRTResourceManager *GetResourceManager()
{
    auto &current = current_manager();
    if (!current)
        current = std::make_unique<CKRTResourceManager>();
    return current.get();
}

bool SetResourceManager(std::unique_ptr<CKRTResourceManager> manager)
{
    if (!manager || !manager->is_valid())
        return false; // an invalid manager dies here; the current one stays
    current_manager() = std::move(manager);
    return true;
}

bool InstallResourceManager(const std::filesystem::path &path, bool use_xml)
{
    if (use_xml)
        return SetResourceManager(std::make_unique<CKRTResourceManagerXML>(path));
    return SetResourceManager(std::make_unique<CKRTResourceManager>());
}

void DeleteResourceManager() { current_manager().reset(); }
