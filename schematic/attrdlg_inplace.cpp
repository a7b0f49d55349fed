#include "schematic/attrdlg_inplace.h"

#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/partnames.h"
#include "schematic/attrdlg_rules.h"

std::string InPlaceAttributeValue(const PartAttribute* attribute, const std::string& text) {
    if (IsModelAttribute(attribute) && text.size() > kModelNameMax) return text.substr(0, kModelNameMax);
    if (attribute && attribute->nameId == kAttrGate) return GateValue(text);
    return text;
}

bool CommitInPlaceEdit(CCirDoc* circuit, SchematicObject* part, PartAttribute* attribute, const std::string& text) {
    if (!part || !attribute || text == attribute->Value()) return false;
    if (circuit) circuit->BeginObjectChange(part, "Text change");
    attribute->SetValue(InPlaceAttributeValue(attribute, text).c_str());
    if (circuit) RecountFromPart(circuit, part);
    part->LayoutAttributeTexts();
    if (circuit) {
        circuit->OnObjectsChanged();
        circuit->RedrawMainView(8);
    }
    return true;
}
