// Installed faces for font page tests: two outline faces (one fixed pitch) and
// two bitmap faces of their own sizes, at a resolution the test sets.
#pragma once

#include <strings.h>

#include <string>
#include <vector>

#include "platform/fontcatalog.h"

namespace twtest {

class TestCatalog final : public platform::FontCatalog {
public:
    TestCatalog() {
        auto outline = [](const char* name, bool fixed) {
            platform::FontFamilyInfo f;
            f.name = name;
            f.fixedPitch = fixed;
            f.scalable = f.regular = f.bold = f.italic = f.boldItalic = true;
            return f;
        };
        families.push_back(outline("Arial", false));
        families.push_back(outline("Courier New", true));
        platform::FontFamilyInfo fixed;  // a bitmap face of four sizes
        fixed.name = "Fixed";
        fixed.fixedPitch = fixed.bitmap = fixed.regular = fixed.bold = true;
        fixed.pixelHeights = {10, 13, 16, 20, 16};
        families.push_back(fixed);
        platform::FontFamilyInfo clean;  // a bitmap face with bold faces only
        clean.name = "Clean";
        clean.bitmap = clean.bold = true;
        clean.pixelHeights = {12};
        families.push_back(clean);
    }
    std::vector<platform::FontFamilyInfo> Families() override { return families; }
    bool Family(const std::string& name, platform::FontFamilyInfo* info) override {
        for (const platform::FontFamilyInfo& f : families)
            if (strcasecmp(f.name.c_str(), name.c_str()) == 0) return *info = f, true;
        return false;
    }
    int PixelsPerInch() override { return ppi; }

    std::vector<platform::FontFamilyInfo> families;
    int ppi = 96;
};

}  // namespace twtest
