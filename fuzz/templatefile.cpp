// The stage template file: any bytes are read without reading past them, and
// a file that reads is written back to the same templates.
#include <cstdint>
#include <string>

#include "filter/templatefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    filter::TemplateFile file;
    if (file.LoadBytes(bytes) != 0) {
        if (!file.templates.empty()) __builtin_trap();
        return 0;
    }
    filter::TemplateFile again;
    if (again.LoadBytes(file.Bytes()) != 0 || again.templates.size() != file.templates.size()) __builtin_trap();
    for (size_t i = 0; i < file.templates.size(); ++i)
        if (again.templates[i].records != file.templates[i].records) __builtin_trap();
    // The readable source of the same bytes never reads past them either.
    int line = 0;
    filter::TemplateFile source;
    source.ParseSource(bytes, &line);
    return 0;
}
