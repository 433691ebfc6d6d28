/*
 * fuzz_qpk_check - libFuzzer target: the input is a package image, read by
 * the format checker of "qpk check" (check.h) through the read-only image
 * reader. The checker must end on any bytes and report a damaged image as
 * problems, never read outside what it was given; sanitizers catch the
 * faults.
 */
#include "check.h"
#include "package_image.h"
#include "temp_dir.h"

#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static qvx::test::TempDir dir("fuzz-qpk-check");
    const std::string path = (dir.path() / "image.qpk").string();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    std::string why;
    if (auto image = qpk::PackageImage::open(path, why))
        qpk::check_package(*image, 50);
    return 0;
}
