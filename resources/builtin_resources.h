// The program's own resources, compiled in. Each module (the viewer, the
// page viewer) has one embedded file in the language-file format; the
// built-in resource manager reads it with the same reader as language files.
#ifndef QVX_RESOURCES_BUILTIN_RESOURCES_H
#define QVX_RESOURCES_BUILTIN_RESOURCES_H

#include "language_document.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qvx::res {

enum class ResourceModule {
    kViewer,            // strings, menus, dialogs and tool bars of the viewer
    kPageViewer,        // the page viewer's tooltips and its merged menu 203
    kPageViewerEnglish, // the same in English
};

// The page viewer's module for the program's default locale (QLocale()):
// English while it is English, else the built-in Chinese. The viewer sets
// the default locale with its interface language.
ResourceModule page_viewer_module();

// The parsed embedded file of a module (parsed on first use, kept for the
// life of the process). An empty document if the embedded file is broken.
const LanguageDocument &builtin_document(ResourceModule module);

// The embedded file itself, as text.
std::string builtin_file_text(ResourceModule module);

// The bytes of another embedded resource, e.g. "bitmap/151.png"; nothing
// when there is none.
std::optional<std::vector<std::byte>> builtin_blob(const std::string &name);

} // namespace qvx::res

#endif
