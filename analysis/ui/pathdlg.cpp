/*
 * Compiles a circuit for path analysis, lists the paths through its digital devices with their LH
 * and HL delays, and lights the selected path on the schematic. pd_Open compiles and then creates
 * the one dialog held in pd_instance, whose OnInitDialog runs Enumerate, Fill and Highlight in
 * that order. The dialog keeps the document's compiled circuit until Release gives it back, on
 * closing, on destruction or when the document goes. Printing takes the list's cells through
 * PrintPathRows to PathPrinter, which breaks long paths with WrapPathText. The free functions that
 * read or steer the window do so only while pd_Live holds; ClosePathDialog needs just a built
 * window.
 */
#include "analysis/ui/pathdlg.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/driver.h"
#include "core/chars.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "digital/circuit.h"
#include "digital/paths.h"
#include "digital/timing.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/nodes.h"
#include "document/parts.h"
#include "platform/ui/commondlg.h"
#include "platform/controls.h"
#include "platform/ui/print.h"
#include "shell/ui/colortable.h"
#include "shell/dialogs.h"
#include "shell/document.h"

namespace {

// Handed to CDialog2 by address, so it has to outlive each dialog object.
platform::Point pd_position{-1, -1};

platform::DialogDesc pd_Description() {
    using platform::ControlKind;
    platform::DialogDesc d;
    d.caption = "Path";
    d.cx = 320;
    d.cy = 174;
    // The buttons are 42 wide with gaps of 16, and (320 - 4 * 42 - 3 * 16) / 2 = 52 is the left
    // edge of the first. OnSize uses the same formula on the built controls, so the row stays
    // centred as drawn here.
    d.controls = {
        {ControlKind::ListView, kIdPathList, "", 7, 8, 306, 130, 0},
        {ControlKind::Button, kIdPathClose, "&Close", 52, 152, 42, 14, 0},
        {ControlKind::Button, kIdPathColor, "Color...", 110, 152, 42, 14, 0},
        {ControlKind::Button, kIdPathPrint, "Print", 168, 152, 42, 14, 0},
        {ControlKind::Button, kIdPathHelp, "&Help...", 226, 152, 42, 14, 0},
    };
    return d;
}

// Where a part's path begins or ends: the part itself, or the name of its device.
struct PathEnd {
    // When set, the part decides and the name is not looked at. With neither, the end is open: an
    // open start lists all paths, an open finish keeps every path from the start.
    SchematicObject* part = nullptr;
    std::string name;
    bool Empty() const { return !part && name.empty(); }
};

// The index of the first device of the end, 0 for none.
int pd_DeviceOf(const digital::Kernel& kernel, const CompiledCircuit& compiled, const PathEnd& end) {
    // Device numbers start at 1, which leaves 0 free to mean that nothing matched.
    for (int d = 1; d <= kernel.DeviceCount(); ++d)
        if (end.part ? digital::DevicePart(compiled, d) == end.part : kernel.device(d).name == end.name) return d;
    return 0;
}

// Marks a missing pin in the x of a point; Highlight tests x alone, so y carries no meaning then.
constexpr int kNoPin = -666;

// Where the part's first pin on `node` is drawn; x is kNoPin without one.
SchPoint pd_PinOnNode(const SchematicObject* part, int node) {
    // pinNodes may be null, which ends the loop before it is read. A matching pin beyond
    // GetComponentPinCount has no position to ask for, so the search moves on to the next one.
    for (int p = 0; p < part->pinCount && part->pinNodes; ++p)
        if (part->pinNodes[p] == node && p < GetComponentPinCount(part)) return GetPinPosition(part, p);
    return SchPoint{kNoPin, 0};
}

// Compares exact coordinates with one end of the wire, so a wire that is merely touched along its
// length does not count as joined.
bool pd_At(const SchematicObject* wire, bool second, SchPoint p) {
    return second ? wire->x2 == p.x && wire->y2 == p.y : wire->x1 == p.x && wire->y1 == p.y;
}

// Highlights the chain of wires of `page` that joins `from` to `to`, depth
// first; true when one was found.
bool pd_MarkWires(CCirDoc& doc, int page, SchPoint from, SchPoint to, std::vector<const SchematicObject*>& visited) {
    for (PoolItem* item = doc.objects.first; item; item = item->next) {
        if (item->type == kPoolItemDead) continue;
        auto* wire = static_cast<SchematicObject*>(item);
        if (!wire->IsWire() || wire->page != page) continue;
        // The list is shared by the whole recursion, so each wire is entered at most once. Without
        // it a closed loop of wires would recurse forever.
        if (std::find(visited.begin(), visited.end(), wire) != visited.end()) continue;
        for (bool second : {false, true}) {
            if (!pd_At(wire, second, from)) continue;
            visited.push_back(wire);
            // The search goes on from the opposite end: a wire from (10,20) to (50,20) that is met
            // at (50,20) continues from (10,20).
            const SchPoint far = second ? SchPoint{wire->x1, wire->y1} : SchPoint{wire->x2, wire->y2};
            if (far == to || pd_MarkWires(doc, page, far, to, visited)) {
                // Marked only on the way back from a successful search, so wires tried on dead
                // branches stay unlit.
                wire->state |= kObjectHighlighted;
                return true;
            }
            // The wire has been followed from this end without success and is now in visited, so
            // its other end is not tried.
            break;
        }
    }
    return false;
}

std::string pd_DelayText(double seconds) {
    char buffer[80];
    // Three digits in engineering style, as the numeric output shows times.
    FormatNumber(buffer, sizeof buffer, seconds, 3, 0, 2);
    return TrimSpaces(buffer);
}

// The object can outlive its window: Close removes the window and releases the circuit, while
// pd_instance holds the object until the next pd_Open or ClosePathDialog.
class CDigitalPathDlg final : public CDialog2, public DocumentCloseListener {
public:
    // Expects a document that has just been compiled; the dialog takes over the duty of releasing
    // the compiled circuit.
    CDigitalPathDlg(CCTDoc* document, PathEnd from, PathEnd to)
        : CDialog2(&pd_position), document_(document), from_(std::move(from)), to_(std::move(to)) {
        if (document_) document_->AddCloseListener(this);
        SetDescription(pd_Description());
    }
    // Covers a dialog whose window could not be created, and does nothing after an earlier
    // Release.
    ~CDigitalPathDlg() override { Release(); }

    bool OnInitDialog() override {
        CDialog2::OnInitDialog();
        const int width = GetItemRect(kIdPathList).Width();
        const int number = MeasureText(kIdPathList, "0000 ").cx + 8;
        const int delay = MeasureText(kIdPathList, "XX-Delay").cx + 8;
        AddColumn(kIdPathList, "No.", number);
        // The Path column gets what the others leave, but at least 40. With a list 600 wide, a
        // number column of 50 and delay columns of 70 it is 600 - 24 - 140 - 50 = 386.
        AddColumn(kIdPathList, "Path", std::max(40, width - 24 - 2 * delay - number));
        AddColumn(kIdPathList, "LH-Delay", delay);
        AddColumn(kIdPathList, "HL-Delay", delay);
        // Only a schematic shows its paths in a colour of its own.
        EnableControl(kIdPathColor, dynamic_cast<CCirDoc*>(document_) != nullptr);
        const platform::Size panel = PanelSize();
        // The size as built becomes the smallest layout, and the space under the buttons becomes
        // the margin OnSize keeps. Both must be measured before initialised_ lets OnSize move
        // controls.
        minimum_ = panel;
        bottomMargin_ = panel.cy - GetItemRect(kIdPathHelp).bottom;
        initialised_ = true;
        Enumerate();
        Fill();
        if (Count(kIdPathList) > 0) SetSel(kIdPathList, 0);
        // Called directly so the first path is lit without depending on a selection notice; -1
        // clears what an earlier dialog left lit when the list is empty.
        Highlight(Count(kIdPathList) > 0 ? 0 : -1);
        return true;
    }
    void OnCancel() override { Close(); }
    // The list takes the new room; the buttons stay one row, centred under it.
    void OnSize(int width, int height) override {
        CDialog2::OnSize(width, height);
        if (!initialised_ || !IsBuilt()) return;
        // A window smaller than the original keeps the original layout and is cut off, so the
        // controls never overlap.
        width = std::max(width, minimum_.cx);
        height = std::max(height, minimum_.cy);
        const platform::Rect list = GetItemRect(kIdPathList);
        const platform::Rect close = GetItemRect(kIdPathClose);
        const int buttonHeight = close.Height(), buttonWidth = close.Width();
        const int gap = GetItemRect(kIdPathColor).left - close.right;
        // One margin lies under the buttons and one between them and the list. With height 400,
        // margin 10 and buttons 24 high, the list ends at 356 and the buttons run from 366 to 390.
        MoveControl(kIdPathList, {list.left, list.top, width - list.left,
                                  std::max(list.top + 1, height - 2 * bottomMargin_ - buttonHeight)});
        const int top = height - bottomMargin_ - buttonHeight;
        int x = (width - 3 * gap - 4 * buttonWidth) / 2;
        for (int id : {kIdPathClose, kIdPathColor, kIdPathPrint, kIdPathHelp}) {
            MoveControl(id, {x, top, x + buttonWidth, top + buttonHeight});
            x += buttonWidth + gap;
        }
    }
    void OnControl(int id, platform::Notify what) override {
        // Fill changes the list while filling_ is set, and selection notices from that time must
        // not light half-listed paths.
        if (id == kIdPathList && what == platform::Notify::SelChanged && !filling_) {
            ShowRow(GetSel(kIdPathList));
            return;
        }
        if (what != platform::Notify::Clicked) return;
        if (id == kIdPathClose) Close();
        if (id == kIdPathColor) PickColor();
        if (id == kIdPathPrint) Print();
    }
    // Color...: the circuit's "Digital Path" colour, in which the selected
    // path is then shown again.
    bool PickColor() {
        auto* doc = dynamic_cast<CCirDoc*>(document_);
        if (!doc) return false;
        platform::ColorDialog chooser(GetPaletteColor(doc->fonts.digitalPath.color, true));
        if (chooser.DoModal(this) != 1) return false;
        // The circuit stores a palette index in one byte, not the chosen colour, so the result is
        // the nearest palette entry.
        doc->fonts.digitalPath.color = static_cast<uint8_t>(FindNearestColor(chooser.GetColor()));
        doc->MarkDirty();
        ShowRow(GetSel(kIdPathList));
        return true;
    }
    // A row out of range leaves the list's selection alone but still reaches ShowRow, which puts
    // the highlighting out.
    void SelectRow(int row) {
        if (row >= 0 && row < Count(kIdPathList)) SetSel(kIdPathList, row);
        ShowRow(row);
    }
    void ShowRow(int row) {
        // The item data holds the index into paths_ that Fill stored, so the lookup does not rest
        // on the row's position.
        Highlight(row < 0 || row >= Count(kIdPathList) ? -1 : static_cast<int>(GetItemData(kIdPathList, row)));
    }
    bool Print() {
        // Prints the texts as the list shows them, so the paper agrees with the screen and no
        // delay is computed again.
        std::vector<PathRow> rows;
        for (int r = 0; r < Count(kIdPathList); ++r)
            rows.push_back({GetCellText(kIdPathList, r, 0), GetCellText(kIdPathList, r, 1),
                            GetCellText(kIdPathList, r, 2), GetCellText(kIdPathList, r, 3)});
        if (rows.empty() || !document_) return false;
        const std::filesystem::path circuit(document_->PathName() ? document_->PathName() : "");
        platform::PrintSettings settings;
        settings.page.title = "Path";
        // Without a printer the list goes to a PDF beside the circuit: adder.cir gives
        // adder-paths.pdf in the same folder.
        if (platform::ListPrinters().empty()) {
            std::filesystem::path pdf = circuit;
            pdf.replace_filename(circuit.stem().string() + "-paths.pdf");
            settings.outputFile = pdf.string();
        }
        return PrintPathRows(rows, settings, circuit.filename().string());
    }
    void Close() {
        SaveWindowRect();
        CloseModeless();
        Release();
    }
    // The circuit the list was made from closes: the dialog goes with it.
    void DocumentGoing(CDoc*, bool intact) override {
        if (!intact) {
            // Only the pointer may be dropped; the compiled circuit goes
            // with the document's own release.
            kernel_.reset();
            paths_.clear();
            document_ = nullptr;
        }
        // With document_ already null, the Release below returns at once and touches neither the
        // listener list nor the compiled circuit of a document that is no longer intact.
        if (IsBuilt()) {
            SaveWindowRect();
            CloseModeless();
        }
        Release();
    }

private:
    // The compiled circuit was kept while the dialog was open.
    void Release() {
        // A null document_ means everything was given back already, which lets Close,
        // DocumentGoing and the destructor all call this in any order.
        if (!document_) return;
        document_->RemoveCloseListener(this);
        // The kernel was built from the compiled circuit, so it goes before that circuit is
        // released.
        kernel_.reset();
        paths_.clear();
        ReleaseCompiledCircuit(document_);
        ClearRunContext();
        document_ = nullptr;
    }
    // Leaves paths_ empty when there is no compiled circuit or kernel, or when a given end matches
    // no device. to_ counts only together with from_; with an open start it is ignored.
    void Enumerate() {
        paths_.clear();
        const CompiledCircuit* compiled = FindCompiledCircuit(document_);
        if (compiled) kernel_ = digital::MakeStaticKernel(*compiled, digital::DigitalOptions{}, digital::kPathTick);
        if (!kernel_) return;
        if (from_.Empty()) {
            // Exhausted room ends the walk with an empty list.
            if (digital::EnumerateAllPaths(*kernel_, paths_) != 0) paths_.clear();
            return;
        }
        const int from = pd_DeviceOf(*kernel_, *compiled, from_);
        if (from == 0) return;
        int to = 0;
        if (!to_.Empty() && (to = pd_DeviceOf(*kernel_, *compiled, to_)) == 0) return;
        // The paths found before room ran out are still listed.
        digital::EnumerateDigitalPaths(*kernel_, from, paths_);
        // The walk from the start knows nothing of the finish, so paths that do not reach it are
        // dropped afterwards.
        if (to != 0) digital::KeepPathsReaching(paths_, to);
    }
    void Fill() {
        filling_ = true;
        Reset(kIdPathList);
        for (size_t i = 0; i < paths_.size(); ++i) {
            // Uses the same tick that Enumerate gave the kernel; the two must stay equal for the
            // sums to come out in seconds.
            const digital::PathDelays delays = digital::SumPathDelays(*kernel_, paths_[i], digital::kPathTick);
            const int row = ControlPanel::Add(kIdPathList, digital::PathNumberText(i));
            SetItemData(kIdPathList, row, static_cast<intptr_t>(i));
            SetCellText(kIdPathList, row, 1, digital::PathPartsText(*kernel_, paths_[i]));
            SetCellText(kIdPathList, row, 2, pd_DelayText(delays.lh));
            SetCellText(kIdPathList, row, 3, pd_DelayText(delays.hl));
        }
        filling_ = false;
    }
    // Shows path `index` (-1: none) on the schematic: its parts and the
    // wires between them in the circuit's "Digital Path" colour, on the page
    // of its first part. Whatever an earlier path lit goes out first.
    void Highlight(int index) {
        auto* doc = dynamic_cast<CCirDoc*>(document_);
        const CompiledCircuit* compiled = document_ ? FindCompiledCircuit(document_) : nullptr;
        // Only a schematic can light parts, and DevicePart needs the compiled circuit to lead from
        // a device number to its part.
        if (!doc || !compiled || !kernel_) return;
        doc->SelectObjects(kSelectObjects | kSelectGridTexts, 0);
        // Runs over all pages, since the earlier path may have been lit on another one.
        for (PoolItem* item = doc->objects.first; item; item = item->next)
            if (item->type != kPoolItemDead) static_cast<SchematicObject*>(item)->state &= uint8_t(~kObjectHighlighted);
        if (index >= 0 && static_cast<size_t>(index) < paths_.size()) {
            const digital::DigitalPath& path = paths_[static_cast<size_t>(index)];
            for (size_t j = 0; j < path.size(); ++j) {
                SchematicObject* part = digital::DevicePart(*compiled, path[j]);
                // A device without a part on the schematic is passed over. If it is the first of
                // the path, the page shown does not change.
                if (!part) continue;
                if (j == 0)
                    if (auto* view = dynamic_cast<CCTView*>(doc->MainView()); view && part->page >= 0)
                        view->ShowPage(part->page);
                part->state |= kObjectHighlighted;
                SchematicObject* next = j + 1 < path.size() ? digital::DevicePart(*compiled, path[j + 1]) : nullptr;
                if (!next) continue;
                // Two neighbours may share several nodes, and each output node that has a drawn
                // pin on both parts gets its own wire search.
                for (int node : kernel_->device(path[j]).outputs) {
                    const SchPoint from = pd_PinOnNode(part, node), to = pd_PinOnNode(next, node);
                    if (from.x == kNoPin || to.x == kNoPin) continue;
                    // A fresh list for each node, so wires tried for one node do not block the
                    // search for the next.
                    std::vector<const SchematicObject*> visited;
                    pd_MarkWires(*doc, part->page, from, to, visited);
                }
            }
        }
        SchematicView().UpdateViews(doc);
    }

    CCTDoc* document_;
    PathEnd from_, to_;
    bool filling_ = false;
    platform::Size minimum_;
    int bottomMargin_ = 0;
    bool initialised_ = false;
    std::unique_ptr<digital::Kernel> kernel_;
    std::vector<digital::DigitalPath> paths_;
};

std::unique_ptr<CDigitalPathDlg> pd_instance;

// Tests the window as well as the pointer, because a closed dialog stays in pd_instance.
bool pd_Live() { return pd_instance && pd_instance->IsBuilt() && pd_instance->IsVisible(); }

}  // namespace

bool PrintPathDialogList() { return pd_Live() && pd_instance->Print(); }

void SelectPathRow(int row) {
    if (pd_Live()) pd_instance->SelectRow(row);
}

bool PickPathColor() { return pd_Live() && pd_instance->PickColor(); }

std::vector<std::string> WrapPathText(const std::string& text, int width,
                                      const std::function<int(std::string_view)>& measure) {
    // Width 0 turns wrapping off; PathPrinter passes it when the paper leaves the Path column no
    // room.
    if (width == 0 || measure(text) <= width) return {text};
    std::vector<std::string> pieces;
    std::string rest = text;
    // A text of blanks only becomes empty here, as npos + 1 wraps to 0, and then gives no pieces
    // at all.
    rest.erase(rest.find_last_not_of(' ') + 1);
    // Each piece is the longest run that fits, ended before a blank unless
    // a single word overflows the column on its own.
    while (!rest.empty()) {
        const size_t start = rest.find_first_not_of(' ');
        if (start == std::string::npos) break;
        rest.erase(0, start);
        // Starting at one character makes each round consume something, so the loop ends even when
        // not a single character fits.
        size_t take = 1;
        while (take < rest.size() && measure(std::string_view(rest).substr(0, take + 1)) <= width) ++take;
        if (take < rest.size() && rest[take] != ' ') {
            // The run stopped inside a word, so it goes back to the last blank. At one unit per
            // character and width 4, "U1 U2 U3" first takes "U1 U", falls back to "U1", and ends
            // as "U1", "U2", "U3".
            const size_t blank = rest.find_last_of(' ', take - 1);
            if (blank != std::string::npos && blank > 0) take = blank;
        }
        pieces.push_back(rest.substr(0, take));
        rest.erase(0, take);
    }
    return pieces;
}

namespace {

// Pages of the printed list: a header on each, rows one line each.
class PathPrinter {
public:
    PathPrinter(platform::PrintJob& job, std::string fileName) : job_(job), fileName_(std::move(fileName)) {}

    bool Print(const std::vector<PathRow>& rows) {
        platform::DrawSurface& page = Setup();
        const auto measure = [this](std::string_view text) { return job_.Page().GetTextExtent(text).cx; };
        int widest = 0;
        for (const PathRow& row : rows) widest = std::max(widest, measure(row[1]));
        const int delay = measure("XX-Delay ");
        const int blank = measure(" ");
        // The Path column starts one delay column in, so three delay widths
        // stay beside it and the HL column ends on the paper.
        const int path = std::max(0, std::min(widest + blank, page.DeviceSize().cx - 3 * delay));
        // On paper 1000 wide with delay columns of 100 and a long path, path is 700 and the
        // columns start at 0, 100, 800 and 900, so the last one ends at 1000.
        columns_ = {0, delay, delay + path, 2 * delay + path};
        // Counts the title and heading lines too, so at least 3 leaves room for one row. Paper
        // 3300 high with lines of 50 gives 66 lines, 64 of them for rows.
        linesPerPage_ = std::max(3, page.DeviceSize().cy / lineHeight_);
        for (const PathRow& row : rows) {
            if (!Header()) return false;
            // Written before line_ moves on, which puts the number and both delays beside the
            // first piece of a wrapped path.
            for (int c : {0, 2, 3})
                if (!row[static_cast<size_t>(c)].empty()) Text(c, row[static_cast<size_t>(c)]);
            // A blank's width is kept free before the delay columns.
            const std::vector<std::string> pieces =
                WrapPathText(row[1], path > 0 ? std::max(1, path - blank) : 0, measure);
            for (size_t i = 0; i < pieces.size(); ++i) {
                // A wrapped path may run over the end of a page; the first piece needs no test, as
                // the row has just made one.
                if (i > 0 && !Header()) return false;
                Text(1, pieces[i]);
                ++line_;
            }
            // A path text without pieces still uses up its line, or the next row would be printed
            // over its number and delays.
            if (pieces.empty()) ++line_;
        }
        return ok_;
    }

private:
    platform::DrawSurface& Setup() {
        platform::DrawSurface& page = job_.Page();
        platform::FontDesc font;
        font.face = "DejaVu Sans";
        // Ten points at the page's resolution: 600 pixels per inch give -(6000 / 72) = -83.
        font.height = -(10 * page.PixelsPerInchY() / 72);
        page.SetFont(font);
        page.SetBackgroundMode(platform::BackgroundMode::Transparent);
        page.SetTextColor(platform::MakeColor(0, 0, 0));
        lineHeight_ = std::max(1, page.GetTextExtent("Xg").cy);
        return page;
    }
    void Text(int column, const std::string& text) {
        job_.Page().TextOut({columns_[static_cast<size_t>(column)], line_ * lineHeight_}, text);
    }
    // Starts a page when the current one is full (or none is started yet).
    bool Header() {
        // The job already has its first page, so first_ only skips NewPage and lets the headings
        // be written.
        if (!first_ && line_ < linesPerPage_) return true;
        if (!first_) {
            if (!job_.NewPage()) ok_ = false;
            if (!ok_) return false;
            // Font, colour and background mode are set again for each new page; the column
            // positions stay those of the first.
            Setup();
        }
        first_ = false;
        ++pageNumber_;
        char title[64];
        // The number is padded to two places, so the file name starts at the same character up to
        // page 99.
        std::snprintf(title, sizeof title, "Page %-2d  ", pageNumber_);
        line_ = 0;
        job_.Page().TextOut({0, 0}, title + fileName_);
        line_ = 1;
        const char* const titles[] = {"No.", "Path", "LH-Delay", "HL-Delay"};
        for (int c = 0; c < 4; ++c) Text(c, titles[c]);
        line_ = 2;
        return true;
    }

    platform::PrintJob& job_;
    std::string fileName_;
    std::array<int, 4> columns_{};
    int lineHeight_ = 1, linesPerPage_ = 1, line_ = 0, pageNumber_ = 0;
    bool first_ = true, ok_ = true;
};

}  // namespace

bool PrintPathRows(const std::vector<PathRow>& rows, const platform::PrintSettings& settings,
                   const std::string& fileName) {
    if (rows.empty()) return false;
    platform::PrintJob job;
    if (!job.Begin(settings)) {
        Reporter().Report(Message(kResultWriteError).Args(job.ErrorText()));
        return false;
    }
    PathPrinter printer(job, fileName);
    // Print fails when a new page cannot be started; the job is then aborted instead of ended.
    if (!printer.Print(rows)) {
        job.Abort();
        return false;
    }
    return job.End();
}

namespace {

int pd_Open(CCTDoc* document, PathEnd from, PathEnd to) {
    // A visible dialog is only brought up again: the document and ends passed in are ignored until
    // it is closed.
    if (pd_Live()) {
        pd_instance->Show(platform::show::Show);
        return 0;
    }
    // Must come before compiling. An old object that still holds its document releases that
    // document's compiled circuit here, which would otherwise hit the new one.
    pd_instance.reset();
    if (!document) return 0;
    document->MakeCurrent();
    // Set for this compilation alone and cleared before the result is looked at, so a failed run
    // does not leave it on for the next analysis.
    document->build.pathAnalysis = true;
    // Paths run through the gates inside subcircuits and macros: everything expands.
    const int result = RunCircuitCompiler(document, 1);
    document->build.pathAnalysis = false;
    if (result != 0) {
        // kResultShown means the user has seen the message already, so it is not reported twice.
        if (result != kResultShown) Reporter().Report(Message(result));
        ReleaseCompiledCircuit(document);
        ClearRunContext();
        return result;
    }
    pd_instance = std::make_unique<CDigitalPathDlg>(document, std::move(from), std::move(to));
    // Dropping the object also releases the compiled circuit, through its destructor.
    if (!pd_instance->CreateModeless()) pd_instance.reset();
    return 0;
}

class pd_ClickedPaths final : public DigitalPathPort {
public:
    // The result can be dropped because pd_Open has reported any compile error itself.
    void OpenPaths(CCTDoc* document, SchematicObject* from, SchematicObject* to) override {
        pd_Open(document, PathEnd{from, {}}, PathEnd{to, {}});
    }
};

}  // namespace

int OpenPathDialog(CCTDoc* document, const std::string& from, const std::string& to) {
    return pd_Open(document, PathEnd{nullptr, from}, PathEnd{nullptr, to});
}

int OpenPathDialog(CCTDoc* document, SchematicObject* from, SchematicObject* to) {
    return pd_Open(document, PathEnd{from, {}}, PathEnd{to, {}});
}

void InstallPathDialog() {
    // Static, because the installed pointer is used long after this function returns.
    static pd_ClickedPaths paths;
    InstallDigitalPaths(&paths);
}

void ClosePathDialog() {
    // A built but hidden window is closed too, which pd_Live would miss; the reset then destroys
    // the object in either case.
    if (pd_instance && pd_instance->IsBuilt()) pd_instance->Close();
    pd_instance.reset();
}

bool PathDialogOpen() { return pd_Live(); }

int PathRowCount() { return pd_Live() ? pd_instance->Count(kIdPathList) : 0; }

std::string PathCellText(int row, int column) {
    // PathRowCount is 0 without a live dialog, so the row test also guards the use of pd_instance
    // below.
    if (row < 0 || row >= PathRowCount() || column < 0 || column > 3) return "";
    return pd_instance->GetCellText(kIdPathList, row, column);
}

std::vector<std::string> PathDialogLayoutFaults() {
    return pd_Live() ? pd_instance->LayoutFaults() : std::vector<std::string>{};
}

void ResizePathDialog(int width, int height) {
    if (pd_Live()) pd_instance->SetPanelSize({width, height});
}

platform::Rect PathDialogControlRect(int id) { return pd_Live() ? pd_instance->GetItemRect(id) : platform::Rect{}; }
