// The composition root's lower half: the ports and start-up steps of the
// simulator (expressions, models, the compiler, the engine and the devices),
// the documents a run reads, analysis control, the run's curves and numeric
// output, stepping and Monte Carlo runs, and the batch jobs. Nothing here
// needs the window layer: the program without windows runs on this alone.
#include "app/engine.h"

#include "app/ibisjobs.h"
#include "core/startup_registry.h"
#include "ibis/filecheck.h"

#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analysis/globalsettings.h"
#include "analysis/logs.h"
#include "analysis/messages.h"
#include "analysis/runoutput.h"
#include "analysis/session.h"
#include "analysis/start.h"
#include "compiler/analysisstmts.h"
#include "compiler/compiled.h"
#include "compiler/defines.h"
#include "compiler/devicelinks.h"
#include "compiler/driver.h"
#include "compiler/messages.h"
#include "compiler/quantities.h"
#include "compiler/spicereader.h"
#include "compiler/stmtstate.h"
#include "compiler/support.h"
#include "core/cmdline.h"
#include "core/desktop.h"
#include "core/filestream.h"
#include "core/memory.h"
#include "core/report_port.h"
#include "core/result.h"
#include "core/services.h"
#include "core/startup_registry.h"
#include "devices/loads.h"
#include "devices/opamp.h"
#include "digital/circuit.h"
#include "document/cirio.h"
#include "document/cirdoc.h"
#include "document/ctdoc.h"
#include "document/docmessages.h"
#include "document/iodoc.h"
#include "document/parts.h"
#include "document/spicedoc.h"
#include "engine/breakpoints.h"
#include "engine/messages.h"
#include "expr/derivative.h"
#include "expr/messages.h"
#include "expr/paramvalue.h"
#include "expr/services.h"
#include "expr/startup.h"
#include "models/libindex.h"
#include "models/messages.h"
#include "models/modelstmt.h"
#include "models/startup.h"
#include "multirun/curveimport.h"
#include "multirun/optimizer.h"
#include "multirun/parallel.h"
#include "multirun/perfexpr.h"
#include "multirun/series.h"
#include "platform/dialog.h"
#include "plots/g2ddoc.h"
#include "plots/plotdocuments.h"
#include "shell/batch.h"
#include "shell/batchlog.h"
#include "shell/report.h"

namespace {

// Batch jobs: SPICE texts open hidden, schematic circuits in their windows as
// File > Open opens them (where there are windows); each analysis starts, runs
// to its end and closes, and the simulator's counters go to the log. A text
// job's pages keep the text they read where no text editor is installed.
class app_BatchJobs final : public BatchJobsPort {
public:
    CDoc* OpenJob(const char* path, int kind) override {
        if (kind == kDocCircuit && !IsSpiceTextName(path)) {
            if (!windows_) {
                ReportMessage(MessageRequest(kResultNotBuilt).Args(path));
                return nullptr;
            }
            CDoc* document = windows_->OpenCircuit(path, kind);
            if (document) circuits_.push_back(document);
            return document;
        }
        if (kind != kDocText && !IsSpiceTextName(path)) {
            ReportMessage(MessageRequest(kResultNotBuilt).Args(path));
            return nullptr;
        }
        TextJob job;
        if (int rc = LoadSpiceTextDocument(path, &job.document, &job.ending)) {
            if (rc != kResultShown) ReportMessage(MessageRequest(rc).Args(path));
            return nullptr;
        }
        CDoc* opened = job.document.get();
        jobs_.push_back(std::move(job));
        return opened;
    }
    void CloseJob(CDoc* document) override {
        // A session still open on the job ends before its circuit goes.
        if (std::unique_ptr<analysis::AnalysisSession> session = TakeSession(document))
            analysis::CloseSession(std::move(session));
        for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
            if (it->document.get() != document) continue;
            ClearCompileArrays(it->document.get(), kClearAllCompileArrays);
            ReleaseSpiceReader(it->document.get());
            ReleaseDefineTable(it->document.get());
            jobs_.erase(it);
            return;
        }
        for (auto it = circuits_.begin(); it != circuits_.end(); ++it) {
            if (*it != document) continue;
            circuits_.erase(it);
            // Saved when /SAVE asked for it; otherwise what the runs changed is
            // not the user's to be asked about with nobody there.
            document->SetModifiedFlag(false);
            document->OnCloseDocument();
            return;
        }
    }
    int RunAnalysis(CDoc* job, int analysis, BatchRunFigures* figures) override {
        auto* document = dynamic_cast<CCTDoc*>(job);
        if (!document) return kResultNotBuilt;
        AnalysisStartMode hidden;
        hidden.hidden = true;
        SetAnalysisKind(analysis);
        // The job owns its session from here to CloseAnalysis.
        std::unique_ptr<analysis::AnalysisSession> opened = analysis::OpenSession(document, analysis, hidden);
        if (!opened) return kResultShown;
        analysis::AnalysisSession& session = *opened;
        sessions_.push_back(std::move(opened));
        const int ran = RunSession(session);
        const CG2DDoc* plot = AnalysisDocumentOf(document);
        if (const CompiledCircuit* compiled = session.Compiled()) figures->analogNodes = compiled->analogNodeCount;
        figures->iterations = static_cast<unsigned long>(session.engine.TotalIterations);
        figures->runSeconds = session.runTime;
        figures->outputNotWritten = session.numericOutput.WriteFailed();
        if (plot) {
            figures->rejected = static_cast<unsigned long>(plot->RejectedPointCount);
            figures->solutions = static_cast<unsigned long>(plot->AcceptedPointCount + plot->RejectedPointCount);
        }
        return ran;
    }
    void PrintCircuit(CDoc* job) override {
        if (windows_)
            windows_->PrintCircuit(job);
        else
            ReportMessage(MessageRequest(kResultNotBuilt));
    }
    void PrintAnalysis(CDoc* job) override {
        if (!windows_) {
            ReportMessage(MessageRequest(kResultNotBuilt));
            return;
        }
        // The plot prints as its session's run left it.
        if (analysis::AnalysisSession* session = SessionOf(job)) {
            analysis::SessionRunScope scope(*session);
            windows_->PrintAnalysis(job);
        } else {
            windows_->PrintAnalysis(job);
        }
    }
    void CloseAnalysis(CDoc* job) override {
        if (std::unique_ptr<analysis::AnalysisSession> session = TakeSession(job))
            analysis::CloseSession(std::move(session));
        else if (auto* document = dynamic_cast<CCTDoc*>(job))
            ::CloseAnalysis(document);  // an analysis the job started in the windows' place
        SetAnalysisKind(-1);
    }
    std::unique_ptr<analysis::AnalysisSession> TakeSession(CDoc* job) {
        for (auto it = sessions_.begin(); it != sessions_.end(); ++it) {
            if ((*it)->document != job) continue;
            std::unique_ptr<analysis::AnalysisSession> session = std::move(*it);
            sessions_.erase(it);
            return session;
        }
        return nullptr;
    }
    analysis::AnalysisSession* SessionOf(CDoc* job) const {
        for (const auto& session : sessions_)
            if (session->document == job) return session.get();
        return nullptr;
    }
    // Back to the file it came from, through a temporary file renamed into
    // place. A text job is never edited: its text goes back as it was read,
    // in its own line ends. A circuit saves itself and reports its failures.
    int SaveDocument(CDoc* job) override {
        for (const TextJob& text : jobs_) {
            if (text.document.get() != job) continue;
            struct PageCopy {
                char* text;
                ~PageCopy() { FreeString(&text); }
            } page{CopyTextPageText(text.document.get(), 0)};
            try {
                const std::string bytes = ConvertLineEndings(page.text ? page.text : "", text.ending);
                return ReplaceFileContents(text.document->pathName, bytes) == 0 ? 0 : kResultWriteError;
            } catch (const std::bad_alloc&) {
                return kResultNoMemory;
            }
        }
        auto* document = dynamic_cast<CIODoc*>(job);
        return document ? document->SaveToPath(nullptr) : kResultNotBuilt;
    }
    int TranslateIbis(const char* path) override { return TranslateIbisFileInBatch(path); }
    bool EscapePressed() override {
        // Off screen nobody can press a key, and pumping the toolkit's events
        // would only paint the main window nobody sees.
        return Attendance().EscapePressed();
    }
    void SetWindows(BatchWindowJobs* windows) { windows_ = windows; }

private:
    struct TextJob {
        std::unique_ptr<CCTDoc> document;
        LineEnding ending = LineEnding::kLf;
    };
    std::vector<TextJob> jobs_;
    // The sessions of the analyses the jobs run, each from RunAnalysis to CloseAnalysis.
    std::vector<std::unique_ptr<analysis::AnalysisSession>> sessions_;
    // Schematic jobs, which the document list owns.
    std::vector<CDoc*> circuits_;
    BatchWindowJobs* windows_ = nullptr;
};
app_BatchJobs app_batchJobs;

// The question a schematic's compile asks about a part name with an illegal
// character: on Yes every numbered part is renamed, in the order the Rename
// Components dialog last used, and the circuit is compiled again. A batch
// never asks: nobody is there to answer, and renaming would change the
// user's circuit unasked.
class app_RenameQuestion final : public RenameQuestion {
public:
    bool CanAsk() const override { return BatchLog() == nullptr && !BatchMode(); }
    bool AskRenameParts(const char* name) override {
        const int answer = Reporter().Report(MessageRequest(kMsgRenamePartsQuestion)
                                                 .Args(name ? name : "")
                                                 .Style(mbstyle::YesNo | mbstyle::IconQuestion));
        return answer == platform::dlgid::Yes;
    }
    void RenameParts(CCTDoc* document) override {
        if (auto* schematic = dynamic_cast<CCirDoc*>(document))
            RenameComponentsInOrder(schematic, RenameComponentsOrder() == 1);
    }

private:
    static constexpr int kMsgRenamePartsQuestion = 10899;
};
app_RenameQuestion app_renameQuestion;

// What model records owe the runs. A circuit that asks for sensitivities
// (.SENS, or outputs kept from the Sensitivity dialog) gets a record of its
// own for every analog device, as PRIVATEANALOG gives: each input is varied
// on the records the compile made for it. Nothing is handed out to the
// stepping and Monte Carlo modules: each of their runs compiles the circuit
// again with its values (the define table's run values), so a model value
// that reads a variable is evaluated anew in every run.
class app_ModelRuns final : public ModelRunServices {
public:
    bool SensitivityRequested(CCTDoc* document) override {
        const StatementState* state = document ? GetStatementState(document) : nullptr;
        if (!state) return false;
        for (const std::string& output : state->sensitivityOutputs)
            if (!output.empty()) return true;
        return false;
    }
    void OfferToRunModules(CCTDoc*, ModelRecord*) override {}
    void MarkVariableModelValues() override {}
};
app_ModelRuns app_modelRuns;

}  // namespace

void InstallBatchWindowJobs(BatchWindowJobs* windows) { app_batchJobs.SetWindows(windows); }

bool IsSpiceTextName(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : {"ckt", "cki", "sp", "spi", "spice", "net", "txt"})
        if (extension == known) return true;
    return false;
}

namespace {

// A run's case workers fill and free blocks of a few hundred kilobytes to a
// few megabytes per case, and the run's point stores and output grow by
// doubling. With the allocator's defaults each worker's heap is handed back
// to the system and faulted in again, page by page, case after case, and
// every block past the starting threshold is a fresh mapping. Up to 32 MB
// of free space at the top of each heap stays with the program (at most a
// few heaps: the main thread's and one per worker), which long runs of many
// megabytes do not notice; blocks of 32 MB and more are still mapped apart
// and go back to the system as soon as they are freed. A user's own malloc
// tunables win.
//
// A large deck's reading, compiling and output fill tens of megabytes of
// small records, and every 4 KB page of them costs a fault the first time it
// is written; on a virtual machine a fault costs some 10 to 30 us, which made
// the page faults of the 100x100 mesh cost more than its reading and
// compiling together. So the main heap is reserved in one stretch of address
// space (nothing is used until written) that the system is advised to back
// by large pages: 2 MB take one fault instead of 512. The first growth past
// the stretch falls back to small pages.
//
// It runs before any shared library's initialiser allocates, so that the
// heap is in large pages from the first large-page boundary above its start
// (the break is moved up to just below one) and even a small run's few
// hundred kilobytes of toolkit and library records take one fault instead of
// one per page. The environment comes as an argument because the C library's
// own copy of it is set up later.
void co_TuneAllocator(char** environment) {
    for (char** variable = environment; variable && *variable; ++variable)
        if (std::strncmp(*variable, "GLIBC_TUNABLES=", 15) == 0 && AllocatorTunedByUser(*variable + 15)) return;
    constexpr int kKeep = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, kKeep);
    mallopt(M_TRIM_THRESHOLD, kKeep);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    constexpr int kReach = 128 << 20;
    mallopt(M_TOP_PAD, kReach);
    // The heap starts one page below a large-page boundary: its first block
    // makes it grow by the reach, and the allocator's own records and that
    // block fill no more than that page, so nothing above the boundary is
    // written before the advice (a large page is only made where no small
    // one is yet). The gap below is address space only, never written.
    constexpr uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t from = (start + kPage + kLargePage - 1) & ~(kLargePage - 1);
    if (sbrk(static_cast<intptr_t>(from - kPage - start)) == reinterpret_cast<void*>(-1)) return;
    // Where the allocator has already begun a heap below (the C library
    // linked into the program allocates before this runs), the rest of that
    // heap is taken first, so that the next block grows the heap from the
    // moved break: the request leaves the rest the smallest piece the
    // allocator keeps (32 bytes), too small to split for another block.
    const size_t left = mallinfo2().keepcost;
    void* volatile rest = left > 64 ? std::malloc(left - 40) : nullptr;
    void* volatile block = std::malloc(1);  // volatile: a block only freed again may otherwise be left out
    std::free(block);
    std::free(rest);
    const auto after = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t to = after & ~(kLargePage - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);  // advice only
#endif
}

// A run touches most of the program's machine code, and every page of it and
// of its constant tables not yet mapped costs a fault (the system maps a few
// neighbours along with each): one request maps them all from the file cache
// at a tenth of the faults' cost. Advice only: where it fails, the pages
// still fault in as they are touched.
void co_MapProgramCode() {
#if defined(__linux__) && defined(MADV_POPULATE_READ)
    const auto* headers = reinterpret_cast<const ElfW(Phdr)*>(getauxval(AT_PHDR));
    const size_t count = getauxval(AT_PHNUM);
    if (!headers) return;
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t bias = 0;
    for (size_t i = 0; i < count; ++i)
        if (headers[i].p_type == PT_PHDR) bias = reinterpret_cast<uintptr_t>(headers) - headers[i].p_vaddr;
    for (size_t i = 0; i < count; ++i) {
        const ElfW(Phdr)& segment = headers[i];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W)) continue;
        const uintptr_t from = (bias + segment.p_vaddr) & ~(page - 1);
        const uintptr_t to = (bias + segment.p_vaddr + segment.p_memsz + page - 1) & ~(page - 1);
        madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
    }
#endif
}

// The program's pre-initialisers run before any shared library's initialiser.
void co_Preinitialise(int, char**, char** environment) {
    co_MapProgramCode();
    co_TuneAllocator(environment);
}
[[gnu::used, gnu::section(".preinit_array")]] void (*const co_preinitialise)(int, char**, char**) = co_Preinitialise;

}  // namespace


void ComposeEngine() {
    StartupRegistry& steps = StartupSteps();
    RegisterExprStartup(steps);
    RegisterModelStartup(steps);

    // The expression language: parameter texts of the core, DER.
    RegisterExprMessages();
    InstallParameterEvaluator(&ExpressionParameterEvaluator());
    InstallSymbolicDerivatives();
    // Model libraries and the circuit documents' data.
    RegisterModelMessages();
    InstallModelLibraryServices();
    InstallModelRuns(&app_modelRuns);
    RegisterDocumentMessages();
    InstallDocumentTextSource();
    InstallCircuitFile();
    // The compiler, the engine and the device models; what expressions read of
    // a run's breakpoints and of the compiled device records.
    RegisterCompilerMessages();
    RegisterEngineMessages();
    InstallBreakpoints(&ExpressionBreakpoints());
    RegisterDeviceMessages();
    InstallDeviceLoads();
    InstallDigitalSimulation();
    InstallCompilerServices();
    InstallRenameQuestion(&app_renameQuestion);
    InstallMessageParts();
    InstallDeviceRecords(&CompiledDeviceRecords());
    InstallDeviceListLinks(&CompiledDeviceListLinks());
    // Analysis control, the run's curves and its numeric output.
    RegisterAnalysisMessages();
    InstallGlobalSettingsSection();
    InstallAnalysisLogs();
    InstallRunOutput(&AnalysisRunOutput());
    RegisterPlotMessages();
    InstallPlotDocuments();
    // Parameter stepping and Monte Carlo runs, performance functions in a
    // Monte Carlo report check, and IMPORT and CURVEX in curve expressions.
    InstallMultirunSeries();
    InstallParallelCaseWorkers();
    static PerformanceExpressions performanceExpressions;
    InstallPerformanceExpressions(&performanceExpressions);
    InstallCurveImportCalls();
    // The optimizer's problems in circuit files and its settings in tarn.dat.
    multirun::InstallOptimizer();
    // Batch jobs, and the IBIS translator's coefficient runs.
    InstallBatchJobs(&app_batchJobs);
    InstallIbisTestCircuitRunner();
    // The translator's files carry the process id so that copies running
    // side by side keep apart: each copy removes its own at exit, and those
    // of copies that ended without doing so when the folders are known.
    StartupSteps().Add(StartupPhase::kLibraries, "ibis: stale temporary files", [] {
        ibis::RemoveIbisTemporaryFiles(true);
        return 0;
    });
    StartupSteps().Add(StartupPhase::kShutdown, "ibis: temporary files at exit", [] {
        ibis::RemoveIbisTemporaryFiles(false);
        return 0;
    });
}
