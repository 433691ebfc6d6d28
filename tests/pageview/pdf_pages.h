/*
 * Page documents of any number of pages for the page viewer's tests: page
 * n shows "Page n" in Helvetica on a US-letter page.
 */
#ifndef QVX_TESTS_PAGEVIEW_PDF_PAGES_H
#define QVX_TESTS_PAGEVIEW_PDF_PAGES_H

#include <cstdio>
#include <string>
#include <vector>

namespace qvx::test {

inline std::string make_pdf_pages(int pages)
{
    /* Objects: 1 catalog, 2 page tree, 3 font, then a page and its
     * contents for each page. */
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        const int page_object = 4 + 2 * i;
        kids += std::to_string(page_object) + " 0 R ";
        const std::string content = "BT /F1 36 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(page_object + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace qvx::test

#endif
