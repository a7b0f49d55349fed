// The window side of circuit documents: their template with its frame and
// view, the circuit document's start-up, the measuring of texts on a drawing
// surface, and the adapters of Help > Statistics and the .PATH statements
// over the windows on the desktop.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/port.h"
#include "document/cirdoc.h"
#include "document/circuitfile.h"
#include "document/cirio.h"
#include "document/docmessages.h"
#include "document/docstats.h"
#include "document/dotpathwriter.h"
#include "document/parts.h"
#include "platform/app.h"
#include "platform/draw.h"
#include "platform/image.h"
#include "shell/ui/app.h"
#include "shell/ui/fonts.h"
#include "shell/ui/pathsdlg.h"
#include "shell/report.h"
#include "shell/ui/statsdlg.h"

// ---- template and creation ------------------------------------------------------------------------

namespace {

bool cd_PrepareCircuit(CDoc& document) {
    auto* doc = dynamic_cast<CCTDoc*>(&document);
    return !doc || AnalysisDocuments().AttachAnalysisDocument(doc);
}

// Circuits are made by the circuit template registered now.
class cw_CircuitWindows final : public CircuitWindowsPort {
public:
    CCirDoc* NewDocument() override {
        const DocumentTemplate* t = FindDocumentTemplate(kDocCircuit);
        if (!t || !t->createDocument) return nullptr;
        std::unique_ptr<CDoc> doc = t->createDocument();
        auto* circuit = dynamic_cast<CCirDoc*>(doc.get());
        if (!circuit) return nullptr;
        doc.release();
        return circuit;
    }
    CCirDoc* OpenWindow(const char* title) override {
        return dynamic_cast<CCirDoc*>(CreateDocumentOfKind(kDocCircuit, title));
    }
};

}  // namespace

void RegisterCircuitTemplate() {
    DocumentTemplate t = MakeDocumentTemplate<CCirDoc, CCTFrame, CCTView>(kDocCircuit);
    t.prepareDocument = cd_PrepareCircuit;
    RegisterDocumentTemplate(std::move(t));
    static cw_CircuitWindows windows;
    InstallCircuitWindows(&windows);
}

// ---- measuring texts ----------------------------------------------------------------------------

namespace {

// With the window layer running a text is measured on a drawing surface;
// without it the document's plain estimate answers.
class cw_SurfaceMetrics final : public TextMetricsPort {
public:
    void MeasureText(const FontSpec& font, const char* text, int* width, int* height) override {
        if (platform::Application::Instance()) {
            platform::Image image(1, 1);
            if (auto surface = platform::CreateImageSurface(image)) {
                surface->SetFont(CreateFontFromSpec(font));
                *width = surface->GetTextExtent(text).cx;
                *height = surface->LineHeight();
                return;
            }
        }
        EstimateTextSize(font, text, width, height);
    }
};

// ---- the desktop's adapters --------------------------------------------------------------------

class ds_Statistics final : public StatisticsPort {
public:
    void AppendCircuitStatistics(std::vector<std::string>& lines) override {
        const RunContext& run = CurrentRunContext();
        const CCTDoc* document = dynamic_cast<CCTDoc*>(run.circuitDocument);
        if (!document) document = dynamic_cast<CCTDoc*>(GetActiveDocument());
        if (!document) return;
        AppendComponentStatistics(*document, run.circuitDocument && run.analysisDocument, lines);
    }
};

class dw_Writer final : public DotPathWriterPort {
public:
    int WriteDotPaths(const bool checked[3], const std::string statements[3]) override {
        auto* document = dynamic_cast<CCTDoc*>(GetTopCircuitDocument());
        if (!document) return 0;
        return WriteDotPathStatements(document, checked, statements);
    }
};

// Messages name the file of the current circuit's source entry they are about.
class cd_SourceFiles final : public MessageSourceFiles {
public:
    bool SourceEntry(int index, const char** instanceName, const char** fileName) override {
        CCTDoc* doc = CurrentCircuitDocument();
        if (!doc || index < 0 || size_t(index) >= doc->sourceFiles.size()) return false;
        const SourceFileEntry& e = doc->sourceFiles[size_t(index)];
        if (instanceName) *instanceName = e.instanceName.c_str();
        if (fileName) *fileName = e.fileName.c_str();
        return true;
    }
};

}  // namespace

void InstallDocumentStatistics() {
    static ds_Statistics statistics;
    InstallStatistics(&statistics);
}

void InstallDotPathWriterOfCircuits() {
    static dw_Writer writer;
    InstallDotPathWriter(&writer);
}

// ---- start-up ----------------------------------------------------------------------------------

void InstallCircuitDocument() {
    RegisterDocumentMessages();
    RegisterCircuitTemplate();
    InstallDocumentTextSource();
    static cd_SourceFiles sourceFiles;
    InstallReportSourceFiles(&sourceFiles);
    InstallCircuitFile();
    InstallDotPathWriterOfCircuits();
    InstallDocumentStatistics();
    static cw_SurfaceMetrics metrics;
    InstallTextMetrics(&metrics);
    InstallPlatformSavePrompt();
}
