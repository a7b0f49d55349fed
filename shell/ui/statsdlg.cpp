/*
 * Composes a few lines of text about the program and the machine, lets the installed port append
 * the circuit's, and shows them in a list box. The lines are gathered when OnInitDialog runs, so
 * an open list does not follow later changes.
 */
#include "shell/ui/statsdlg.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/port.h"
#include "platform/dialog.h"
#include "shell/ui/mainframe.h"

namespace {

using platform::ControlDesc;
using platform::ControlKind;

// One position for the whole program, handed to each dialog by address, so it has to outlive them
// all.
platform::Point st_position{-1, -1};

class NullStatistics final : public StatisticsPort {
public:
    void AppendCircuitStatistics(std::vector<std::string>&) override {}
};
PortSlot<StatisticsPort, NullStatistics> st_port{"StatisticsPort", PortFill::kAtStartup};

// The date this build was made ("Dec 15 2026"): the compiler's date of the
// build, its day without the padding blank of days below 10.
std::string st_BuildDate() {
    std::string date = __DATE__;
    // __DATE__ pads a one-digit day with a blank at index 4, which makes a double blank; erasing
    // it leaves "Dec 5 2026".
    if (date.size() > 4 && date[4] == ' ') date.erase(4, 1);
    return date;
}

double st_InstalledMegabytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf answers -1 for a value it cannot give; the list then shows 0.000 MEG.
    if (pages <= 0 || pageSize <= 0) return 0.0;
    // Multiplying as doubles keeps the product from overflowing a long; 4194304 pages of 4096
    // bytes give 16384.
    return static_cast<double>(pages) * static_cast<double>(pageSize) / 1048576.0;
}

}  // namespace

StatisticsPort& Statistics() { return st_port.Get(); }
StatisticsPort* InstallStatistics(StatisticsPort* port) { return st_port.Install(port); }

std::vector<std::string> ComposeStatisticsLines() {
    std::vector<std::string> lines;
    char line[100];
    std::snprintf(line, sizeof line, "Version = %s", kProductVersion);
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "Executable date = %s", st_BuildDate().c_str());
    lines.emplace_back(line);
    std::snprintf(line, sizeof line, "RAM memory installed = %.3f MEG", st_InstalledMegabytes());
    lines.emplace_back(line);
    Statistics().AppendCircuitStatistics(lines);
    return lines;
}

CStatisticsDlg::CStatisticsDlg(platform::Window* parent) : CDialog2(kStatisticsTemplate, &st_position, parent) {
    platform::DialogDesc desc;
    desc.caption = "Statistics";
    desc.cx = 220;
    desc.cy = 180;
    desc.controls.push_back(ControlDesc{ControlKind::ListBox, kStatisticsList, "", 7, 7, 206, 145, 0});
    desc.controls.push_back(ControlDesc{ControlKind::DefaultButton, kStatisticsClose, "&Close", 85, 158, 50, 14, 0});
    SetDescription(std::move(desc));
}

bool CStatisticsDlg::OnInitDialog() {
    CDialog2::OnInitDialog();
    // The lines built from the local buffer already fit in 99 characters, so the cut can only
    // shorten what the port appended.
    for (const std::string& line : ComposeStatisticsLines()) Add(kStatisticsList, line.substr(0, 99));
    return true;
}

void CStatisticsDlg::OnControl(int id, platform::Notify what) {
    if (id == kStatisticsClose && what == platform::Notify::Clicked) {
        EndDialogSavingRect(0);
        return;
    }
    CDialog2::OnControl(id, what);
}

void OnStatistics(platform::Window* parent) {
    CStatisticsDlg dialog(parent);
    dialog.DoModal();
}
