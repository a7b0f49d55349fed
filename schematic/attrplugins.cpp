#include "schematic/attrplugins.h"

#include <memory>
#include <string>
#include <vector>

#include "core/result.h"
#include "document/attributes.h"
#include "document/partmodels.h"
#include "schematic/attrdlg.h"
#include "schematic/attrdlg_change.h"
#include "schematic/curves.h"
#include "schematic/ledcolordlg.h"
#include "schematic/waveform.h"

namespace {

platform::Window* apg_Window(AttributeDialogHost& host) { return dynamic_cast<platform::Window*>(&host.Panel()); }

// The Save Settings dialog names a slot of one plain row; the presets live in
// the process-wide table, which keeps them for [AttSettings].
bool apg_SavePreset(platform::Window* parent, const std::string& value, SourceBlock block, int kind) {
    PresetRow row;
    for (int s = 0; s < kPresetSlots; ++s) row[static_cast<size_t>(s)] = SourcePresetAt(block, kind, s);
    CAttSaveSettingsDlg dialog(parent, row, value);
    if (dialog.DoModal() != platform::dlgid::Ok) return false;
    for (int s = 1; s < kPresetSlots; ++s) SourcePresetAt(block, kind, s) = row[static_cast<size_t>(s)];
    return true;
}

// The waveform editor in the dialog's lower area, on the working part's VALUE.
class apg_WaveformPage final : public AttributeDialogPage,
                               public SourceWaveformOwner,
                               public SourceDefineSubstitution {
public:
    apg_WaveformPage(AttributeDialogHost& host, SourceBlock block) : host_(host), page_(block, this, this) {}

    // The fields show what the circuit's .defines make of VALUE's words.
    std::string Substitute(const std::string& text) override {
        return PartModels().SubstituteDefines(host_.Document(), host_.WorkingPart(), text);
    }

    int Height() override { return page_.HeightIn(host_.Panel()); }
    void Create(const platform::Rect& area) override {
        PartAttribute* value = FindAttribute(host_.WorkingPart(), kAttrValue);
        if (value && value->HasValue()) page_.SetValue(value->Value());
        page_.CreateIn(host_.Panel(), area);
        // An empty VALUE starts on the Pulse page's defaults.
        if (value && !value->HasValue()) SourceValueChanged(page_.Value());
    }
    void ValueChanged(bool reparse) override {
        if (!reparse) return;  // keystrokes wait until the field is left
        const PartAttribute* value = FindAttribute(host_.WorkingPart(), kAttrValue);
        page_.SetValue(value && value->HasValue() ? value->Value() : "");
    }
    bool OnControl(int id, platform::Notify what) override { return page_.HandleControl(id, what); }
    std::string Prompt(int id) override { return page_.Prompt(id); }

    void SourceValueChanged(const std::string& text) override {
        PartAttribute* value = FindAttribute(host_.WorkingPart(), kAttrValue);
        if (!value) return;
        value->SetValue(text.c_str());
        host_.WorkingValueChanged();
    }
    bool SaveSourceSettings(const std::string& text, SourceBlock block, int kind) override {
        return apg_SavePreset(apg_Window(host_), text, block, kind);
    }

private:
    AttributeDialogHost& host_;
    CSourceWaveformPage page_;
};

// The curve window on the working part; every rerun hands it the part and
// its model as they stand.
class apg_CurvePlot final : public AttributeCurvePlot {
public:
    apg_CurvePlot(AttributeDialogHost& host, int curve) : host_(host), curve_(curve) {}
    int Show() {
        return CharacteristicCurves().ShowCharacteristicCurve(apg_Window(host_), host_.Document(),
                                                              host_.WorkingPart(), curve_, ModelText(),
                                                              host_.StimulusDefineText());
    }
    void Rerun() override { Show(); }
    bool Close() override {
        CharacteristicCurves().CloseCharacteristicCurve();
        return true;
    }

private:
    std::string ModelText() const {
        const PartModelParams* edited = host_.EditedModel();
        if (!edited) return "";
        PartModelParams model = *edited;
        // An opamp's curve shows it without its offset voltage.
        const SchematicObject* part = host_.WorkingPart();
        if (part && part->definition && part->definition->type == kTypeOpamp)
            for (size_t i = 0; i < model.names.size() && i < model.texts.size(); ++i)
                if (model.names[i] == "VOFF") model.texts[i] = "0";
        return PartModels().StatementText(model);
    }

    AttributeDialogHost& host_;
    int curve_;
};

class apg_Extensions final : public AttributeDialogExtensions {
public:
    std::unique_ptr<AttributeDialogPage> CreateWaveformPage(AttributeDialogHost& host, int componentType) override {
        if (componentType != kTypeISpice && componentType != kTypeVSpice) return nullptr;
        return std::make_unique<apg_WaveformPage>(host, componentType == kTypeISpice ? kBlockCurrent : kBlockVoltage);
    }
    std::vector<std::string> CurveNames(int componentType) override {
        return CharacteristicCurveNames(componentType);
    }
    std::unique_ptr<AttributeCurvePlot> OpenPlot(AttributeDialogHost& host, int curve) override {
        auto plot = std::make_unique<apg_CurvePlot>(host, curve);
        // A failed run shows an empty plot; only a missing window means none.
        if (plot->Show() == kResultNotBuilt) return nullptr;
        return plot;
    }
    bool EditLedColor(AttributeDialogHost& host) override {
        CLEDColorDlg dialog(host.Document(), host.WorkingPart(), apg_Window(host));
        return dialog.DoModal() == platform::dlgid::Ok;
    }
};

}  // namespace

AttributeDialogExtensions& SourceCurveAndLedExtensions() {
    static apg_Extensions extensions;
    return extensions;
}
