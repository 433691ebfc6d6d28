// Resource managers: every string, menu, tool bar, bitmap and dialog
// template of the viewer's own user interface is asked for by resource
// number from the current manager.
//
// CKRTResourceManager answers from the built-in resources of its module.
// CKRTResourceManagerXML (resource_manager_xml.h) answers from a language
// file and falls back to the built-in resources.
//
// One manager is current for the whole program; it is owned by the
// current-manager slot, reached through GetResourceManager, and replaced by
// SetResourceManager / InstallResourceManager. Everything taken from a
// manager (strings and menus are copies; dialog templates are not) must not
// be used after the manager is replaced, except the built-in templates,
// which live as long as the process. User-interface thread only.
#ifndef QVX_RESOURCES_RESOURCE_MANAGER_H
#define QVX_RESOURCES_RESOURCE_MANAGER_H

#include "builtin_resources.h"
#include "dialog_template.h"
#include "menu_template.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using qvx::res::DLGITEMTEMPLATE;
using qvx::res::DLGTEMPLATE;

// A tool bar resource: its command numbers in order, 0 for a separator.
struct CToolBarResource {
    std::vector<std::uint16_t> commands;
};

// A bitmap resource: the image file's bytes (PNG).
struct CBitmapResource {
    std::vector<std::byte> data;
};

class CKRTResourceManager {
public:
    explicit CKRTResourceManager(qvx::res::ResourceModule module = qvx::res::ResourceModule::kViewer);
    virtual ~CKRTResourceManager();
    CKRTResourceManager(const CKRTResourceManager &) = delete;
    CKRTResourceManager &operator=(const CKRTResourceManager &) = delete;

    // The string with this number (UTF-8); false when there is none.
    virtual bool LoadString(std::string &text, unsigned id);
    // Loads the menu with this number into menu; false when there is none.
    virtual bool LoadMenu(CMenu &menu, unsigned id);
    virtual bool LoadToolBar(CToolBarResource &tool_bar, unsigned id);
    virtual bool LoadBitmap(CBitmapResource &bitmap, unsigned id);
    // The dialog template with this number, or null. The block stays valid
    // until the manager is closed (built-in blocks: for the whole process).
    virtual const DLGTEMPLATE *LoadDialogTemplate(unsigned id);
    // Releases what the manager holds.
    virtual void Close();

    bool is_valid() const { return valid_; }
    qvx::res::ResourceModule module() const { return module_; }

protected:
    bool valid_ = true;

private:
    qvx::res::ResourceModule module_;
};

// The current manager; creates and installs a built-in one when there is
// none yet.
CKRTResourceManager *GetResourceManager();

// Makes manager current. Null: false. An invalid manager is deleted and
// false returned; the current manager stays. Otherwise the current manager
// is deleted, the new one becomes current, and true is returned.
bool SetResourceManager(std::unique_ptr<CKRTResourceManager> manager);

// Creates a CKRTResourceManagerXML for path when use_xml is true, else a
// built-in CKRTResourceManager, and passes it to SetResourceManager.
bool InstallResourceManager(const std::filesystem::path &path, bool use_xml);

// Deletes the current manager and forgets it (program exit).
void DeleteResourceManager();

namespace qvx::res {

// Where the language file of a language code lies: beside the program
// directory, in Language/<code>/QVX.xml.
std::filesystem::path language_file_path(const std::filesystem::path &program_dir, const std::string &code);

// The built-in dialog template block of a module (built once, kept for the
// life of the process); null when the module has no such dialog.
const DLGTEMPLATE *builtin_dialog_template(ResourceModule module, unsigned id);

} // namespace qvx::res

#endif
