/*
 * Builds two dialogs in code, a column of labelled text fields and the search for a model name,
 * and carries out that search. The fields dialog copies its texts into the controls at the start
 * and back into its own list on OK. The search dialog remembers its last choice and name for the
 * run, closes, and passes them to SearchModelName. That function looks in the current type, the
 * current library or the disk, and reports when nothing was found.
 */
#include "text/lbrdialogs.h"

#include <algorithm>
#include <memory>

#include "core/filestream.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "models/modeltypes.h"
#include "platform/dialog.h"
#include "shell/document.h"
#include "text/lbrview.h"

namespace {

using platform::ControlKind;
namespace lbds = platform::style;

// The dialogs get the addresses of these points, so they live outside any one dialog. All text
// field dialogs share the first, whatever their template id.
platform::Point lbd_fieldsPosition{-1, -1};
platform::Point lbd_findPosition{-1, -1};

// Strips blanks only, not tabs; a string of blanks becomes empty, which SearchModelName treats as
// nothing found.
std::string lbd_Trimmed(std::string s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

platform::DialogDesc lbd_FieldsDesc(const char* caption, const std::vector<CTextFieldsDlg::Field>& fields) {
    platform::DialogDesc d;
    d.caption = caption;
    d.cx = 240;
    const int rows = static_cast<int>(fields.size());
    // Each field takes 18 units. Three fields give a height of 88, edit boxes at 8, 26 and 44, and
    // buttons from 64 to 78.
    d.cy = 14 + rows * 18 + 20;
    for (int i = 0; i < rows; ++i) {
        const int y = 8 + i * 18;
        d.controls.push_back(
            {ControlKind::Static, -1, fields[static_cast<size_t>(i)].label, 7, y + 2, 50, 9, lbds::NoPrefix});
        // The control id is FirstField plus the field's position. OnInitDialog and OnOK count the
        // same way, so the order of the list must not change while the dialog is open.
        d.controls.push_back(
            {ControlKind::Edit, lbrdlg::FirstField + i, "", 60, y, 173, 12, i == 0 ? lbds::Group : 0u});
    }
    const int by = 10 + rows * 18;
    d.controls.push_back({ControlKind::DefaultButton, platform::dlgid::Ok, "OK", 139, by, 45, 14, lbds::Group});
    d.controls.push_back({ControlKind::Button, platform::dlgid::Cancel, "Cancel", 188, by, 45, 14, 0});
    return d;
}

platform::DialogDesc lbd_FindDesc() {
    platform::DialogDesc d;
    d.caption = "Find Model Name";
    d.cx = 200;
    d.cy = 90;
    // The Group style on the name box closes the group of the three radio buttons that begins with
    // the first.
    d.controls = {
        {ControlKind::RadioButton, lbrdlg::SearchType, "Search Current Type", 7, 7, 120, 10, lbds::Group},
        {ControlKind::RadioButton, lbrdlg::SearchLibrary, "Search Current Library", 7, 20, 120, 10, 0},
        {ControlKind::RadioButton, lbrdlg::SearchDisk, "Search Disk", 7, 33, 120, 10, 0},
        {ControlKind::Edit, lbrdlg::FindName, "", 7, 50, 186, 12, lbds::Group},
        {ControlKind::DefaultButton, platform::dlgid::Ok, "&OK", 50, 70, 45, 14, lbds::Group},
        {ControlKind::Button, platform::dlgid::Cancel, "&Cancel", 99, 70, 45, 14, 0},
        {ControlKind::Button, platform::dlgid::Help, "&Help...", 148, 70, 45, 14, 0},
    };
    return d;
}

// A whole name, any case, among the analog types but LPNP.
bool lbd_HasModelNamed(const ModelLibrary& library, const std::string& name) {
    for (int type = 0; type < kModelTypeCount; ++type) {
        if (!IsLibraryModelType(type) || type == kModelLpnp) continue;
        if (FindLibraryModelByName(library, name.c_str(), type)) return true;
    }
    return false;
}

bool lbd_SearchDisk(const std::string& name) {
    // Open library windows first, in the program's document order.
    for (CDoc* d = FirstDocument(); d; d = d->NextDocument()) {
        // A document that is closing is passed over, so the search never brings up a window about
        // to go.
        if (d->Kind() != kDocLibrary || d->IsClosing()) continue;
        if (auto* view = dynamic_cast<CLBRView*>(d->MainView()); view && view->FindModelInLibrary(name)) {
            view->ActivateFrame();
            return true;
        }
    }
    // Then the library files of the first library folder, in name order
    // (directory order differs from one file system to the next).
    char folder[kPathNameSize] = {};
    GetFirstSearchDir(folder, kPathLibrary);
    // Without a library folder only the open windows have been searched, and the answer is no.
    if (!folder[0]) return false;
    std::string dir = folder;
    if (dir.back() != '/') dir += '/';
    std::vector<std::string> files;
    FileFinder finder;
    const char* first = finder.First((dir + "*.LBR").c_str());
    if (first && first[0]) {
        files.emplace_back(first);
        char next[256] = {};
        while (finder.Next(next, sizeof next)) files.emplace_back(next);
    }
    finder.Close();
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) {
        const std::string path = dir + file;
        if (FindOpenLibraryDocument(path.c_str())) continue;  // searched above
        bool hit = false;
        {
            // The file is read into a document without a window first, so only a library that
            // holds the name gets one. The probe is freed at the end of this block, before the
            // file is opened for good.
            std::unique_ptr<CLBRDoc> probe(CreateLibraryDocument());
            // A file that cannot be read is passed over without a word.
            hit = probe->ReadFromPath(path.c_str(), false) == 0 && lbd_HasModelNamed(probe->library, name);
        }
        if (!hit) continue;
        CLBRDoc* opened = FindOrOpenModelLibraryWindow(path.c_str());
        // True although no model was selected, so SearchModelName does not add its own message to
        // the one already given.
        if (!opened) return true;  // its own message has been shown
        if (auto* view = dynamic_cast<CLBRView*>(opened->MainView())) view->FindModelInLibrary(name);
        return true;
    }
    return false;
}

}  // namespace

// ---- text fields ---------------------------------------------------------------------------------

CTextFieldsDlg::CTextFieldsDlg(unsigned templateId, const char* caption, std::vector<Field> fieldList,
                               platform::Window* parent)
    : CDialog2(templateId, &lbd_fieldsPosition, parent), fields(std::move(fieldList)) {
    // Uses the member, not the parameter, whose contents have been moved away by now.
    SetDescription(lbd_FieldsDesc(caption, fields));
}

bool CTextFieldsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    for (size_t i = 0; i < fields.size(); ++i) {
        const int id = lbrdlg::FirstField + static_cast<int>(i);
        // A limit of 0 or less means no limit. With a limit the starting text is cut to fit as
        // well: "ABCDEF" with limit 4 starts as "ABCD".
        if (fields[i].limit > 0) SetLimitText(id, fields[i].limit);
        SetText(id, fields[i].text.substr(
                        0, fields[i].limit > 0 ? static_cast<size_t>(fields[i].limit) : std::string::npos));
    }
    FocusControl(lbrdlg::FirstField);
    SelectText(lbrdlg::FirstField, 0, -1);
    return false;
}

void CTextFieldsDlg::OnOK() {
    // The texts are read before the base class ends the dialog; the caller finds them in the field
    // list, in the same order as it passed them.
    for (size_t i = 0; i < fields.size(); ++i) fields[i].text = GetText(lbrdlg::FirstField + static_cast<int>(i));
    CDialog2::OnOK();
}

// ---- Find Model Name ------------------------------------------------------------------------------

int& CFindModelDlg::LastChoice() {
    // Kept for the rest of the run, so the next search dialog starts with the last choice.
    static int choice = lbrdlg::SearchType;
    return choice;
}

std::string& CFindModelDlg::LastName() {
    static std::string name;
    return name;
}

CFindModelDlg::CFindModelDlg(CLBRView& view) : CDialog2(lbrdlg::FindDialog, &lbd_findPosition, &view), view_(view) {
    SetDescription(lbd_FindDesc());
}

bool CFindModelDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // The radio buttons are addressed as a range of ids, so SearchLibrary must stay between
    // SearchType and SearchDisk.
    CheckRadio(lbrdlg::SearchType, lbrdlg::SearchDisk, LastChoice());
    SetLimitText(lbrdlg::FindName, 30);
    SetText(lbrdlg::FindName, LastName().substr(0, 30));
    FocusControl(lbrdlg::FindName);
    SelectText(lbrdlg::FindName, 0, -1);
    return false;
}

void CFindModelDlg::OnOK() {
    const std::string name = lbd_Trimmed(GetText(lbrdlg::FindName).substr(0, 29));
    int choice = GetCheckedRadio(lbrdlg::SearchType, lbrdlg::SearchDisk);
    // No button checked comes back as 0, and the search then stays within the current type.
    if (!choice) choice = lbrdlg::SearchType;
    // Both are stored before the search runs, so a name that was not found is offered again next
    // time.
    LastChoice() = choice;
    LastName() = name;
    // The dialog is ended before the search, which may bring another library window to the front
    // or show a message.
    CDialog2::OnOK();
    SearchModelName(view_, choice, name);
}

// An empty name searches nowhere and counts as not found. Any choice other than library or disk
// means the current type, and every failure ends in the one message below.
bool SearchModelName(CLBRView& view, int choice, const std::string& name) {
    bool found = false;
    if (!name.empty()) {
        if (choice == lbrdlg::SearchLibrary)
            found = view.FindModelInLibrary(name);
        else if (choice == lbrdlg::SearchDisk)
            found = lbd_SearchDisk(name);
        else
            found = view.SelectModelByName(name, true);
    }
    if (!found) Reporter().Report(Message(lbr::kMsgNoItemsFound));
    return found;
}
