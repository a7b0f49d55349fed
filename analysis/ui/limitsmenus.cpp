/*
 * Produces what the limits dialog offers in its menus and turns a pick back into cell text. For
 * expressions the path has four steps: a source is collected from the compiled circuit, the define
 * table and the curve files; a build pass makes menu items from it and records one choice per
 * command id; an id is looked up; and the choice is applied to the text and its selection. Ids are
 * valid only until the next build, which starts the table afresh. Column menus work more simply,
 * with fixed words plus texts already in the rows, and a choice is written to each row. Two small
 * dialogs serve long lists and long texts.
 */
#include "analysis/ui/limitsmenus.h"

#include <algorithm>
#include <cstring>

#include "analysis/ui/limitsdlg.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/devicekind.h"
#include "core/analysiskind.h"
#include "core/chars.h"
#include "core/memory.h"
#include "core/port.h"
#include "core/preferences.h"
#include "document/cfanalysis.h"
#include "document/nodelabels.h"
#include "expr/symbols.h"
#include "shell/ui/colortable.h"

namespace {

// Row fields and symbol names may be null pointers, from which a std::string must not be built;
// null is read as an empty text here.
const char* lm_Text(const char* text) { return text ? text : ""; }

// Strips blanks and tabs only, so line breaks at the ends stay. A text of nothing but blanks gives
// an empty string, which WrapInFunction relies on to put in its "?".
std::string lm_Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Answers while no real curve source is installed: with an empty list AddCurveMenu leaves the
// Curve popup out altogether.
class lm_NoCurves final : public WaveformCurvesPort {
public:
    std::vector<WaveformCurveFile> CurveFiles() override { return {}; }
};
PortSlot<WaveformCurvesPort, lm_NoCurves> lm_curves{"WaveformCurvesPort", PortFill::kAtStartup};

// Compares without regard to case, so "v(out)" counts as listed once "V(OUT)" is there. The
// callers add only unlisted texts, which means the first spelling met is the one the menu shows.
bool lm_Listed(const std::vector<std::string>& list, const std::string& text) {
    for (const std::string& e : list)
        if (CompareNoCase(e.c_str(), text.c_str()) == 0) return true;
    return false;
}

}  // namespace

WaveformCurvesPort& WaveformCurves() { return lm_curves.Get(); }
WaveformCurvesPort* InstallWaveformCurves(WaveformCurvesPort* port) { return lm_curves.Install(port); }

// X and Y curves draw their ids from one run, file by file, and nextId is left one past the last
// id used, so the caller can go on numbering from there. texts maps each id to the curve name to
// insert.
void AddCurveMenu(platform::Menu& parent, const std::vector<WaveformCurveFile>& files, int* nextId,
                  std::unordered_map<int, std::string>& texts) {
    // Looks through the files before making any popup, because a popup once added would stay in
    // the parent even if empty. A file without X curves is passed over, its Y curves included.
    bool any = false;
    for (const WaveformCurveFile& file : files) any = any || !file.curveX.empty();
    if (!any) return;
    platform::Menu& curve = parent.AddPopup("&Curve");
    platform::Menu& x = curve.AddPopup("CurveX");
    platform::Menu& y = curve.AddPopup("CurveY");
    for (const WaveformCurveFile& file : files) {
        if (file.curveX.empty()) continue;
        platform::Menu& xs = x.AddPopup(file.name);
        platform::Menu& ys = y.AddPopup(file.name);
        for (const std::string& c : file.curveX) {
            xs.AddItem(*nextId, c);
            // The item above takes the id and this line files the text under the same id before
            // counting on; counting in between would pair the item with its neighbour's text.
            texts[(*nextId)++] = c;
        }
        for (const std::string& c : file.curveY) {
            ys.AddItem(*nextId, c);
            texts[(*nextId)++] = c;
        }
    }
}

void BuildColorMenu(platform::Menu& menu) {
    menu.Clear();
    for (int n = 0; n < kPaletteColorCount; ++n) {
        menu.AddSwatch(kColorMenuFirst + n, GetPaletteColor(n, true));
        // Positions 8, 16, 24 and so on open a new column, giving eight swatches to a column. The
        // colour number serves as the menu position, which holds because the menu was cleared
        // first.
        if (n > 0 && n % 8 == 0) menu.SetColumnBreak(n);
    }
}

// Fixed words come first, then the distinct texts the rows already hold in that column. Column 2
// falls to the default and gets no entries, since Y expressions are served by the expression menu.
std::vector<std::string> ColumnMenuEntries(const AnalysisKindSettings& settings, int kind, int column) {
    std::vector<std::string> entries;
    switch (column) {
    // Returns at once: plot groups are a closed set, so nothing is gathered from the rows.
    case 0: entries = {"None", "1", "2", "3", "4", "5", "6", "7", "8", "9"}; return entries;
    case 1:
        if (IsDcSweep(kind)) entries.push_back("DCINPUT1");
        break;
    case 3:
        entries = {"Auto", "AutoAlways"};
        entries.push_back(IsFrequencySweep(kind) ? "FMAX,FMIN" : IsDcSweep(kind) ? "DCMAX,DCMIN" : "TMAX,TMIN");
        break;
    case 4: entries = {"Auto", "AutoAlways"}; break;
    default: return entries;
    }
    for (const auto& row : settings.curves) {
        std::string text;
        if (column == 1)
            text = lm_Text(row->xExpression);
        else if (column == 3)
            text = RangeCellText(row->xRange, row->gridX, row->boldX);
        else
            text = RangeCellText(row->yRange, row->gridY, row->boldY);
        // Empty cells add nothing, and neither does a row repeating a listed text: in a DC sweep a
        // row holding "dcinput1" leaves the single entry "DCINPUT1".
        if (!text.empty() && !lm_Listed(entries, text)) entries.push_back(text);
    }
    return entries;
}

// Writes the choice to every row of the kind, not just one. A failed row does not stop the others,
// because &= evaluates its right side even when ok is already false; a false result therefore
// means that some rows may have changed and some not.
bool ApplyColumnChoice(AnalysisKindSettings& settings, int column, const std::string& choice) {
    bool ok = true;
    for (auto& row : settings.curves) {
        switch (column) {
        // Stores the character, not its number: "3" becomes '3' (51 in ASCII), while "None" and an
        // empty choice become 0. Only the first character of the choice counts.
        case 0: row->plotGroup = choice == "None" || choice.empty() ? 0 : choice[0]; break;
        case 1: ok &= SetString(&row->xExpression, choice.c_str()) != nullptr; break;
        case 2: ok &= SetString(&row->yExpression, choice.c_str()) != nullptr; break;
        // The one text fills three fields: "10,0,2,10" gives the range "10,0", the grid spacing
        // "2" and the bold grid spacing "10".
        case 3: ok &= StoreRangeCellText(choice, &row->xRange, &row->gridX, &row->boldX); break;
        case 4: ok &= StoreRangeCellText(choice, &row->yRange, &row->gridY, &row->boldY); break;
        default: break;
        }
    }
    return ok;
}

// Makes the old text the first argument of the function. SUM takes the row's X expression as its
// second, CS and COH take f and CC takes t; these return early and ignore argumentCount. Any other
// function gets a "?" for each further argument the user has to fill in.
std::string WrapInFunction(const std::string& name, const std::string& text, const std::string& x, int argumentCount) {
    // Cuts before trimming, so blanks that the cut leaves at the end go too.
    std::string s = lm_Trim(text.substr(0, 500));
    if (s.empty()) s = "?";
    if (name == "SUM") return name + "(" + s + "," + x + ")";
    if (name == "CS" || name == "COH") return name + "(" + s + ",f)";
    if (name == "CC") return name + "(" + s + ",t)";
    std::string more;
    // Starts at 1 because the text itself is the first argument: with a count of 3, "V(1)" becomes
    // "NAME(V(1),?,?)". A count of 0 or 1 adds nothing.
    for (int i = 1; i < argumentCount; ++i) more += ",?";
    return name + "(" + s + more + ")";
}

// Turns the multi-line text of the Expand dialog into the single line a cell holds. "a\r\nb"
// becomes "a b", and a lone carriage return or line feed also gives one blank, so words on two
// lines never run together.
std::string JoinExpandedLines(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Drops the carriage return and leaves the blank to the line feed that follows. The size
        // test comes first to keep the look ahead within the text; a carriage return at the very
        // end is not skipped and becomes a blank.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // one blank for the pair
        out += c == '\r' || c == '\n' ? ' ' : c;
    }
    return out;
}

namespace {

// Lives at file scope because the dialog base is handed its address, and it has to stay valid
// beyond a single dialog object.
platform::Point lm_expandPosition{-1, -1};

// The control kind must match what CExpandDlg::OnInitDialog does: both follow the same flag, so
// the rich edit is created exactly when it will be attached. Buttons 1 and 2 are OK and Cancel;
// the text and the Cancel button both end 7 units from the right edge (7 + 286 = 243 + 50 = 293 of
// 300).
platform::DialogDesc lm_ExpandDescription(bool richEdit) {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = "Expand";
    desc.cx = 300;
    desc.cy = 120;
    desc.controls.push_back(ControlDesc{richEdit ? ControlKind::RichEdit : ControlKind::Edit, kIdExpandText, "", 7, 7,
                                        286, 84, platform::style::MultiLine});
    desc.controls.push_back(ControlDesc{ControlKind::DefaultButton, 1, "&OK", 190, 98, 50, 14, 0});
    desc.controls.push_back(ControlDesc{ControlKind::Button, 2, "&Cancel", 243, 98, 50, 14, 0});
    return desc;
}

}  // namespace

// Keeps at most the first 500 characters, the same limit WrapInFunction applies. The description
// is set here, ahead of OnInitDialog, because it depends on whether the cell is a Y expression.
CExpandDlg::CExpandDlg(const std::string& text, int promptId, bool yExpression)
    : CDialog2(kExpandTemplate, &lm_expandPosition, nullptr),
      text_(text.substr(0, 500)),
      promptId_(promptId),
      yExpression_(yExpression) {
    SetDescription(lm_ExpandDescription(yExpression));
}

// The base call comes first, then the text goes in, and only then is the rich edit set up, so the
// expression is already in the control when InitExprRichEdit runs.
bool CExpandDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    SetText(kIdExpandText, text_);
    // A failed attach only skips the expression setup; the dialog still opens with its text.
    if (yExpression_ && expression_.Attach(*this, kIdExpandText)) InitExprRichEdit(expression_);
    // The column's prompt shows below the text, as in the limits dialog.
    if (Prefs().statusBarVisible) Prompt().Attach(1, 1);
    return true;
}

// The text control shows the prompt of the column being edited. With a prompt id of 0 it keeps its
// own, and the other controls pass through unchanged.
void CExpandDlg::OnPrompt(int id) { CDialog2::OnPrompt(id == kIdExpandText && promptId_ ? promptId_ : id); }

void CExpandDlg::OnOK() {
    // Read before the base handles OK, while the control still exists. The line breaks are joined
    // here, so the stored text is ready for a one-line cell.
    text_ = JoinExpandedLines(GetText(kIdExpandText));
    CDialog2::OnOK();
}

// ---- the expression menu ----------------------------------------------------------------------

const DeviceQuantityGroup kDeviceQuantityGroups[11] = {
    {15, "Device Voltages"}, {16, "Device Currents"}, {23, "Resistances"},  {25, "Device Energy"},
    {24, "Device Power"},    {19, "Charges"},         {20, "Capacitances"}, {21, "Fluxes"},
    {22, "Inductances"},     {17, "B Fields"},        {18, "H Fields"},
};

namespace {

// The device classes in the order the menus list their records; a kind's
// records come under its first class here (compiler/devicekind.h).
constexpr uint32_t kLmClassOrder[] = {
    kDevResistor,    kDevCapacitor,        kDevInductor,        kDevDiode,      kDevBipolar,     kDevMosfet,
    kDevJfet,        kDevGaasfet,          kDevOpamp,           kDevSineSource, kDevPulseSource, kDevUserSource,
    kDevSpiceSource, kDevTransmissionLine, kDevDependentSource, kDevSwitchSW,
};

// The registered kinds with device classes, in menu order.
std::vector<const DeviceKind*> lm_MenuKinds() {
    // Walks the classes in menu order and, within a class, the kinds in the order they are
    // registered. A kind carrying none of the listed classes does not appear.
    std::vector<const DeviceKind*> kinds;
    for (uint32_t c : kLmClassOrder)
        for (const DeviceKind* kind : RegisteredDeviceKinds()) {
            const uint32_t classes = kind->Facts().quantityClasses;
            if (!(classes & c)) continue;
            // A kind can carry several classes and must be listed once. One that has both
            // kDevDiode and kDevSwitchSW is taken at the diode; when the loop reaches the switch
            // class, the scan finds the diode class before it and passes over the kind.
            bool earlier = false;
            for (uint32_t before : kLmClassOrder) {
                if (before == c) break;
                earlier = earlier || (classes & before) != 0;
            }
            if (!earlier) kinds.push_back(kind);
        }
    return kinds;
}

// A row serves the analysis whose bit its mask carries (the 16-bit mask
// widened with its sign); with no analysis open no quantity applies.
bool lm_AppliesToKind(const ExprSymbol& row, int kind) {
    // Has to come before the shift: kind & 31 would turn -1 into 31 and test a real bit.
    if (kind < 0) return false;
    // A mask of 0x0006 serves kinds 1 and 2. With the top bit set, 0x8000 widens to 0xFFFF8000 and
    // so serves kinds 15 to 31 as well.
    const auto mask = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(row.analysisMask)));
    return (mask >> (kind & 31)) & 1;
}

// The operator rows offered: plain operators of the current analysis. An
// operator is valid in every text, so outside the kinds the table describes
// (no analysis, the dynamic modes) a row counts when it serves a plot kind;
// rows kept only for the parser (no plot kind) never show.
bool lm_OffersOperator(const ExprSymbol& row, int kind) {
    // Tests the flags for equality rather than for a bit, so a row that carries any other flag
    // beside kKindOperator is not offered.
    if (row.kindFlags != kKindOperator || !row.name || !*row.name) return false;
    if (HasPlotWindow(kind)) return lm_AppliesToKind(row, kind);
    return (row.analysisMask & ((1u << kPlotKindCount) - 1)) != 0;
}

// The item text of a device quantity: the part name is cut so that the
// whole text stays within 97 characters.
std::string lm_QuantityEntry(const char* quantity, const std::string& part) {
    // 95 characters for both names plus the two parentheses make 97: a two-letter quantity leaves
    // 93 for the part. The min keeps the unsigned subtraction from wrapping round to a huge room
    // when the quantity name is longer than 95.
    const size_t room = 95 - std::min<size_t>(95, std::strlen(quantity));
    return std::string(quantity) + "(" + part.substr(0, room) + ")";
}

// At most 93 characters: the letter, two parentheses and 90 of the name. Build passes 'V' for
// analog nodes and 'D' for digital ones.
std::string lm_NodeEntry(char letter, const std::string& name) {
    return std::string(1, letter) + "(" + name.substr(0, 90) + ")";
}

// Menu labels show "&" as it is.
std::string lm_Label(const std::string& text) {
    // A single "&" in a menu label would underline the next character instead of showing, so "A&B"
    // becomes "A&&B". Only the label is treated this way; the recorded choice keeps the plain
    // text, since that is what goes into the expression.
    std::string out;
    for (char c : text) {
        if (c == '&') out += '&';
        out += c;
    }
    return out;
}

// The position is the menuCategory value Build compares with, so a change of order here moves
// functions under the wrong title. The "&" marks are meant as access keys, which is why these
// titles do not go through lm_Label.
const char* const kLmFunctionCategories[10] = {
    "&Complex",       "&FFT",     "Ca&lculus",      "&Bessel",     "&Series",
    "&Miscellaneous", "B&oolean", "&Trigonometric", "&Hyperbolic", "&Logarithmic / Exponential"};

}  // namespace

// Takes a snapshot of names as plain strings, so building the menu needs no access to the circuit.
// Without a compiled circuit the source holds just the kind and the curve files, and the define
// table is not consulted either.
ExpressionMenuSource CollectExpressionMenuSource(CCTDoc* document, int kind) {
    ExpressionMenuSource source;
    source.kind = kind;
    source.curveFiles = WaveformCurves().CurveFiles();
    CompiledCircuit* compiled = FindCompiledCircuit(document);
    if (!compiled) return source;
    const int total = std::max(compiled->totalNodeCount, compiled->analogNodeCount);
    // Numbers start at 1, and those up to analogNodeCount are analog, the higher ones digital.
    // With 5 analog nodes out of 8 in total, nodes 6 to 8 go to the digital list.
    for (int node = 1; node <= total; ++node) {
        std::string name = GetNodeName(document, node, 1, 0, 0);
        // A node without a name is listed by its number, so node 7 later reads V(7).
        if (name.empty()) name = std::to_string(node);
        (node <= compiled->analogNodeCount ? source.analogNodes : source.digitalNodes).push_back(name);
    }
    const std::vector<const DeviceKind*> menuKinds = lm_MenuKinds();
    for (const DeviceQuantityGroup& group : kDeviceQuantityGroups) {
        // Creates the group's list even if nothing is found for it; Build drops empty lists when
        // it adds the group.
        std::vector<std::string>& entries = source.deviceGroups[group.group];
        for (int row = 0; row < kExprSymbolCount; ++row) {
            const ExprSymbol& symbol = ExprSymbolTable[row];
            // A row counts only if it belongs to this group, is a device quantity, names at least
            // one device class and serves the current analysis.
            if (symbol.code != group.group || !(symbol.kindFlags & kKindDeviceQuantity) || !symbol.deviceMask ||
                !lm_AppliesToKind(symbol, kind))
                continue;
            for (const DeviceKind* device : menuKinds) {
                // One shared class bit is enough. The records of the matching kind are then walked
                // through the pool's linked list, so the entries follow the order of quantity,
                // kind and record.
                if (!(device->Facts().quantityClasses & symbol.deviceMask)) continue;
                for (PoolItem* item = compiled->devices[device->Facts().list].pool.first; item; item = item->next) {
                    const auto* record = static_cast<DeviceRecord*>(item);
                    const PartLink* link = compiled->FindLink(record->part);
                    // A record whose part has no link or no qualified name cannot be written in an
                    // expression and is left out.
                    if (!link || link->qualifiedName.empty()) continue;
                    const std::string entry = lm_QuantityEntry(symbol.name, link->qualifiedName);
                    if (!lm_Listed(entries, entry)) entries.push_back(entry);
                }
            }
        }
    }
    if (DefineTable* defines = GetDefineTable(document)) {
        // Scopes run up to and including highestScope. The size test below guards the scopes
        // vector, which may be shorter; such a scope gets its title from its number, or "Global"
        // for scope 0.
        for (int scope = 0; scope <= defines->highestScope; ++scope) {
            ExpressionMenuSource::SymbolGroup group;
            if (static_cast<size_t>(scope) < defines->scopes.size()) group.title = defines->scopes[scope].name;
            if (group.title.empty()) group.title = scope == 0 ? "Global" : "Scope " + std::to_string(scope);
            for (int i = 0; i < defines->EntryCount(scope); ++i) {
                const DefineEntry* entry = defines->Entry(scope, i);
                if (!entry || !entry->name || entry->kind == 23) continue;
                std::string item = entry->name;
                // A function-like define is shown with its argument names, such as "F(a,b)". A
                // missing name leaves its place empty but keeps the comma, so the argument count
                // stays visible.
                if (entry->IsFunctionLike()) {
                    item += "(";
                    for (int a = 0; a < entry->argCount; ++a)
                        item += std::string(a ? "," : "") +
                                (entry->argNames && entry->argNames[a] ? entry->argNames[a] : "");
                    item += ")";
                }
                group.items.push_back(item);
            }
            if (!group.items.empty()) source.symbolics.push_back(std::move(group));
        }
    }
    return source;
}

// Numbers the items one after another without a gap, which Build needs to find the entry for an
// id.
void AppendQuantityItems(platform::Menu& menu, const std::vector<std::string>& entries, int* nextId) {
    for (size_t i = 0; i < entries.size(); ++i) {
        menu.AddItem((*nextId)++, lm_Label(entries[i]));
        // Breaks at the item just added, so entries 11, 21 and so on open a new column. The
        // position comes from ItemCount because the menu may hold items already.
        if (i > 0 && i % 10 == 0) menu.SetColumnBreak(menu.ItemCount() - 1);
    }
}

// Three sets of ids are in use. The counter next runs from kIdVariableFirst through variables,
// constants, symbolics, operators and curves; functions have their own run below it; Expand and
// the list items have fixed ids. Each item added must also be recorded in choices_, as that is all
// that Choice can later find.
void ExpressionMenu::Build(const ExpressionMenuSource& source, bool withExpand) {
    menu_.Clear();
    choices_.clear();
    const int kind = source.kind;
    int next = kIdVariableFirst;
    auto addInsert = [&](platform::Menu& menu, const std::string& text) {
        menu.AddItem(next, lm_Label(text));
        choices_[next++] = ExpressionMenuChoice{ExpressionMenuChoice::kInsert, text, 0, {}};
    };
    // A group of more than 20 entries is one item that opens the list dialog.
    auto addGroup = [&](platform::Menu& parent, const std::string& title, const std::vector<std::string>& entries,
                        int listId) {
        if (entries.empty()) return;
        // Exactly 20 entries still make a popup; 21 make the list item. The entries travel inside
        // the choice, so the list dialog can be filled without collecting them again.
        if (entries.size() > 20) {
            parent.AddItem(listId, title + "...");
            choices_[listId] = ExpressionMenuChoice{ExpressionMenuChoice::kList, title, 0, entries,
                                                    listId == kIdListNodeVoltages || listId == kIdListDigitalStates};
            return;
        }
        platform::Menu& menu = parent.AddPopup(title);
        // Tells device groups from node lists by id alone. This needs the eleven device list ids,
        // from kIdListDeviceGroupFirst on, to lie below kIdListNodeVoltages.
        if (listId >= kIdListDeviceGroupFirst && listId < kIdListNodeVoltages) {
            const int first = next;
            AppendQuantityItems(menu, entries, &next);
            // AppendQuantityItems has moved next past its items, so the ids from first up to next
            // match the entries in order: id first + 3 inserts entries[3].
            for (int id = first; id < next; ++id)
                choices_[id] = ExpressionMenuChoice{
                    ExpressionMenuChoice::kInsert, entries[static_cast<size_t>(id - first)], 0, {}};
            return;
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            addInsert(menu, entries[i]);
            // The 10th, 20th ... node starts a new column.
            if ((i + 1) % 10 == 0) menu.SetColumnBreak(static_cast<int>(i));
        }
    };

    if (withExpand) {
        menu_.AddItem(kIdLimitsExpandCommand, "&Expand...");
        choices_[kIdLimitsExpandCommand] = ExpressionMenuChoice{ExpressionMenuChoice::kExpand, "", 0, {}};
    }
    platform::Menu& variables = menu_.AddPopup("Variables");
    platform::Menu& analysis = variables.AddPopup("&Analysis Variables");
    std::vector<const char*> names;
    if (IsTimeDomainAnalysis(kind) || IsFrequencySweep(kind)) names.insert(names.end(), {"T", "TIME"});
    if (IsTimeDomainAnalysis(kind)) names.insert(names.end(), {"TMIN", "TMAX"});
    if (IsTimeDomainAnalysis(kind) || IsFrequencySweep(kind)) names.push_back("F");
    if (IsFrequencySweep(kind)) names.insert(names.end(), {"FMIN", "FMAX"});
    if (IsDcSweep(kind)) names.insert(names.end(), {"DCINPUT1", "DCMIN", "DCMAX"});
    // These are offered whatever the analysis, including when none is open; the names before them
    // depend on the kind.
    names.insert(names.end(), {"DT", "VT", "TEMP", "S", "RND"});
    for (const char* n : names) addInsert(analysis, n);
    platform::Menu& global = variables.AddPopup("&Global Settings");
    for (int row = 0; row < kExprSymbolCount; ++row) {
        if (ExprSymbolTable[row].menuCategory != kMenuGlobalSettings) continue;
        addInsert(global, ExprSymbolTable[row].name);
        // The 17th, 33rd, ... entry starts a new column.
        const int count = global.ItemCount();
        if (count > 1 && (count - 1) % 16 == 0) global.SetColumnBreak(count - 1);
    }
    std::vector<std::string> nodes;
    for (const std::string& n : source.analogNodes) nodes.push_back(lm_NodeEntry('V', n));
    addGroup(variables, "Node Voltages", nodes, kIdListNodeVoltages);
    // The vector is used again for the digital nodes; without the clear the Digital States group
    // would repeat the node voltages.
    nodes.clear();
    for (const std::string& n : source.digitalNodes) nodes.push_back(lm_NodeEntry('D', n));
    addGroup(variables, "Digital States", nodes, kIdListDigitalStates);
    const bool transient = IsTimeDomainAnalysis(kind);
    for (int g = 0; g < 11; ++g) {
        const DeviceQuantityGroup& group = kDeviceQuantityGroups[g];
        // Device voltages and currents (the first two groups) are wanted for every kind, power for
        // all but frequency sweeps, and the rest for time-domain analyses only. A DC sweep thus
        // gets three groups at most. The collected entries were already filtered by each symbol's
        // own mask, so both tests must pass.
        const bool wanted = g < 2 || (group.group == 24 ? !IsFrequencySweep(kind) : transient);
        const auto it = source.deviceGroups.find(group.group);
        if (wanted && it != source.deviceGroups.end())
            addGroup(variables, group.title, it->second, kIdListDeviceGroupFirst + g);
    }
    if (IsFrequencySweep(kind)) {
        platform::Menu& noise = variables.AddPopup("NOISE");
        addInsert(noise, "INOISE");
        addInsert(noise, "ONOISE");
    }
    platform::Menu& constants = menu_.AddPopup("&Constants");
    for (const char* c : {"E", "J", "PI", "TRUE", "FALSE"}) addInsert(constants, c);
    if (!source.symbolics.empty()) {
        platform::Menu& symbolics = menu_.AddPopup("Symbolics");
        for (const auto& group : source.symbolics) {
            platform::Menu& menu = symbolics.AddPopup(group.title);
            for (const std::string& item : group.items) addInsert(menu, item);
        }
    }
    platform::Menu& functions = menu_.AddPopup("&Functions");
    // One category after the other, each in table order: the identifiers
    // run on from the first category to the last.
    int function = kIdFunctionFirst;
    for (int c = 0; c < 10; ++c) {
        platform::Menu& category = functions.AddPopup(kLmFunctionCategories[c]);
        // The bound stops function ids before they reach kIdVariableFirst, where next began;
        // beyond it a function would overwrite the choice of a variable.
        for (int row = 0; row < kExprSymbolCount && function < kIdVariableFirst; ++row) {
            const ExprSymbol& symbol = ExprSymbolTable[row];
            if (symbol.menuCategory != c) continue;
            category.AddItem(function, lm_Label(symbol.name));
            // Long categories go on in a second column from a fixed function.
            if (symbol.code == kTokConj || symbol.code == kTokAsin || symbol.code == kTokAsinh)
                category.SetColumnBreak(category.ItemCount() - 1);
            // The count is at least 1, as the wrapped text always fills the first argument. A
            // function with two required arguments gets one "?" after the text.
            choices_[function++] = ExpressionMenuChoice{
                ExpressionMenuChoice::kFunction, symbol.name, std::max<int>(1, symbol.minArgs), {}};
        }
    }
    // Taken just before the first operator. Operator ids then run from here up to firstCurve_, and
    // curve ids from there up to endCurve_, the end not included; equal bounds mean there are
    // none. Items added between these marks would be counted as the wrong sort.
    firstOperator_ = next;
    platform::Menu& operators = menu_.AddPopup("&Operators");
    for (int row = 0; row < kExprSymbolCount; ++row) {
        const ExprSymbol& symbol = ExprSymbolTable[row];
        if (!lm_OffersOperator(symbol, kind)) continue;
        operators.AddItem(next, lm_Label(symbol.name));
        choices_[next++] = ExpressionMenuChoice{ExpressionMenuChoice::kOperator, symbol.name, 0, {}};
        // Nine operators to a column.
        const int count = operators.ItemCount();
        if (count > 1 && (count - 1) % 9 == 0) operators.SetColumnBreak(count - 1);
    }
    firstCurve_ = next;
    std::unordered_map<int, std::string> curves;
    AddCurveMenu(menu_, source.curveFiles, &next, curves);
    // The map yields its entries in no fixed order, which does no harm because each goes in under
    // its own id.
    for (const auto& [id, text] : curves) choices_[id] = ExpressionMenuChoice{ExpressionMenuChoice::kInsert, text, 0, {}};
    endCurve_ = next;
}

// An unknown id gives a default choice and leaves the table as it is, where indexing would add an
// entry.
ExpressionMenuChoice ExpressionMenu::Choice(int id) const {
    const auto it = choices_.find(id);
    return it == choices_.end() ? ExpressionMenuChoice{} : it->second;
}

// Gives the new cell text and leaves storing it to the caller. A function wraps the whole text and
// ignores the selection; an insert or operator replaces the selection; other actions, such as
// Expand or a list, return the text unchanged. With "V(1)" and the caret at 4, the operator "+"
// gives "V(1) + ".
std::string ApplyExpressionChoice(const ExpressionMenuChoice& choice, const std::string& text, int start, int end,
                                  const std::string& x) {
    std::string insert;
    switch (choice.action) {
    case ExpressionMenuChoice::kInsert: insert = choice.text; break;
    case ExpressionMenuChoice::kOperator: insert = " " + choice.text + " "; break;
    case ExpressionMenuChoice::kFunction: return WrapInFunction(choice.text, text, x, choice.argumentCount);
    default: return text;
    }
    // A negative start means there is no selection to go by, so the choice replaces the whole
    // text.
    if (start < 0) return insert;
    const size_t a = std::min(static_cast<size_t>(start), text.size());
    // A negative end stands for the end of the text. Clamping between a and the size keeps both
    // substr calls in range: for a text of 4 characters with start 2 and end 1, b becomes 2 and
    // the choice is inserted at 2 with nothing removed.
    const size_t b = std::clamp(static_cast<size_t>(end < 0 ? static_cast<int>(text.size()) : end), a, text.size());
    return text.substr(0, a) + insert + text.substr(b);
}

// ---- the list dialog ------------------------------------------------------------------------------

namespace {

platform::Point lm_listPosition{-1, -1};

platform::DialogDesc lm_ListDescription(const std::string& caption) {
    using platform::ControlDesc;
    using platform::ControlKind;
    platform::DialogDesc desc;
    desc.caption = caption;
    desc.cx = 180;
    desc.cy = 160;
    desc.controls.push_back(ControlDesc{ControlKind::ListBox, kIdListChoice, "", 7, 7, 166, 128, 0});
    desc.controls.push_back(ControlDesc{ControlKind::DefaultButton, 1, "&OK", 70, 140, 50, 14, 0});
    desc.controls.push_back(ControlDesc{ControlKind::Button, 2, "&Cancel", 123, 140, 50, 14, 0});
    return desc;
}

// Shows the menu as a real popup and returns its result. Going through the port lets another
// tracker be installed that answers in its place.
class lm_DefaultTracker final : public LimitsMenuTracker {
public:
    int Track(platform::Menu& menu, platform::Point screen) override { return menu.TrackPopup(screen); }
};
PortSlot<LimitsMenuTracker, lm_DefaultTracker> lm_tracker{"LimitsMenuTracker", PortFill::kFallbackServes};

}  // namespace

CListChoiceDlg::CListChoiceDlg(const std::string& caption, std::vector<std::string> entries, bool newestFirst)
    : CDialog2(kListChoiceTemplate, &lm_listPosition, nullptr), entries_(std::move(entries)), newestFirst_(newestFirst) {
    // A caption taken from a menu label loses its dots: "Node Voltages..." becomes "Node
    // Voltages". Without dots, find returns npos and the whole caption is kept.
    SetDescription(lm_ListDescription(caption.substr(0, caption.find("..."))));
}

bool CListChoiceDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // Only the order of display is turned round; entries_ itself stays as it was given.
    if (newestFirst_)
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) Add(kIdListChoice, *it);
    else
        for (const std::string& entry : entries_) Add(kIdListChoice, entry);
    // Selects the top entry, which is the last one of entries_ when the list runs newest first.
    SetSel(kIdListChoice, 0);
    return true;
}

void CListChoiceDlg::OnOK() {
    const int sel = GetSel(kIdListChoice);
    // The text is read from the list box, since a list index does not match entries_ when shown in
    // reverse. With nothing selected the choice is empty.
    chosen_ = sel >= 0 ? GetItemText(kIdListChoice, sel) : "";
    CDialog2::OnOK();
}

LimitsMenuTracker& LimitsMenus() { return lm_tracker.Get(); }
LimitsMenuTracker* InstallLimitsMenuTracker(LimitsMenuTracker* tracker) { return lm_tracker.Install(tracker); }
