/*
 * A small page document for the search engine's tests.
 */
#ifndef QVX_TESTS_SEARCHENGINE_PDF_BUILDER_H
#define QVX_TESTS_SEARCHENGINE_PDF_BUILDER_H

#include <cstdio>
#include <string>
#include <vector>

namespace qvx::test {

/* A minimal valid one-page PDF showing `text` (ASCII) in Helvetica, with
 * the document property Title when `title` (ASCII) is not empty. */
inline std::string make_pdf(const std::string &text, const std::string &title = {})
{
    // The content stream selects font F1 at 12 points, moves to (72, 720) and shows the text as a
    // PDF literal string.
    std::string content = "BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET";
    // Position fixes the object number: entry i is object i + 1. So "2 0 R" is the Pages object, 4
    // is the content stream and 5 is the font. A Title dictionary, when present, becomes object 6.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    if (!title.empty())
        objects.push_back("<< /Title (" + title + ") >>");
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Each offset is recorded before its object is appended, which is the byte position the
        // xref table must give.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    std::size_t xref = out.size();
    // The subsection starts at object 0, the free entry with generation 65535, so the count is
    // objects + 1.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        // Every xref entry must be exactly 20 bytes: a ten-digit offset, a space, a five-digit
        // generation, a space, "n", a space and a newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    // The Title dictionary was pushed last, so its number equals objects.size(), for example 6.
    std::string info = title.empty() ? "" : " /Info " + std::to_string(objects.size()) + " 0 R";
    // startxref gives the byte offset where "xref" begins, which was taken before the table was
    // written.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + info + " >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace qvx::test

#endif
