// What the Save Curves page of a 2D plot's Properties sheet does, apart from
// its controls: each curve's run choice and save values (name, point count,
// actual points, selected) live in its `Selection` record of the sheet's
// working copies; Save appends the selected curves of their chosen runs to a
// waveform file through the installed curve-file writer.
#pragma once

#include <string>
#include <vector>

#include "plots/plotprops.h"

struct PlotCurve;
struct PlotSource;

namespace plotprops {

class SaveCurvesRules {
public:
    explicit SaveCurvesRules(SheetState& sheet);

    // The curves the page lists (not digital), as indexes of the copies.
    std::vector<int> ListedCurves() const;
    // Curves without a name yet get "<Y> vs <X>", actual points and no
    // selection (their run choice starts at the first cases).
    void InitialiseCurves();
    // The file the page starts with: the document's waveform file, else the
    // circuit's path, either with the extension USR.
    std::string InitialFile() const;
    // The run choice of a working copy as a source, and back.
    static PlotSource SourceOf(const PlotCurve& curve);
    static void TakeCases(PlotCurve& curve, const PlotSource& source);
    // The first run of a curve's choice.
    int FirstRun(const PlotCurve& curve) const;
    // With actual points on, the point count becomes that of the first chosen
    // run; the count the points edit shows.
    int RefreshPoints(int curve);
    // Whether the points edit is enabled for a curve (not for transform
    // curves, nor with actual points on).
    bool PointsEditable(int curve) const;
    // The "Number of Points" text: rounded to the nearest integer, halves
    // away from zero; an unreadable text gives 0.
    static int PointsOfText(const std::string& text);

    struct SaveResult {
        int written = 0;   // waveforms appended
        int skipped = 0;   // selected curves with no point count
        int failure = 0;   // the first failure's code
    };
    // Saves every selected, listed curve into `file` and stores the page's
    // values into the document (Saved is set when a selected curve was met).
    SaveResult Save(const std::string& file);
    // The working copies' save values and run choices into the document's
    // curves and their curve rows (OK, and after every save).
    void StoreCurves();
    // Cancel: unless something was saved, the curves get back their values
    // of the opening.
    void Cancel();
    // The document's waveform file becomes `file`.
    void StoreFile(const std::string& file);

    bool Saved = false;

private:
    SheetState& sheet_;
};

}  // namespace plotprops
