// The resource manager of a language file. It answers strings, menus and
// dialog templates from the file when the file holds an entry for the
// number, and from the built-in resources otherwise; tool bars and bitmaps
// always come from the built-in resources.
//
// Decisions where the file leaves a value open:
//   - a "string" element without "value" counts as missing: the built-in
//     string is used (value="" gives an empty string);
//   - a "dialog" element without a usable "style" takes the style of the
//     built-in dialog with the same number (so a translated pane stays a
//     child window), or kDefaultDialogStyle when there is none;
//   - template texts are converted from the file's UTF-8 to UTF-16.
#ifndef QVX_RESOURCES_RESOURCE_MANAGER_XML_H
#define QVX_RESOURCES_RESOURCE_MANAGER_XML_H

#include "language_document.h"
#include "resource_manager.h"

#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

class CKRTResourceManagerXML : public CKRTResourceManager {
public:
    using MENUITEMTEMPLATEINFO = qvx::res::MenuItemTemplateInfo;
    using DLGITEMTEMPLATEINFO = qvx::res::DlgItemTemplateInfo;

    // Loads the language file. The manager is valid only when path names an
    // existing regular file that parses as XML with the root "resource".
    explicit CKRTResourceManagerXML(const std::filesystem::path &path);
    ~CKRTResourceManagerXML() override;

    bool LoadString(std::string &text, unsigned id) override;
    bool LoadMenu(CMenu &menu, unsigned id) override;
    const DLGTEMPLATE *LoadDialogTemplate(unsigned id) override;
    void Close() override;

    // Why the file could not be used (None for a valid manager).
    qvx::res::LanguageFileError load_error() const { return load_error_; }

private:
    std::unique_ptr<qvx::res::LanguageDocument> doc_;
    // Dialog templates built from the file, by dialog number. Nodes of an
    // unordered_map never move, so handed-out block pointers stay valid
    // until Close.
    std::unordered_map<unsigned, std::vector<std::byte>> template_cache_;
    qvx::res::LanguageFileError load_error_ = qvx::res::LanguageFileError::kNone;
};

#endif
