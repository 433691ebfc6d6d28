/*
 * Small page documents (PDF) written by hand, for the tests of the
 * renderer, the page viewer and the search engine: every one is put
 * together by pdf_file from its objects. No library is needed to make them.
 */
#ifndef QVX_TESTS_SUPPORT_PDF_H
#define QVX_TESTS_SUPPORT_PDF_H

#include <cstdio>
#include <string>
#include <vector>

namespace qvx::test {

/* A PDF file whose object n is objects[n - 1] (object 1 the catalog), with
 * `trailer_extra` added to the trailer dictionary (" /Info 6 0 R"). Without
 * `xref` the cross-reference table is left out, as in a damaged file that
 * readers rebuild. */
inline std::string pdf_file(const std::vector<std::string> &objects, const std::string &trailer_extra = {},
                            bool xref = true)
{
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = out.size();
    if (xref) {
        out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (std::size_t off : offsets) {
            char line[32];
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
            out += line;
        }
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailer_extra + " >>\n";
    if (xref)
        out += "startxref\n" + std::to_string(table) + "\n";
    out += "%%EOF\n";
    return out;
}

/* A content stream object for `content`. */
inline std::string pdf_stream(const std::string &content)
{
    return "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
}

/* A minimal one-page PDF showing `text` (ASCII) in Helvetica, with the
 * document property Title when `title` (ASCII) is not empty. */
inline std::string make_pdf(const std::string &text, const std::string &title = {}, bool xref = true)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                                        "/Resources << /Font << /F1 5 0 R >> >> >>",
                                        pdf_stream("BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET"),
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    if (!title.empty())
        objects.push_back("<< /Title (" + title + ") >>");
    const std::string info = title.empty() ? "" : " /Info " + std::to_string(objects.size()) + " 0 R";
    return pdf_file(objects, info, xref);
}

/* `pages` US-letter pages; page n shows "Page n" in Helvetica. */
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
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " +
                          std::to_string(page_object + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> >>");
        objects.push_back(pdf_stream("BT /F1 36 Tf 72 700 Td (Page " + std::to_string(i + 1) + ") Tj ET"));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return pdf_file(objects);
}

/* Three US-letter pages ("Chapter n") with an outline ("Start" to page 1,
 * "End" to page 3) and, on page 1, a link over the rectangle from (72, 72)
 * to (300, 92) points (from the top left) that leads to page 3. */
inline std::string outline_and_link_pdf()
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 6 0 R /PageMode /UseOutlines >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 10 0 R "
        "/Resources << /Font << /F1 13 0 R >> >> /Annots [9 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 11 0 R "
        "/Resources << /Font << /F1 13 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 12 0 R "
        "/Resources << /Font << /F1 13 0 R >> >> >>",
        "<< /Type /Outlines /First 7 0 R /Last 8 0 R /Count 2 >>",
        "<< /Title (Start) /Parent 6 0 R /Next 8 0 R /Dest [3 0 R /XYZ 0 792 0] >>",
        "<< /Title (End) /Parent 6 0 R /Prev 7 0 R /Dest [5 0 R /XYZ 0 792 0] >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 700 300 720] /Border [0 0 0] /Dest [5 0 R /XYZ 0 792 0] >>",
    };
    for (int page = 1; page <= 3; ++page)
        objects.push_back(pdf_stream("BT /F1 36 Tf 72 700 Td (Chapter " + std::to_string(page) + ") Tj ET"));
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return pdf_file(objects);
}

} // namespace qvx::test

#endif
