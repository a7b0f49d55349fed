// Numeric Output (F5) of a performance window: the "Numeric Output" dialog
// names the file (the circuit's name and the window's title, in the first
// data folder), the table of every curve's values run by run is written into
// it and shown in a text window.
#pragma once

#include <string>

#include "shell/dialogs.h"

class CPMDoc;

enum PerformanceNumericOutputControl : int {
    kPerfNumOutFileEdit = 115,
    kPerfNumOutBrowse = 1363,
};

class CPFMNumOutDlg : public CDialog2 {
public:
    // `name` is shown and, after OK, holds the name the user accepted.
    CPFMNumOutDlg(std::string& name, int analysisKind, platform::Window* parent);
    bool OnInitDialog() override;
    void OnControl(int id, platform::Notify what) override;
    void OnOK() override;

private:
    std::string& name_;
    int kind_;
};

// The file the table goes to by default: "<circuit> <title>.<k>NO" in the
// first data folder; empty when the window has no analysis.
std::string PerformanceTablePath(CPMDoc& doc);
// Writes the table into `path` (through a temporary file) and shows it: 0,
// or a result code (reported already when kResultShown).
int WritePerformanceTable(CPMDoc& doc, const std::string& path);
// The command: the dialog, then the table. Nothing without curves.
void PerformanceNumericOutput(CPMDoc& doc, platform::Window* parent);
