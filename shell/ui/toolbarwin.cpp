// The local tool bar in its window: the buttons it hands its host frame.
#include <cctype>
#include <cstring>

#include "core/cmdline.h"
#include "core/preferences.h"
#include "platform/app.h"
#include "platform/frame.h"
#include "platform/menu.h"
#include "shell/localtoolbar.h"
#include "shell/mainbuttons.h"
#include "shell/ui/menus.h"
#include "shell/ui/statusbar.h"

namespace {

// The pictures of the buttons, by row name, in the drawing language of
// platform::DrawToolPicture (16 x 15 cells). A row without one shows its
// short label.
struct tw_Picture {
    // Compared with strcmp against a command button row's name, so the spelling has to equal the
    // row's letter for letter and in capitals, odd forms such as FILPX and CONDITIN included. A
    // name that equals no row's raises no error; its picture is just never found.
    const char* name;
    // Points at a string literal, which lives as long as the program. CommandButtonPicture hands
    // this pointer out as it is, so callers neither free it nor need a copy.
    const char* picture;
};
// Searched from the top with the first equal name winning, so a second entry for a name would
// never be reached. The order has no other effect and the groups are for the reader. Leaving a row
// out is allowed: its menu item then gets an empty image and its tool-bar button has only the
// label.
constexpr tw_Picture kPictures[] = {
    // Editing modes.
    {"SELECT", "P 4 1 4 12 7 9 9 13 11 12 9 8 12 8"},
    {"COMP", "L 0 7 3 7 4 4 6 10 8 4 10 10 12 4 13 7 15 7"},
    {"TEXT", "T 0 0 16 15 A"},
    {"WIRE", "L 1 12 1 3 14 3 14 12;F 0 11 3 3;F 13 11 3 3"},
    {"WIRED", "L 1 13 14 1;F 0 12 3 3;F 13 0 3 3"},
    {"GRAPHIC", "R 0 1 9 7;O 5 5 11 9"},
    {"LINE", "L 2 12 13 2"},
    {"ELLIPSE", "O 1 3 14 9"},
    {"RECT", "R 2 3 12 9"},
    {"DIAM", "L 8 1 14 7 8 13 2 7 8 1"},
    {"ARC", "A 1 3 14 20 0 180"},
    {"PIE", "O 2 1 12 12;L 8 7 8 1;L 8 7 13 7"},
    {"POLYCLOS", "L 2 12 4 3 10 2 14 8 9 13 2 12"},
    {"FLAG", "L 3 14 3 1;P 4 1 13 4 4 7"},
    {"META", "R 1 2 14 11;P 2 12 6 6 9 10 11 8 14 12;D 10 4 3 3"},
    {"LEFTBRK", "T 0 0 16 15 {"},
    {"RIGHTBRK", "T 0 0 16 15 }"},
    {"BOTHBRK", "T 0 0 16 15 {}"},
    {"SCALE", "L 1 7 14 7;L 8 1 8 13;P 1 7 4 4 4 10;P 15 7 12 4 12 10;P 8 0 5 3 11 3;P 8 14 5 11 11 11"},
    {"CURSOR", "L 0 11 3 5 6 9 9 3 12 8 15 6;C ff0000;L 6 0 6 14;C 0000ff;L 11 0 11 14"},
    {"MEASUREH", "L 1 3 1 11;L 14 3 14 11;L 2 7 13 7;P 2 7 5 4 5 10;P 13 7 10 4 10 10"},
    {"MEASUREV", "L 2 0 13 0;L 2 14 13 14;L 7 1 7 13;P 7 1 4 4 10 4;P 7 13 4 10 10 10"},
    {"TAG", "L 0 14 6 8;R 6 1 10 7;L 8 4 13 4"},
    {"INFO", "O 1 0 14 15;T 1 1 14 13 i"},
    {"HELP", "P 1 1 1 10 3 8 5 12 6 11 4 7 7 7;T 7 1 9 13 ?"},
    {"DIGTRC", "L 0 12 3 12 3 4 8 4 8 12 12 12 12 4 15 4"},
    {"DIGTRC2", "L 0 12 3 12 3 4 8 4 8 12 15 12;L 10 1 13 1;P 13 0 15 1 13 2"},
    {"ROOT", "L 0 7 15 7;L 3 3 12 11;L 3 11 12 3"},
    {"SHTEXT", "T 0 0 16 15 T"},
    // Display of the schematic.
    {"DIGALL", "T 0 0 16 15 01"},
    {"GRIDTEXT", "F 0 0 2 2;F 14 0 2 2;F 0 13 2 2;F 14 13 2 2;T 2 0 12 15 T"},
    {"COMPTEXT", "L 0 11 2 11;R 2 9 6 5;L 8 11 10 11;T 6 0 10 9 R"},
    {"NODE", "L 0 11 15 11;D 6 9 5 5;T 2 0 12 9 1"},
    {"NODEV", "L 0 11 15 11;D 6 9 5 5;T 2 0 12 9 V"},
    {"CURRENT", "L 1 10 11 10;P 10 6 15 10 10 14;T 0 0 10 9 I"},
    {"POWER", "P 10 0 3 8 7 8 5 14 13 5 9 5 11 0"},
    {"CONDITIN", "R 1 2 14 11;L 3 5 12 5;L 3 8 12 8;L 3 11 9 11"},
    {"PIN", "L 0 7 5 7;R 5 2 6 11;L 11 7 15 7;D 3 6 3 3;D 10 6 3 3"},
    {"CROSS", "L 8 0 8 14;L 0 7 15 7;O 4 3 9 9"},
    {"GRID", "G 1 1 15 14 4"},
    {"BORDER", "R 0 0 16 15;R 2 2 12 11"},
    {"TITLE", "R 0 0 16 15;R 6 9 10 6;L 6 11 15 11"},
    {"RUBBER", "R 0 4 5 6;R 11 4 5 6;L 5 7 7 5 9 9 11 7"},
    // Editing.
    {"PROPERTY", "R 1 0 12 15;L 3 3 10 3;L 3 6 10 6;L 3 9 8 9;P 11 7 15 11 13 13 9 9"},
    {"STEP", "R 0 0 7 6;R 4 4 7 6;R 8 8 7 6"},
    {"MIRROR", "P 6 3 1 7 6 11;L 10 3 15 7 10 11 10 3;L 8 0 8 2;L 8 5 8 9;L 8 12 8 14"},
    {"ROTATE", "A 2 2 11 11 90 270;P 10 8 13 4 16 8"},
    {"FLIPY", "L 0 7 15 7;P 4 5 8 1 12 5;L 4 9 8 13 12 9 4 9"},
    {"FILPX", "L 8 0 8 14;P 6 3 2 7 6 11;L 10 3 14 7 10 11 10 3"},
    {"FINDCOMP", "O 1 1 10 10;L 9 10 13 14;L 10 9 14 13;R 3 5 6 3"},
    {"FIND", "O 1 1 10 10;L 9 10 13 14;L 10 9 14 13"},
    {"REPEAT", "O 0 0 8 8;L 6 7 9 10;L 7 6 10 9;P 10 9 15 12 10 15"},
    {"MODEL", "T 0 0 16 15 M"},
    {"CIR2CKT", "R 0 0 7 6;L 3 6 3 10 8 10;P 8 8 10 10 8 12;L 11 8 15 8;L 11 11 15 11;L 11 14 15 14"},
    {"ATTDISP", "T 0 0 16 15 a="},
    {"TOFRONT", "R 0 0 9 8;F 5 5 11 10"},
    {"TOBACK", "F 0 0 9 8;W 5 5 11 10;R 5 5 11 10"},
    {"PAGEADD", "R 0 0 10 13;L 2 3 7 3;L 2 6 7 6;C 008000;F 9 10 7 2;F 11 8 3 6"},
    {"PAGEDEL", "R 0 0 10 13;L 2 3 7 3;L 2 6 7 6;C c00000;F 9 10 7 3"},
    {"ZOOMIN", "O 0 0 11 11;L 9 10 13 14;L 10 9 14 13;L 3 5 7 5;L 5 3 5 7"},
    {"ZOOMOUT", "O 0 0 11 11;L 9 10 13 14;L 10 9 14 13;L 3 5 7 5"},
    {"GOTOFLAG", "L 1 14 1 1;P 2 1 9 4 2 7;L 9 11 13 11;P 12 8 15 11 12 14"},
    {"COLOR", "C ff0000;F 1 1 6 6;C 00a000;F 9 1 6 6;C 0000ff;F 1 8 6 6;C e0c000;F 9 8 6 6"},
    {"FONT", "T 0 0 10 15 A;T 8 4 8 11 a"},
    {"LIB2LBR", "R 0 0 7 9;L 2 2 4 2;L 2 4 4 4;L 2 6 4 6;L 3 9 3 12 9 12;P 9 10 11 12 9 14;F 11 5 5 9"},
    {"LBR2LIB", "F 0 0 6 9;L 3 9 3 12 9 12;P 9 10 11 12 9 14;R 10 5 6 9;L 12 7 13 7;L 12 9 13 9;L 12 11 13 11"},
    {"ADDMDL", "T 0 0 10 15 M;C 008000;F 9 10 7 2;F 11 8 3 6"},
    // Plots.
    {"START", "C 008000;P 4 1 13 7 4 13"},
    {"STOP", "C c00000;F 3 3 10 9"},
    {"PAUSE", "F 4 2 3 11;F 9 2 3 11"},
    {"DATAPTS", "L 1 12 5 5 10 9 14 2;R 0 11 3 3;R 4 4 3 3;R 9 8 3 3;R 13 1 3 3"},
    {"TOKENS", "L 0 12 5 4 10 8 15 2;O 3 2 5 5;P 10 5 13 11 7 11"},
    {"RULER", "R 0 4 16 7;L 3 4 3 7;L 6 4 6 6;L 9 4 9 7;L 12 4 12 6"},
    {"PLUS", "L 8 2 8 12;L 3 7 13 7"},
    {"XAXIS", "L 0 14 15 14;L 0 0 0 14;L 4 0 4 13;L 8 0 8 13;L 12 0 12 13"},
    {"YAXIS", "L 0 14 15 14;L 0 0 0 14;L 1 2 15 2;L 1 6 15 6;L 1 10 15 10"},
    {"MINORLOG", "L 0 14 15 14;L 0 0 0 14;L 5 0 5 13;L 8 0 8 13;L 10 0 10 13;L 11 0 11 13;L 12 0 12 13"},
    {"LOG25", "L 0 14 15 14;L 0 0 0 14;L 5 0 5 13;L 11 0 11 13;L 15 0 15 13"},
    {"BASELINE", "C ff0000;L 0 10 15 10;C .;L 0 8 3 2 6 8 9 13 12 6 15 3"},
    {"HORIZCUR", "C ff0000;L 0 6 15 6;C .;L 0 12 4 2 8 10 12 3 15 9"},
    {"GOTOX", "T 0 0 10 15 X;P 10 4 15 7 10 10"},
    {"GOTOY", "T 0 0 10 15 Y;P 10 4 15 7 10 10"},
    {"GOTOPERF", "T 0 0 10 15 P;P 10 4 15 7 10 10"},
    {"GOTOBRNC", "T 0 0 10 15 B;P 10 4 15 7 10 10"},
    {"NEXT", "L 0 13 4 6 9 9 15 2;F 7 8 3 3;P 11 10 15 12 11 14"},
    {"NEXTIN", "L 0 13 4 6 9 9 15 2;R 7 8 3 3;P 11 10 15 12 11 14"},
    {"PEAK", "L 0 13 4 7 7 2 10 7 15 13;C ff0000;F 6 1 3 3"},
    {"VALLEY", "L 0 1 4 7 7 12 10 7 15 1;C ff0000;F 6 11 3 3"},
    {"HIGH", "L 0 13 3 6 6 10 9 3 12 9 15 7;C ff0000;L 0 3 15 3"},
    {"LOW", "L 0 1 3 8 6 4 9 11 12 5 15 7;C ff0000;L 0 11 15 11"},
    {"INFLECTN", "L 0 13 3 12 6 9 7 7 8 5 10 2 13 1 15 1;C ff0000;F 6 6 3 3"},
    {"GHIGH", "L 0 13 3 8 6 11 9 4 12 9 15 6;C ff0000;L 0 1 15 1;L 0 4 15 4"},
    {"GLOW", "L 0 1 3 6 6 3 9 10 12 5 15 8;C ff0000;L 0 10 15 10;L 0 13 15 13"},
    {"TOP", "L 1 0 14 0;P 8 2 3 7 13 7;F 7 7 3 7"},
    {"BOTTOM", "L 1 14 14 14;P 8 12 3 7 13 7;F 7 0 3 7"},
    {"AOUTPUT", "R 0 0 16 15;T 1 1 14 13 12"},
    {"PKEY", "R 0 2 16 11;C ff0000;L 2 5 6 5;C 0000ff;L 2 9 6 9;C .;L 8 5 13 5;L 8 9 13 9"},
    {"ENXSCALE", "L 0 12 15 12;L 2 10 2 14;L 6 10 6 14;L 10 10 10 14;L 14 10 14 14;T 0 0 16 9 X"},
    {"ENYSCALE", "L 3 0 3 14;L 1 2 5 2;L 1 6 5 6;L 1 10 5 10;T 6 2 10 11 Y"},
    {"MCSTATIS", "F 1 9 3 6;F 5 4 3 11;F 9 1 3 14;F 13 7 3 8"},
    {"LIMITS", "R 0 0 16 15;L 2 4 7 4;L 2 8 7 8;L 2 12 7 12;R 9 3 5 3;R 9 7 5 3;R 9 11 5 3"},
    // Files, editing and windows.
    {"PRINT", "R 3 0 10 5;R 0 5 16 6;R 3 10 10 5;F 12 7 2 1"},
    {"PPREVIEW", "R 1 0 11 15;O 5 5 7 7;L 10 11 14 14"},
    {"NEW", "L 1 0 9 0 13 4 13 14 1 14 1 0;L 9 0 9 4 13 4"},
    {"OPENFILE", "L 0 14 0 2 5 2 7 4 12 4 12 6;P 2 14 4 7 15 7 13 14"},
    {"SAVEFILE", "R 0 0 16 15;F 3 0 10 6;W 4 1 8 4;F 4 9 8 6"},
    {"UNDO", "A 3 4 12 10 270 270;P 1 6 3 2 5 6 "},
    {"REDO", "A 1 4 12 10 180 270;P 11 6 13 2 15 6"},
    {"CUT", "O 0 9 5 5;O 11 9 5 5;L 4 10 11 1;L 11 10 4 1"},
    {"COPY", "R 0 0 9 10;W 6 4 9 10;R 6 4 9 11"},
    {"PASTE", "R 1 2 11 12;F 4 0 5 4;W 7 6 9 9;R 7 6 9 9"},
    {"CLEAR", "C c00000;L 2 2 13 13;L 3 2 14 13;L 13 2 2 13;L 14 2 3 13"},
    {"SELECTAL", "R 0 0 16 15;F 3 3 10 9"},
    {"PREF", "R 0 0 16 15;L 3 4 12 4;L 3 10 12 10;F 9 2 3 5;F 4 8 3 5"},
    {"CALC", "R 1 0 14 15;R 3 2 10 3;F 3 7 2 2;F 7 7 2 2;F 11 7 2 2;F 3 11 2 2;F 7 11 2 2;F 11 11 2 2"},
    {"TILEH", "R 0 0 16 7;R 0 8 16 7"},
    {"TILEV", "R 0 0 8 15;R 8 0 8 15"},
    {"CASCADE", "R 0 0 10 8;W 3 3 10 8;R 3 3 10 8;W 6 6 10 9;R 6 6 10 9"},
    {"MAKEMAX", "R 0 0 16 15;F 0 0 16 3"},
    {"MAKEQRT", "R 0 0 8 7;F 0 0 8 2"},
    {"STEPPING", "L 0 14 15 14;F 1 11 3 3;F 5 8 3 6;F 9 5 3 9;F 13 2 3 12"},
    {"AGRAPH", "R 0 0 16 15;L 1 11 4 4 8 9 11 3 14 6"},
    {"REVERT", "L 1 0 9 0 13 4 13 14 1 14 1 0;A 4 5 7 7 90 270;P 6 3 9 5 6 7"},
    {"PRTSETUP", "R 3 0 10 4;R 0 4 12 6;R 3 9 8 5;O 10 8 6 6;F 12 10 2 2"},
    {"GS", "O 2 1 12 12;D 6 5 4 4;F 7 0 2 3;F 7 11 2 3;F 1 6 3 2;F 12 6 3 2"},
    {"ANIMATE", "R 0 2 16 11;F 1 3 2 2;F 1 10 2 2;F 13 3 2 2;F 13 10 2 2;P 6 4 11 7 6 10"},
    {"OPTIMIZE", "L 0 1 3 9 6 12 9 11 12 6 15 0;C ff0000;D 5 10 4 4"},
    {"VID", "R 0 0 16 15;L 1 5 14 5;L 1 10 14 10;L 6 1 6 14"},
    {"MCOP", "R 0 0 9 9;D 2 2 2 2;D 5 5 2 2;F 11 9 2 6;F 14 5 2 10"},
    {"MCADD", "F 1 9 3 6;F 5 4 3 11;C 008000;F 9 10 7 2;F 11 8 3 6"},
    {"MCDEL", "F 1 9 3 6;F 5 4 3 11;C c00000;F 9 10 7 3"},
    {"G3DADD", "L 0 14 8 14;L 0 14 0 5;L 0 14 5 9;C 008000;F 9 3 7 2;F 11 1 3 6"},
    {"G3DDEL", "L 0 14 8 14;L 0 14 0 5;L 0 14 5 9;C c00000;F 9 3 7 3"},
    {"PERFADD", "T 0 0 9 15 P;C 008000;F 9 10 7 2;F 11 8 3 6"},
    {"PERFDEL", "T 0 0 9 15 P;C c00000;F 9 10 7 3"},
    {"THUMB", "R 0 0 7 6;R 9 0 7 6;R 0 8 7 6;R 9 8 7 6"},
};

// Buttons without a picture show a short text: a few read better as a sign.
std::string tw_ButtonLabel(int row) {
    // Looked up before the name is shortened, since shortening would make some buttons look alike:
    // ZOOMIN and ZOOMOUT would both become "Zoo", NEXT and NEXTIN both "Nex". The signs keep to
    // the same three characters at most as the shortened names.
    static constexpr struct {
        const char* name;
        const char* label;
    } kSigns[] = {{"ZOOMIN", "Z+"},  {"ZOOMOUT", "Z-"},  {"LINE", "/"},    {"RECT", "[ ]"},   {"ELLIPSE", "( )"},
                  {"LEFTBRK", "{"},  {"RIGHTBRK", "}"},  {"BOTHBRK", "{}"}, {"START", "Run"},  {"STOP", "Stp"},
                  {"PAUSE", "||"},   {"XAXIS", "X"},     {"YAXIS", "Y"},    {"DIAM", "<>"},    {"TEXT", "A"},
                  {"HELP", "?"},     {"INFO", "i"},      {"PLUS", "+"},     {"NEXT", ">"},     {"NEXTIN", ">|"}};
    // A negative row stands for a command without a row. It has to leave here, before the row
    // table is read with it. The upper end is not tested, so callers pass a row below
    // kCommandButtonRows.
    if (row < 0) return "?";
    const char* name = CommandButtonRowAt(row).name;
    for (const auto& s : kSigns)
        if (std::strcmp(s.name, name) == 0) return s.label;
    // Without a sign the label is the first three characters of the row's name, the first as it
    // stands and the others in lower case: SELECT gives "Sel". A shorter name is used whole, so GS
    // gives "Gs".
    std::string label;
    // An empty label marks the first character, the one that keeps its case. The cast to unsigned
    // char is needed because tolower is undefined for negative values other than EOF, which a
    // plain char may hold.
    for (const char* c = name; *c && label.size() < 3; ++c)
        label += static_cast<char>(label.empty() ? *c : std::tolower(static_cast<unsigned char>(*c)));
    return label;
}

// The tool tip is the second part of the command's text; the first is the
// status-bar prompt.
std::string tw_ButtonTip(int command) {
    const std::string text = PromptTextForId(command);
    const size_t br = text.find('\n');
    // Splits at the first line break only: "Opens a file\nOpen" gives "Open", and further breaks
    // would stay in the tip. A text without a break serves whole as the tip, so prompt and tip are
    // then the same.
    return br == std::string::npos ? text : text.substr(br + 1);
}

}  // namespace

// Goes from row number to row name to picture, so the picture table does not depend on the order
// of the rows. Null means that there is no such row or that the row has no picture; both callers
// take null as a normal answer.
const char* CommandButtonPicture(int row) {
    // Tested before the row is read, which lets LocalToolItems pass on the result of its search
    // unchecked.
    if (row < 0 || row >= kCommandButtonRows) return nullptr;
    const char* name = CommandButtonRowAt(row).name;
    for (const tw_Picture& p : kPictures)
        if (std::strcmp(p.name, name) == 0) return p.picture;
    return nullptr;
}

// Sets an icon or an empty image for each command row it does not skip, so it can be run again
// after the preference changes: with the preference off, the same loop takes the icons away.
void UpdateMenuBitmaps(platform::Menu& bar) {
    const bool on = Prefs().useBitmapsInMenus != 0;
    // Black on light grey holds only while there is no application object to ask; otherwise both
    // colours are replaced by the system's button colours below.
    platform::Color ink = platform::MakeColor(0, 0, 0), face = platform::MakeColor(192, 192, 192);
    if (platform::Application* app = platform::Application::Instance()) {
        ink = app->GetSystemColor(platform::SystemColor::ButtonText);
        face = app->GetSystemColor(platform::SystemColor::ButtonFace);
    }
    // Rows passed over by the test below keep whatever icon their menu item has; they are not
    // cleared.
    for (int row = 0; row < kCommandButtonRows; ++row) {
        const CommandButtonRow& r = CommandButtonRowAt(row);
        // The palette's pictures are the user's components, not commands.
        if (r.command == 616 || r.command == 17306 || r.group == shell::kPaletteButtonGroup) continue;
        // With the preference off each picture counts as missing, which leads to the branch that
        // sets the empty image.
        const char* picture = on ? CommandButtonPicture(row) : nullptr;
        // The text is checked before it is drawn, so an entry that is not in the drawing language
        // ends up as an empty image too.
        if (picture && platform::IsToolPicture(picture))
            bar.SetItemIcon(r.command, platform::DrawToolPicture(picture, ink, face));
        else
            bar.SetItemIcon(r.command, platform::Image());
    }
}

// Turns the slots into the items a host frame shows, keeping their order and dropping the hidden
// ones: three slots with the second hidden give two items, the first and the third.
std::vector<platform::LocalToolItem> LocalToolItems(const std::vector<LocalToolSlot>& slots) {
    std::vector<platform::LocalToolItem> items;
    for (const LocalToolSlot& s : slots) {
        if (!s.visible) continue;
        platform::LocalToolItem item;
        item.command = s.command;
        // A slot with command 0 has no row, so it is passed on with the command alone and no
        // check, label, picture or tip is looked up for it.
        if (s.command != 0) {
            item.check = s.check;
            item.dropDown = s.dropDown;
            // One search serves both the picture and the label. A negative result is fine for
            // both: it gives no picture and the label "?".
            const int row = FindCommandButtonRow(s.command);
            // Assigned only when there is a picture, so that a null pointer never reaches the
            // item; without one the field keeps its initial value.
            if (const char* picture = CommandButtonPicture(row)) item.picture = picture;
            // Filled in even when the item has a picture, so the host gets both.
            item.label = tw_ButtonLabel(row);
            item.tip = tw_ButtonTip(s.command);
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Returns 1 when the bar was handed over or a batch run made that needless, and 0 when there are
// no buttons or no living window. The new host is stored before any of these tests, so it is
// remembered even when nothing is shown.
int CToolBar2::RebuildButtons(platform::MdiChild* newHost) {
    host = newHost;
    // Comes before the batch test, so a bar without buttons answers 0 in a batch run as well.
    if (buttons.empty()) return 0;
    // Comes before the host test, so a batch run succeeds with a null host and touches no window.
    if (BatchMode() != 0) return 1;
    if (!host || !host->Exists()) return 0;
    // The slots are worked out afresh from the current buttons on each call, so a change to the
    // list or the side shows only after another call. Any non-zero top counts as true.
    host->SetLocalToolBar(LocalToolItems(LocalToolSlots(buttons, shapeEditor)), top != 0);
    host->SetLocalToolBarFixedSide(fixed != 0);
    return 1;
}
