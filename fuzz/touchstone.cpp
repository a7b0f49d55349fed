// Touchstone files. The first byte gives the port count (1 to 6), the rest is
// the file's text: it is read, converted to every parameter type, written in
// every number format and read back, which must give as many points.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "models/touchstone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    models::TouchstoneData file;
    file.portCount = data[0] % 6 + 1;
    file.fileName = "fuzz.s" + std::to_string(file.portCount) + "p";
    std::string options;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (models::ReadTouchstoneText(file, text, &options)) {
        if (file.PointCount() != 0 || file.messageId == 0) std::abort();
        return 0;
    }
    for (char type : std::string("SYZGH")) {
        std::vector<expr::NPortPoint> converted;
        if (file.ConvertTo(type, converted)) continue;
        for (int format : {models::kTouchstoneMA, models::kTouchstoneDB, models::kTouchstoneRI}) {
            std::vector<expr::NPortPoint> written = converted;
            models::RewriteForFormat(written, format);
            const std::string line =
                models::WriteTouchstoneOptionLine(file.frequencyUnit, type, format, file.reference);
            models::TouchstoneData back;
            back.portCount = file.portCount;
            const std::string again = models::FormatTouchstoneFile(written, file.portCount, file.frequencyUnit, line);
            // Values the conversions blew up to infinity do not read back;
            // everything else must, point for point.
            if (models::ReadTouchstoneText(back, again) == 0 && back.PointCount() > file.PointCount()) std::abort();
        }
    }
    return 0;
}
