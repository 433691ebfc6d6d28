/*
 * The resource manager of a language file. The definitions of
 * resource_manager_xml.h.
 */
#include "resource_manager_xml.h"

using qvx::res::builtin_document;

// from_file returns null when the file cannot be used and records why in load_error_; valid_ then
// stays false, and every Load call below goes straight to the built-in resources.
CKRTResourceManagerXML::CKRTResourceManagerXML(const std::filesystem::path &path)
    : CKRTResourceManager(qvx::res::ResourceModule::kViewer)
{
    template_cache_.reserve(10);
    doc_ = qvx::res::LanguageDocument::from_file(path, &load_error_);
    valid_ = doc_ != nullptr;
}

// Close drops the document and every cached template, so each pointer that LoadDialogTemplate
// handed out dangles after the destructor.
CKRTResourceManagerXML::~CKRTResourceManagerXML() { CKRTResourceManagerXML::Close(); }

bool CKRTResourceManagerXML::LoadString(std::string &text, unsigned id)
{
    if (valid_) {
        if (auto value = doc_->find_string(id)) {
            // An entry found with an empty value still counts as found, so the caller gets an
            // empty string and true.
            text = std::move(*value);
            return true;
        }
    }
    return CKRTResourceManager::LoadString(text, id);
}

bool CKRTResourceManagerXML::LoadMenu(CMenu &menu, unsigned id)
{
    if (valid_) {
        const auto items = doc_->find_menu(id);
        // An empty item list or a failed load_menu_indirect falls through to the built-in menu
        // rather than leaving the menu empty.
        if (items && !items->empty() && menu.load_menu_indirect(qvx::res::build_menu_template(*items)))
            return true;
    }
    return CKRTResourceManager::LoadMenu(menu, id);
}

const DLGTEMPLATE *CKRTResourceManagerXML::LoadDialogTemplate(unsigned id)
{
    if (!valid_)
        return CKRTResourceManager::LoadDialogTemplate(id);
    if (const auto cached = template_cache_.find(id); cached != template_cache_.end())
        return reinterpret_cast<const DLGTEMPLATE *>(cached->second.data());
    // The built-in style is used only where the file's entry has no usable style of its own.
    const std::uint32_t fallback_style = builtin_document(module()).dialog_style(id).value_or(
        qvx::res::kDefaultDialogStyle);
    const auto info = doc_->find_dialog(id, fallback_style);
    if (!info)
        return CKRTResourceManager::LoadDialogTemplate(id); // not cached
    // The find above missed, so emplace always inserts and .first is the new node.
    const auto slot = template_cache_.emplace(id, qvx::res::build_dialog_template(*info)).first;
    return reinterpret_cast<const DLGTEMPLATE *>(slot->second.data());
}

void CKRTResourceManagerXML::Close()
{
    doc_.reset();
    template_cache_.clear();
    valid_ = false;
}
