/*
 * Two entry points share one piece of state, the installed test circuit runner. The batch
 * translation checks an IBIS file, lets the translator write its library into memory, collects
 * whatever is missing, and replaces the file on disk only when nothing is. The translator is
 * handed the installed runner, which loads a test circuit, runs it and returns its curves, so the
 * runner has to be installed before a batch translation that needs it. Failures in the batch path
 * are reported here and come back as an already shown result.
 */
#include "app/ibisjobs.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/session.h"
#include "analysis/start.h"
#include "compiler/defines.h"
#include "compiler/spicereader.h"
#include "compiler/support.h"
#include "core/filestream.h"
#include "core/paths.h"
#include "core/report_port.h"
#include "core/result.h"
#include "document/ctdoc.h"
#include "document/spicedoc.h"
#include "ibis/filecheck.h"
#include "ibis/translator.h"
#include "plots/g2ddoc.h"
#include "plots/plotdocuments.h"
#include "shell/report.h"

namespace {

// Reads the test circuit as a SPICE text, runs its transient hidden and hands
// back its curves in .PLOT order; the session and the circuit end with it.
class app_IbisRunner final : public ibis::TestCircuitRunner {
public:
    int RunTransient(const std::string& path, ibis::RunCurves& curves, std::string& message) override {
        std::unique_ptr<CCTDoc> document;
        // A failed load returns before the analysis kind is set or a session opened, so there is
        // nothing to undo.
        if (int rc = LoadSpiceTextDocument(path.c_str(), &document)) {
            message = "cannot read the test circuit " + path;
            return rc;
        }
        AnalysisStartMode hidden;
        hidden.hidden = true;
        SetAnalysisKind(0);
        // Stays 1 unless the run returns 0 and a plot document exists; a run that ends well
        // without a plot is still a failure.
        int result = 1;
        {
            // The inner block ends the session while the document it was opened on is still alive
            // and compiled.
            std::unique_ptr<analysis::AnalysisSession> session = analysis::OpenSession(document.get(), 0, hidden);
            const int ran = session ? RunSession(*session) : -1;
            if (ran == 0) {
                if (CG2DDoc* plot = AnalysisDocumentOf(document.get())) {
                    for (const PlotCurve& c : plot->Curves) {
                        auto& points = curves.curves.emplace_back();
                        // PointIndex is the index of the last point, not a count: 4 gives five
                        // points, and -1 gives an empty curve.
                        for (int i = 0; i <= c.PointIndex; ++i)
                            points.emplace_back(plot->GetValue(c.DataColumn[kSlotX], i),
                                                plot->GetValue(c.DataColumn[kSlotY], i));
                    }
                    // The start time is the first X value of the first curve; without points
                    // tStart keeps the caller's value.
                    if (!curves.curves.empty() && !curves.curves.front().empty())
                        curves.tStart = curves.curves.front().front().first;
                    result = 0;
                }
            }
            if (result)
                message = "the transient run of the test circuit " + path +
                          (session ? " failed (" + std::to_string(ran) + ")" : " could not start");
            analysis::CloseSession(std::move(session));
        }
        // Success and failure both pass through here, after the session has closed and before the
        // document is destroyed.
        ClearCompileArrays(document.get(), kClearAllCompileArrays);
        ReleaseSpiceReader(document.get());
        ReleaseDefineTable(document.get());
        SetAnalysisKind(-1);
        return result;
    }
};

}  // namespace

void InstallIbisTestCircuitRunner() {
    // Static because only its address is installed: the runner must outlive the call.
    static app_IbisRunner runner;
    ibis::InstallTestCircuitRunner(&runner);
}

int TranslateIbisFileInBatch(const char* path) {
    // Nobody reads the check log of a batch job: it stays in memory.
    ibis::IbisFileCheck check;
    if (ibis::RunIbisFileCheck(check, path, "", false) != 0) {
        if (check.unreadable)
            ReportMessage(FormattedMessage("unable to open file %s.").Args(path));
        else
            ReportMessage(FormattedMessage("%s: IBIS Version Cannot Be Determined.").Args(path));
        return kResultShown;
    }
    ibis::IBIS* root = check.checker.Current();
    std::string output = path;
    const size_t slash = output.rfind('/');
    const size_t dot = output.rfind('.');
    // Only a dot after the last slash starts an extension: "a/b.ibs" becomes "a/b.lib", while
    // "a.b/c" keeps its directory and becomes "a.b/c.lib".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) output.erase(dot);
    output += ".lib";
    std::ostringstream text;
    ibis::TranslateOptions options;
    options.golden = true;
    options.points = 400;
    options.outputPath = output;
    options.testCircuitPath = ibis::TestCircuitPath();
    // A library without the models the file declares would replace an
    // earlier one with less: such a translation is refused, naming what is
    // missing, and writes nothing.
    std::vector<std::string> missing;
    // Zero means that no table was cut.
    if (const unsigned long cut = check.checker.FirstCutTableLine())
        missing.push_back("a table holds more than " + std::to_string(ibis::kMostTableRows) + " rows (line " +
                          std::to_string(cut) + ")");
    if (!root || root->components.empty())
        missing.push_back("the file holds no [Component]");
    if (root && !root->components.empty()) {
        ibis::Translator translator(*root, ibis::InstalledTestCircuitRunner());
        translator.Prepare();
        const ibis::CMPNT& component = *root->components.front();
        std::vector<const ibis::PIN*> pins;
        for (const ibis::PIN& pin : component.pins) pins.push_back(&pin);
        translator.Write(text, &component, ibis::BuildListRows(*root, pins), options);
        // Problems are reported but do not stop the library from being written; only entries in
        // `missing` do.
        for (const std::string& problem : translator.Problems())
            ReportMessage(FormattedMessage("%s: %s").Args(path, problem.c_str()));
        for (const std::string& name : translator.MissingModels())
            missing.push_back("no [Model] " + name + " as its pins name");
        for (const std::string& name : translator.UntranslatedModels())
            missing.push_back("[Model] " + name + " was not translated");
        if (pins.empty()) missing.push_back("[Component] " + component.name + " lists no pin");
    }
    // The test circuit's run leaves its output beside it: nothing of it is kept.
    ibis::RemoveTestCircuitFiles();
    if (!missing.empty()) {
        for (const std::string& what : missing)
            ReportMessage(FormattedMessage("%s: %s; %s is left as it was.").Args(path, what.c_str(), output.c_str()));
        return kResultShown;
    }
    // Written whole through a temporary file, so a failure leaves any earlier library as it was.
    if (const int rc = ReplaceFileContents(output.c_str(), text.str())) {
        // Codes strictly between the two bounds carry an errno as an offset: kResultErrnoBase + 13
        // is worded by strerror(13). Others get the general text.
        const bool systemError = rc > kResultErrnoBase && rc < kResultErrnoBase + kRunTimeErrorCount;
        ReportMessage(FormattedMessage("Error in writing file %s: %s.")
                          .Args(output.c_str(), systemError ? std::strerror(rc - kResultErrnoBase) : "write failed"));
        return kResultShown;
    }
    return 0;
}
