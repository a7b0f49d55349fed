#include "engine/savefile.h"

#include <sys/stat.h>
#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "compiler/compiled.h"
#include "compiler/devicekind.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/report_port.h"
#include "core/result.h"
#include "engine/state.h"
#include "expr/devicelist.h"

namespace {

const MessageRow kSvMessageRows[] = {
    {kMsgObsoleteDataFile, "%EObsolete data file, please rerun the simulation."},
    {kMsgVandIOnlyFile,
     "%EThe data file is a V and I only type saved from Probe.\nTransient/DC needs the complete (Save All) "
     "version.\nRerun the simulation using the Save option to regenerate the data file."},
};

// The device sections of a record, in the places the kinds give them (a kind
// may keep more than one section). Registration is over before any file is
// read or written.
std::vector<const DeviceKind*> sv_Sections() {
    std::vector<std::pair<int, const DeviceKind*>> placed;
    for (const DeviceKind* kind : RegisteredDeviceKinds())
        for (int place : kind->Facts().saveSections)
            if (place > 0) placed.emplace_back(place, kind);
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const DeviceKind*> sections;
    sections.reserve(placed.size());
    for (const auto& entry : placed) sections.push_back(entry.second);
    return sections;
}

double sv_Node(const std::vector<double>* solution, int32_t node) {
    return solution && node > 0 && static_cast<size_t>(node) < solution->size() ? (*solution)[static_cast<size_t>(node)]
                                                                                : 0.0;
}

// The slots of one device: its device block (terminal current, and in AC
// runs its complex current) and what the mode stores besides. Every field
// named here is read back into the record, so a retrieved run shows the
// device currents of the run that wrote the file. A field a kind lacks is a
// scratch slot, so the layout never depends on the values.
template <typename Slot>
class sv_Fields final : public DeviceFieldVisitor {
public:
    sv_Fields(bool ac, const std::vector<double>* solution, Slot& slot) : ac_(ac), solution_(solution), slot_(slot) {}
    void Field(double& value) override { slot_(value); }
    void Block(double& current, ComplexNumber* acCurrent) override {
        slot_(current);
        if (!ac_) return;
        if (acCurrent) {
            slot_(acCurrent->re);
            slot_(acCurrent->im);
        } else {
            slot_(scratch_ = 0.0);
            slot_(scratch_ = 0.0);
        }
    }
    double Node(int32_t node) const override { return sv_Node(solution_, node); }

private:
    const bool ac_;
    const std::vector<double>* solution_;
    Slot& slot_;
    double scratch_ = 0.0;
};

template <typename Slot>
void sv_Device(const DeviceKind& kind, DeviceRecord* d, bool all, bool ac, const std::vector<double>* solution,
               Slot& slot) {
    sv_Fields<Slot> fields(ac, solution, slot);
    kind.VisitSaveFields(*d, all, fields);
    if (all)
        for (int index = 0; index < 3; ++index) slot(PowerOf(*d)[index]);
}

// The equations of the circuit: the installed matrix's, or the compiled
// circuit's before a matrix exists (a file is opened before the run builds one).
int32_t sv_Equations(const SimulatorState& state) {
    if (state.MatrixSize > 0) return state.MatrixSize;
    return state.Circuit ? state.Circuit->unknownCount : 0;
}

bool sv_Report(int code, const std::string& path, bool quiet) {
    if (!quiet) Reporter().Report(Message(code).Args(path).Row("File", path.c_str()));
    return true;
}

// A save file that could not be written (disk full, an I/O error): said
// once, naming the file; the previous file, if any, is left as it was.
int sv_WriteFailed(const std::string& path) {
    Reporter().Report(Message(kResultWriteError).Args(path).Row("File", path.c_str()));
    return kResultShown;
}

}  // namespace

void RegisterSaveFileMessages() {
    RegisterMessages(kSvMessageRows, static_cast<int>(sizeof kSvMessageRows / sizeof kSvMessageRows[0]));
}

std::string SimulationSaveFileName(const std::string& circuitPath, char analysisLetter) {
    const size_t slash = circuitPath.find_last_of("/\\");
    const size_t dot = circuitPath.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? circuitPath.substr(0, dot) : circuitPath) + "." + analysisLetter + "SA";
}

int32_t ApplyCommandLineRunOption(int32_t runOption, int32_t flags) {
    if (flags & 8) return kRunNormal;
    if (flags & 2) return kRunSave;
    if (flags & 1) return kRunRetrieve;
    return runOption;
}

bool IsSaveFileStale(bool staleFlag, const std::string& circuitPath, const std::string& savePath) {
    if (staleFlag) return true;
    struct stat circuit {};
    if (stat(circuitPath.c_str(), &circuit) != 0) return false;  // an unsaved circuit
    const time_t circuitTime = GetFileModTime(circuitPath.c_str());
    const time_t saveTime = GetFileModTime(savePath.c_str());
    if (circuitTime == 0 || saveTime == 0) return true;
    return circuitTime > saveTime;
}

bool SavingPoints(const SimulatorState& state) {
    return state.SavedPoints && state.SavedPoints->InUse() && state.SavedPoints->RunOption() == kRunSave;
}

bool RetrievingPoints(const SimulatorState& state) {
    return state.SavedPoints && state.SavedPoints->InUse() && state.SavedPoints->RunOption() == kRunRetrieve;
}

size_t SimulationSaveFile::TransferSimulationState(SimulatorState& state, SaveTransferMode mode, double& time,
                                                   std::vector<double>* solution) {
    mode_ = mode;
    index_ = 0;
    auto slot = [&](double& value) {
        if (mode_ == kTransferRead) {
            value = index_ < record_.size() ? record_[index_] : 0.0;
        } else if (mode_ == kTransferWrite && index_ < record_.size()) {
            record_[index_] = value;
        }
        ++index_;
    };
    slot(time);
    double kind = state.StepKind;
    slot(kind);
    // A step kind that is no small whole number reads as an ordinary analog point.
    if (mode_ == kTransferRead) state.StepKind = kind >= 0.0 && kind <= 4.0 ? ClampToInt(kind) : 0;
    // An AC run's solution holds each unknown k as its real and imaginary
    // parts at 2k and 2k + 1.
    const int32_t first = ac_ ? 2 : 1, last = ac_ ? 2 * sv_Equations(state) + 1 : sv_Equations(state);
    for (int32_t i = first; i <= last; ++i) {
        double scratch = 0.0;
        const bool held = solution && static_cast<size_t>(i) < solution->size();
        slot(held ? (*solution)[static_cast<size_t>(i)] : scratch);
    }
    const bool all = contents_ == kSaveAll;
    for (int32_t block = 0; block < state.StateCount; ++block) {
        const size_t at = static_cast<size_t>(block) * kStateSlotsPerBlock;
        double scratch = 0.0;
        slot(at < state.StateDerivatives.size() ? state.StateDerivatives[at] : scratch);
        if (all) slot(at < state.StateValues.size() ? state.StateValues[at] : scratch);
    }
    if (all) {
        PowerTotals& p = state.Power;
        for (double* value : {&p.PowerGenerated, &p.PowerGeneratedAlt, &p.PowerDissipated, &p.PowerDissipatedAlt,
                              &p.PowerStored, &p.PowerStoredAlt})
            slot(*value);
    }
    if (state.Circuit) {
        for (const DeviceKind* kind : sv_Sections()) {
            const DeviceKindFacts& facts = kind->Facts();
            if (facts.saveAllOnly && !all) continue;
            // Inductor currents are branch unknowns of the solution; AC runs keep none.
            if (facts.list == kListInductors && ac_) continue;
            ForEachRecord<DeviceRecord>(state.Circuit->devices[facts.list], [&](DeviceRecord& record) {
                sv_Device(*kind, &record, all, ac_, solution, slot);
            });
        }
    }
    return index_;
}

int SimulationSaveFile::Open(SimulatorState& state, const SaveFileRequest& request) {
    Close();
    runOption_ = request.runOption;
    ac_ = request.analysisLetter == 'A';
    if (runOption_ != kRunSave && runOption_ != kRunRetrieve) return kOk;
    path_ = request.path;
    interval_ = std::max(request.saveInterval, 1);
    char tag[4] = {request.analysisLetter, 'S', 'A', 0};
    if (runOption_ == kRunRetrieve) {
        // Values the probe showed from a file older than the circuit would
        // belong to another circuit: it is refused without a word.
        if (request.probe && IsSaveFileStale(request.circuitEdited, request.circuitPath, path_)) return kResultShown;
        int rc = file_.OpenRead(path_.c_str());
        int32_t version = 0;
        if (!rc) rc = file_.CheckFileHeader(tag, version);
        if (rc) {
            file_.Close();
            sv_Report(rc, path_, false);
            return kResultShown;
        }
        const int32_t contents = file_.ReadLong();
        const int32_t equations = file_.ReadLong();
        const int32_t check = file_.ReadLong();
        if (file_.error || version != kSaveFileVersion ||
            (contents != kSaveVoltagesAndCurrents && contents != kSaveAll) || equations != sv_Equations(state) ||
            check != request.checkValue) {
            file_.Close();
            sv_Report(kMsgObsoleteDataFile, path_, request.probe);
            state.RunStopRequest = 1;
            return kResultShown;
        }
        if (contents == kSaveVoltagesAndCurrents && !request.probe && request.analysisLetter != 'A') {
            file_.Close();
            Reporter().Report(Message(kMsgVandIOnlyFile));
            return kResultShown;
        }
        contents_ = contents;
    } else {
        contents_ = request.contents == kSaveVoltagesAndCurrents ? kSaveVoltagesAndCurrents : kSaveAll;
        // The points go to a temporary file that takes the old one's place when
        // the run closes it: a run that cannot write keeps the previous points.
        if (file_.OpenReplacing(path_.c_str(), "wb")) return sv_WriteFailed(path_);
        file_.WriteFileHeader(tag, kSaveFileVersion);
        file_.WriteLong(contents_);
        file_.WriteLong(sv_Equations(state));
        file_.WriteLong(request.checkValue);
        if (file_.error) {
            file_.Close();
            return sv_WriteFailed(path_);
        }
    }
    // The record's size comes from the circuit, never from the file.
    record_.clear();
    double time = 0.0;
    const size_t slots = TransferSimulationState(state, kTransferCount, time, nullptr);
    try {
        record_.assign(slots, 0.0);
    } catch (const std::bad_alloc&) {
        file_.Close();
        return kResultNoMemory;
    }
    inUse_ = true;
    pending_ = flushing_ = false;
    return kOk;
}

int SimulationSaveFile::WriteRecord(SimulatorState& state, double time, const std::vector<double>* solution) {
    TransferSimulationState(state, kTransferWrite, time, const_cast<std::vector<double>*>(solution));
    file_.Write(record_.data(), record_.size() * sizeof(double));
    if (file_.error) {
        file_.Close();
        inUse_ = false;
        return sv_WriteFailed(path_);
    }
    return kOk;
}

int SimulationSaveFile::WritePoint(SimulatorState& state, int32_t acceptedPoints, double time,
                                   const std::vector<double>* solution) {
    if (!inUse_ || runOption_ != kRunSave) return kOk;
    if (state.StepKind == kStepAnalog && !flushing_ && acceptedPoints % interval_ != 0) {
        pendingTime_ = time;
        try {
            pendingSolution_ = solution ? *solution : std::vector<double>();
        } catch (const std::bad_alloc&) {
            return kResultNoMemory;
        }
        pending_ = true;
        return kOk;
    }
    pending_ = false;
    return WriteRecord(state, time, solution);
}

int SimulationSaveFile::FlushPendingPoint(SimulatorState& state) {
    if (!inUse_ || runOption_ != kRunSave || !pending_) return kOk;
    flushing_ = true;
    pending_ = false;
    const int rc = WriteRecord(state, pendingTime_, &pendingSolution_);
    flushing_ = false;
    return rc;
}

int SimulationSaveFile::ReadPoint(SimulatorState& state, int32_t& counter, double& time, double& step,
                                  std::vector<double>& solution) {
    ++counter;
    if (!inUse_ || runOption_ != kRunRetrieve) {
        state.RunStopRequest = 1;
        return kOk;
    }
    const size_t bytes = record_.size() * sizeof(double);
    const size_t got = std::fread(record_.data(), 1, bytes, file_.stream);
    if (got != bytes) {
        if (got != 0) SetPendingText(path_.c_str());
        state.RunStopRequest = 1;
        return kOk;
    }
    if (!solution.empty()) solution[0] = 0.0;
    const double previous = time;
    double recordTime = 0.0;
    TransferSimulationState(state, kTransferRead, recordTime, &solution);
    step = recordTime - previous;
    time = recordTime;
    return kOk;
}

int SimulationSaveFile::Close() {
    int rc = kOk;
    if (file_.IsOpen()) {
        const bool writing = file_.IsReplacing();
        if (file_.Close() != 0 && writing) rc = sv_WriteFailed(path_);
    }
    inUse_ = false;
    pending_ = false;
    std::vector<double>().swap(record_);
    std::vector<double>().swap(pendingSolution_);
    return rc;
}
