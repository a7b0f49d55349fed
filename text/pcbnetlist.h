// PCB netlists: the compiled main circuit written for a board layout program
// in one of five layouts (Protel 1 and 2, Accel ASCII, OrCAD PCB II, PADS
// PowerPCB). Parts map to physical packages through the package library: the
// package gives the footprint per format and the physical pin of every
// logical pin, and may gather several gates of one COMPNAME into one part.
// What cannot be mapped goes into a report (".ERR") beside the netlist.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "library/packages.h"

class CCirDoc;
struct SchematicObject;

namespace text {

// The fixed texts and clock of a netlist (tests give their own).
struct PcbNetlistContext {
    std::string circuitPath;  // the path written into the Accel and OrCAD headers
    std::string circuitName;  // the title of the circuit (Accel cuts it at its first dot)
    std::string company;
    std::string user;
    std::string date;       // OrCAD: the locale's date
    std::string timeStamp;  // Accel: "yyyy M d H m s"
};
// The current date and time as the netlists write them.
PcbNetlistContext CurrentPcbNetlistContext(CCirDoc* document);

class CPcbNetlistWriter {
public:
    CPcbNetlistWriter(CCirDoc* document, PcbFormat format);
    virtual ~CPcbNetlistWriter();
    CPcbNetlistWriter(const CPcbNetlistWriter&) = delete;
    CPcbNetlistWriter& operator=(const CPcbNetlistWriter&) = delete;

    // Writes the whole netlist (after the circuit was compiled).
    virtual void WriteHeaderAndParts() = 0;
    // The text of one net member; empty for none.
    virtual std::string NetMemberText(const SchematicObject* part, const std::string& pin, const std::string& pinName);
    // Opens a net; the name used ("0" is "GND").
    virtual std::string BeginNet(const std::string& name);
    // Ends a net.
    virtual void EndNet() {}
    // After each member offered to a net, written or repeated.
    virtual void MemberOffered() {}

    // One line of the report.
    void ReportPcbError(const std::string& line);

    PcbFormat Format() const { return format_; }
    CCirDoc* Document() const { return document_; }

    // ---- what the writers share (public for the checks and the tests)
    // The parts considered: main scope, not deleted, no connectors or NULL
    // (the list as it was at the first call).
    const std::vector<SchematicObject*>& ConsideredParts() const;
    // The package of a part: the one PACKAGE names, else the one of a like
    // component that MODEL names, else the ones NAME or the component's name
    // name; with defaultPackages, a part that names no package then takes
    // the default package placing gives. Null when none.
    const Package* PackageOfPart(const SchematicObject* part) const;
    // Whether parts that name no package take the one placing would give
    // them (the dialog's "Default Packages", off unless asked for): else
    // they are reported as having none and left out.
    bool defaultPackages = false;
    // The footprint of a package in this format.
    std::string Footprint(const Package& package) const;
    // COMPNAME when not empty, else PART.
    static std::string Designator(const SchematicObject* part);
    // What Protel writes as a part's type.
    static std::string PartType(const SchematicObject* part);
    // The physical pin of logical pin i, reported when none; "" then.
    std::string PhysicalPin(const SchematicObject* part, const Package& package, int pin);
    // The node name of a node as the netlist writes it (a digital node the
    // compile split off is written by the name of its analog node).
    std::string NodeName(int node) const;
    // The node whose net holds a node: itself, or for a digital node the
    // compile split off a node shared with analog pins, that analog node.
    int NetOf(int node) const;

    PcbNetlistContext context;
    std::string netlist;  // the netlist's text
    std::string report;   // the report's text
    bool errorsReported = false;
    // Node names by number, when the test gives them; else the circuit's.
    std::vector<std::string> nodeNames;

protected:
    // The listed parts (one per COMPNAME), in list order, with packages.
    std::vector<SchematicObject*> ListedParts();
    void WriteNet(const std::string& name, int node);
    // The members of a node's net: every considered part's pins on it.
    void WriteNetMembers(int node);
    // The nets named by subcircuit parts' optional pins ("$.O" attributes).
    void WriteOptionalNets(bool quoteNames);
    // The net name of a part's optional pin; "" (reported when the index is
    // beyond the package's optional pins) when none.
    std::string OptionalNetName(const SchematicObject* part, const Package& package, size_t index);
    void WriteNets(bool quoteNames);
    void AddMember(const std::string& text);
    int HighestNode() const;
    const Package* FindPackageOfPart(const SchematicObject* part) const;

    CCirDoc* document_;
    PcbFormat format_;
    // The interfaces the compile placed between analog and digital pins.
    void FindInterfaces() const;
    mutable bool interfacesReady_ = false;
    mutable std::unordered_map<int, int> joined_;  // digital node -> its analog node
    mutable std::vector<int> supplyNodes_;         // the interfaces' power and ground nodes
    mutable bool consideredReady_ = false;
    mutable std::vector<SchematicObject*> considered_;
    mutable std::unordered_map<const SchematicObject*, const Package*> packages_;
    std::vector<std::vector<std::pair<SchematicObject*, int>>> nodePins_;
    std::string optionalNetNames;    // "\tname\t" per optional net written
    std::string optionalNetNumbers;  // "\t" then "n\t" per optional net that is a node
    std::string netMembers;          // "\ntext" per member of the current net
    int partsWritten = 0;
    int membersOnLine = 0;
};

class CProtelNetlistWriter final : public CPcbNetlistWriter {
public:
    CProtelNetlistWriter(CCirDoc* document, int variant);
    void WriteHeaderAndParts() override;
    std::string NetMemberText(const SchematicObject* part, const std::string& pin, const std::string& pinName) override;
    std::string BeginNet(const std::string& name) override;
    void EndNet() override;

private:
    int variant_;
};

class CAccelNetlistWriter final : public CPcbNetlistWriter {
public:
    explicit CAccelNetlistWriter(CCirDoc* document);
    void WriteHeaderAndParts() override;
    std::string NetMemberText(const SchematicObject* part, const std::string& pin, const std::string& pinName) override;
    std::string BeginNet(const std::string& name) override;
    void EndNet() override;
};

class COrcadNetlistWriter final : public CPcbNetlistWriter {
public:
    explicit COrcadNetlistWriter(CCirDoc* document);
    void WriteHeaderAndParts() override;
};

class CPadsNetlistWriter final : public CPcbNetlistWriter {
public:
    explicit CPadsNetlistWriter(CCirDoc* document);
    void WriteHeaderAndParts() override;
    std::string NetMemberText(const SchematicObject* part, const std::string& pin, const std::string& pinName) override;
    std::string BeginNet(const std::string& name) override;
    void EndNet() override;
    void MemberOffered() override;
};

// The writer of a format radio button (1240 Protel 1 ... 1244 PADS).
std::unique_ptr<CPcbNetlistWriter> MakePcbNetlistWriter(CCirDoc* document, int radio);

// The checks before a netlist: gates of multi-gate packages, COMPNAMEs, and
// the parts that share a COMPNAME. 0, or 15055 when anything was reported.
int CheckPackageAssignments(CPcbNetlistWriter& writer);

}  // namespace text
