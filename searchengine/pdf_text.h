/*
 * The text of a page document (PDF), for indexing.
 */
#ifndef QVX_SE_PDF_TEXT_H
#define QVX_SE_PDF_TEXT_H

#include <optional>
#include <string>
#include <string_view>

namespace qvx::se {

struct PdfText {
    std::string title; /* the document's Title property, may be empty */
    std::string body;  /* the text of every page, pages separated by line ends */
};

/* Reads the document from memory through the page-document module
 * (libqvx_se_pdf.so, beside the engine); nullopt when the module is missing
 * or the document cannot be loaded (damaged, encrypted, not a PDF). Needs no
 * application object and may run on any thread. */
std::optional<PdfText> pdf_text(std::string_view bytes);

} // namespace qvx::se

#endif
