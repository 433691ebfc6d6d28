/*
 * fuzz_doc_index - libFuzzer target: the index files that qpk import reads
 * out of a documentation tree: a Sphinx inventory "objects.inv", a Devhelp
 * book and a Doxygen tag file.
 *
 * The first byte picks the reader (and, for an inventory, whether the rest
 * is the file as it stands or the text of its body, compressed here behind
 * a valid header so that the lines are reached); the rest is the file,
 * written into a folder of its own that the reader is pointed at.
 * Sanitizers catch the faults; a reader may refuse anything.
 */
#include "import_plan.h"
#include "temp_dir.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string compressed(const std::string &text)
{
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(text.data()),
                 text.size()) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static qvx::test::TempDir dir("fuzz-doc-index");
    if (size < 1)
        return 0;
    const unsigned kind = data[0] % 4;
    const std::string body(reinterpret_cast<const char *>(data) + 1, size - 1);
    /* one folder per kind, so that no reader finds another's file */
    const std::string root = (dir.path() / std::to_string(kind)).string();
    std::filesystem::create_directories(root);
    qpk::ImportPlan plan;
    switch (kind) {
    case 0:
        write_file(root + "/objects.inv", body);
        qpk::read_sphinx(root, plan);
        break;
    case 1:
        write_file(root + "/objects.inv",
                   "# Sphinx inventory version 2\n# Project: P\n# Version: 1\n"
                   "# The remainder of this file is compressed using zlib.\n" +
                       compressed(body));
        qpk::read_sphinx(root, plan);
        break;
    case 2:
        write_file(root + "/book.devhelp2", body);
        qpk::read_devhelp(root, plan);
        break;
    case 3:
        write_file(root + "/index.tag", body);
        qpk::read_doxygen(root, plan);
        break;
    }
    return 0;
}
