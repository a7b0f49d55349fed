/*
 * Turns a circuit's parts and nodes into the text of a board netlist, in one of several layouts.
 * The base writer picks the parts that belong on a board, finds their packages, folds the nodes
 * split by analog/digital interfaces back together and walks the nets. Each derived writer lays
 * out its own header and parts and, where it lists nets, supplies the text that opens a net, names
 * a member and closes it. Output gathers in netlist and messages in report, and a message does not
 * stop the writing. Parts, packages, interfaces and pins per node are cached on first use, so the
 * circuit and the package library must stay unchanged while a writer lives.
 */
#include "text/pcbnetlist.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "compiler/adinterfaces.h"
#include "compiler/defines.h"
#include "core/memory.h"
#include "core/settings.h"
#include "document/attributes.h"
#include "document/cirdoc.h"
#include "document/component_defs.h"
#include "document/ctdoc.h"
#include "document/nodelabels.h"
#include "document/partnames.h"

namespace text {

namespace {

// The format may hold only %s, at most four of them; arguments it does not use are ignored. The
// result is cut at 2047 characters.
std::string pn_Format(const char* format, const std::string& a = {}, const std::string& b = {},
                      const std::string& c = {}, const std::string& d = {}) {
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, format, a.c_str(), b.c_str(), c.c_str(), d.c_str());
    return buffer;
}

std::string pn_Quoted(const std::string& text) { return "\"" + text + "\""; }

int pn_Type(const SchematicObject* part) { return part && part->definition ? part->definition->type : 0; }

// An empty text does not count as digits. Protel uses this to tell a bare node number from a net
// the user named.
bool pn_AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A null pointer compares as an empty text, so two nulls are the same.
bool pn_SameText(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

// The net an optional pin of a part is tied to: the part's "$.O <pin>"
// attribute with the defines of the part's scope put in. Substitution
// upper-cases, so a text that names no define stays as the user typed it.
std::string pn_OptionalNetText(CCirDoc* document, const SchematicObject* part, const std::string& pin) {
    const std::string key = "$.O " + pin;
    const char* typed = GetAttributeText(part, key.c_str());
    std::string net = typed ? typed : "";
    DefineTable* table = document ? GetDefineTable(document) : nullptr;
    if (net.empty() || !table) return net;
    char* substituted = nullptr;
    if (SubstituteDefines(table, &substituted, part->level, net.c_str(), 0, kMarkersRemove) == 0 && substituted &&
        strcasecmp(substituted, net.c_str()) != 0) {
        // Blanks are trimmed only from a substituted value; a typed text is returned with the
        // blanks it has.
        net = substituted;
        while (!net.empty() && net.back() == ' ') net.pop_back();
        while (!net.empty() && net.front() == ' ') net.erase(net.begin());
    }
    // Runs whether or not the substituted text was used, as net holds its own copy by now.
    FreeString(&substituted);
    return net;
}

// The name is copied into the returned string before the local buffer goes away. A part without a
// definition gives an empty name.
std::string pn_PinName(const SchematicObject* part, int pin) {
    char buffer[kPinNameSize];
    return part->definition ? part->definition->GetPinName(pin, buffer, sizeof buffer) : "";
}

// Only the first character counts, in upper case: "b2" gives 'B'. An empty GATE gives the zero
// character, which callers must not print as it is. The cast to unsigned char is needed because
// toupper is undefined for negative values.
char pn_Gate(const SchematicObject* part) {
    const char* gate = GetAttributeText(part, kAttrGate);
    return static_cast<char>(std::toupper(static_cast<unsigned char>(gate[0])));
}

}  // namespace

// The time is taken here once, so everything one writer puts in its header agrees. Without a
// document the path and the name stay empty.
PcbNetlistContext CurrentPcbNetlistContext(CCirDoc* document) {
    PcbNetlistContext c;
    if (document) {
        c.circuitPath = document->PathName();
        c.circuitName = document->fileName;
    }
    c.company = CompanyName() ? CompanyName() : "";
    c.user = UserName() ? UserName() : "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 0 come out as "2000 1". The numbers
    // are separated by blanks and carry no leading zeros.
    std::snprintf(buffer, sizeof buffer, "%d %d %d %d %d %d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    c.timeStamp = buffer;
    // %x follows the C library's current locale, so the order of day and month can differ between
    // systems.
    std::strftime(buffer, sizeof buffer, "%x", &local);
    c.date = std::string(buffer).substr(0, 50);
    return c;
}

// ---- the base writer ------------------------------------------------------------------------

CPcbNetlistWriter::CPcbNetlistWriter(CCirDoc* document, PcbFormat format) : document_(document), format_(format) {
    context = CurrentPcbNetlistContext(document);
}

CPcbNetlistWriter::~CPcbNetlistWriter() = default;

// AddMember drops an empty text, so a layout that writes no nets can leave this as it is.
std::string CPcbNetlistWriter::NetMemberText(const SchematicObject*, const std::string&, const std::string&) {
    return {};
}

// Derived writers call this first and print the name it returns. It restarts the count of members
// on the line and turns ground, node "0", into "GND". Only the bare text "0" matches; a name
// already in quotes passes through unchanged.
std::string CPcbNetlistWriter::BeginNet(const std::string& name) {
    membersOnLine = 0;
    return name == "0" ? "GND" : name;
}

// The line must bring its own line feed. Warnings count here too: a part without a package sets
// errorsReported just as a missing pin does.
void CPcbNetlistWriter::ReportPcbError(const std::string& line) {
    report += line;
    errorsReported = true;
}

const std::vector<SchematicObject*>& CPcbNetlistWriter::ConsideredParts() const {
    // Worked out once: nets and checks walk the list many times.
    if (consideredReady_) return considered_;
    // Set before the document is looked at, so that a missing document is also remembered, as an
    // empty list.
    consideredReady_ = true;
    std::vector<SchematicObject*>& parts = considered_;
    if (!document_) return parts;
    for (PoolItem* item = document_->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        // Items with a negative type are passed over before anything of the part is read. Only
        // components with a definition and at level 1 go on.
        if (item->type < 0 || !part->IsComponent() || !part->definition || part->level != 1) continue;
        const ComponentType* row = GetComponentType(part->definition->type);
        if (!row || part->definition->type == kTypeNull || row->classCode == kClassConnector) continue;
        // An interface between analog and digital pins is a simulation's device, on no board.
        if (IsGeneratedInterfacePart(part)) continue;
        parts.push_back(part);
    }
    return parts;
}

// A part found to have no package is remembered as well, as null, so the library is searched once
// per part. For the same reason defaultPackages must be set before the first call; changing it
// later does not affect parts already looked up.
const Package* CPcbNetlistWriter::PackageOfPart(const SchematicObject* part) const {
    const auto known = packages_.find(part);
    if (known != packages_.end()) return known->second;
    const Package* package = FindPackageOfPart(part);
    packages_[part] = package;
    return package;
}

// Tries, in this order: the package named by PACKAGE, a package of the like component named by
// MODEL, one named by NAME, one named after the component itself and, if asked for, the default
// package. The first hit in the order of the library files wins, and names compare without regard
// to case.
const Package* CPcbNetlistWriter::FindPackageOfPart(const SchematicObject* part) const {
    const ComponentDef* def = part ? part->definition : nullptr;
    if (!def) return nullptr;
    const char* packageName = GetAttributeText(part, kAttrPackage);
    const char* model = GetAttributeText(part, kAttrModel);
    const char* name = GetAttributeText(part, kAttrName);
    // The pointer handed out still belongs to the library; the cache of PackageOfPart keeps it
    // without owning it.
    auto first = [](auto fits) -> const Package* {
        for (const auto& file : Packages().files)
            for (const auto& package : file->packages)
                if (fits(*package)) return package.get();
        return nullptr;
    };
    if (packageName[0])
        if (const Package* p = first([&](const Package& k) { return k.component == def && pn_SameText(k.name.c_str(), packageName); }))
            return p;
    if (model[0])
        if (const Package* p = first([&](const Package& k) {
                // MODEL may lead to another component's package only where type, shape link and
                // both data values agree, so that a part of a different kind with the same name is
                // not taken.
                const ComponentDef* other = k.component;
                return other && other != def && other->type == def->type && other->shapeLink == def->shapeLink &&
                       other->data1 == def->data1 && other->data2 == def->data2 && pn_SameText(other->Name(), model);
            }))
            return p;
    if (name[0])
        if (const Package* p = first([&](const Package& k) { return k.component == def && pn_SameText(k.name.c_str(), name); }))
            return p;
    if (const Package* p = first([&](const Package& k) { return k.component == def && pn_SameText(k.name.c_str(), def->Name()); }))
        return p;
    // Asked for, a part that names no package (one placed before packages
    // were assigned) takes the package placing would give it.
    PackageMatch match;
    std::string gate;
    // A part that does name a package, but one the library lacks, gets no default. It stays
    // without a package, and ListedParts can warn about it.
    if (defaultPackages && !packageName[0] && FindDefaultPackageOfPart(part, &match, gate) && match.packageName) {
        const std::string found = match.packageName;
        // The name alone is not enough, as several components can have a package of the same name:
        // the package must be a default one and belong to this component or to the one MODEL
        // names.
        return first([&](const Package& k) {
            return k.isDefault && pn_SameText(k.name.c_str(), found.c_str()) &&
                   (k.component == def || (k.component && pn_SameText(k.component->Name(), model)));
        });
    }
    return nullptr;
}

std::string CPcbNetlistWriter::Footprint(const Package& package) const { return package.FormatName(format_); }

// Parts that are gates of one component share a COMPNAME and so get the same designator. With
// COMPNAME "U1" the parts "X1" and "X2" both appear as "U1"; without it each appears under its own
// PART.
std::string CPcbNetlistWriter::Designator(const SchematicObject* part) {
    const char* compName = GetAttributeText(part, kAttrCompName);
    return compName[0] ? compName : GetAttributeText(part, kAttrPart);
}

// The first attribute the type has decides, even if its text is empty; there is no falling through
// to the next. MODEL and the timing model are passed over for types flagged as having a passive
// value, which go on to VALUE. A type with none of these gives its own name.
std::string CPcbNetlistWriter::PartType(const SchematicObject* part) {
    const int type = pn_Type(part);
    const ComponentType* row = GetComponentType(type);
    if (!row) return {};
    if (type == kTypeSubckt) return GetAttributeText(part, kAttrName);
    if (!(row->digitalFlags & kDigPassiveValue))
        for (int id : {kAttrModel, kAttrTimingModel})
            if (IsStandardAttributeOfType(type, id)) return GetAttributeText(part, id);
    if (IsStandardAttributeOfType(type, kAttrValue)) return GetAttributeText(part, kAttrValue);
    return row->name;
}

// Finds the package row for a component pin. In a complex package the row's gate must also be the
// part's GATE, or '*', which fits every gate. With rows (pin 2, gate A, "3") and (pin 2, gate B,
// "5"), pin 2 of a part with gate B gives "5". An empty result means no board pin, and callers
// leave the pin out.
std::string CPcbNetlistWriter::PhysicalPin(const SchematicObject* part, const Package& package, int pin) {
    const char gate = pn_Gate(part);
    bool unassigned = false;
    for (const PackagePinRow& row : package.pins) {
        if (row.componentPin < 0) unassigned = true;
        if (row.componentPin != pin) continue;
        if (package.complex && row.gate != '*' && row.gate != gate) continue;
        return row.pcbPin;
    }
    // A package with a row not yet tied to a component pin (a negative componentPin) is taken as
    // incomplete on purpose, so a pin not found in it gives no message.
    if (!unassigned) {
        const std::string name = GetAttributeText(part, kAttrPart);
        if (package.complex) {
            char line[512];
            // A blank replaces an empty gate, since a zero character put in by %c would end the
            // text there and lose the rest of the message.
            std::snprintf(line, sizeof line,
                          "Translate Error Component:Component %s Gate=%c Pin %s not found in package library\n",
                          name.c_str(), gate ? gate : ' ', pn_PinName(part, pin).c_str());
            ReportPcbError(line);
        } else {
            ReportPcbError(pn_Format("Translate Error:Component %s Pin %s not found in package library\n", name,
                                     pn_PinName(part, pin)));
        }
    }
    return {};
}

// Walks the document's objects itself, because ConsideredParts leaves the generated interfaces
// out. An interface on nodes 3 and 17 with supplies 20 and 0 records that 17 belongs to 3 and
// lists 20 and 0 as supply nodes.
void CPcbNetlistWriter::FindInterfaces() const {
    if (interfacesReady_) return;
    interfacesReady_ = true;
    if (!document_) return;
    for (PoolItem* item = document_->objects.first; item; item = item->next) {
        auto* part = static_cast<SchematicObject*>(item);
        if (item->type < 0 || !part->IsComponent() || part->level != 1 || !IsGeneratedInterfacePart(part) ||
            !part->pinNodes || part->pinCount < 4)
            continue;
        // Pins: analog and digital node (either order), power, ground. The
        // digital node is the one the compile made, after every drawn one.
        const int a = part->pinNodes[0], b = part->pinNodes[1];
        // Links run from the higher node to the lower one. NetOf relies on this to come to an end.
        if (a >= 0 && b >= 0 && a != b) joined_[std::max(a, b)] = std::min(a, b);
        for (int k = 2; k < 4; ++k)
            if (std::find(supplyNodes_.begin(), supplyNodes_.end(), part->pinNodes[k]) == supplyNodes_.end())
                supplyNodes_.push_back(part->pinNodes[k]);
    }
}

// Gives the node that stands for the whole net. With 20 joined to 17 and 17 to 3, node 20 gives 3.
// Each step goes to a smaller number, so the loop cannot circle, and a node that was never joined
// comes back unchanged.
int CPcbNetlistWriter::NetOf(int node) const {
    FindInterfaces();
    for (auto at = joined_.find(node); at != joined_.end(); at = joined_.find(node)) node = at->second;
    return node;
}

// Joined nodes share the name of the node that stands for them. An entry in nodeNames goes before
// the document's name, and without a document the number itself is the name.
std::string CPcbNetlistWriter::NodeName(int node) const {
    node = NetOf(node);
    if (node >= 0 && node < static_cast<int>(nodeNames.size())) return nodeNames[node];
    // While a translation runs the nodes keep their users' names.
    return document_ ? document_->GetNetlistNodeName(node, 1, kAnalogNodeName) : std::to_string(node);
}

// Gives one part per physical component: the first part with a given COMPNAME stands for the
// others, and a part without COMPNAME stands for itself. Warnings are added on every call, so a
// writer should call this once and loop over the result.
std::vector<SchematicObject*> CPcbNetlistWriter::ListedParts() {
    std::vector<SchematicObject*> listed;
    std::vector<SchematicObject*> seen;
    for (SchematicObject* part : ConsideredParts()) {
        const char* compName = GetAttributeText(part, kAttrCompName);
        if (compName[0] && std::any_of(seen.begin(), seen.end(), [&](const SchematicObject* e) {
                return pn_SameText(GetAttributeText(e, kAttrCompName), compName);
            }))
            continue;
        // Noted before the package is checked, so that the other gates of a component without a
        // package are skipped instead of each giving a warning.
        seen.push_back(part);
        if (!PackageOfPart(part)) {
            ReportPcbError(pn_Format("Warning '%s' has no Package\n", GetAttributeText(part, kAttrPart)));
            continue;
        }
        listed.push_back(part);
    }
    return listed;
}

// Covers the drawn parts only. Supply nodes of generated interfaces can lie above it, which
// WriteNets handles separately.
int CPcbNetlistWriter::HighestNode() const {
    int highest = 0;
    for (const SchematicObject* part : ConsideredParts())
        for (int i = 0; part->pinNodes && i < part->pinCount; ++i) highest = std::max(highest, part->pinNodes[i]);
    return highest;
}

// Two gates of one component can share a board pin, through a '*' row for instance; the pin is
// then written once per net. netMembers holds what the current net has so far and must be cleared
// when a net begins. After "U1.12 " a search for "U1.1 " finds nothing, thanks to the closing
// blank.
void CPcbNetlistWriter::AddMember(const std::string& text) {
    // Every member text ends in a blank, ")" or a line feed, so finding it
    // after a line feed finds that member and no longer one.
    if (text.empty() || netMembers.find("\n" + text) != std::string::npos) return;
    netlist += text;
    netMembers += "\n" + text;
}

// A net is opened and closed even when no pin ends up in it.
void CPcbNetlistWriter::WriteNet(const std::string& name, int node) {
    netMembers.clear();
    BeginNet(name);
    WriteNetMembers(node);
    EndNet();
}

void CPcbNetlistWriter::WriteNetMembers(int node) {
    // The table always has at least one entry once built, so being empty means not built yet. Pins
    // are filed under NetOf, which puts those on a joined digital node into the analog node's net;
    // NetOf never raises a number, so the index stays within the table.
    if (nodePins_.empty()) {
        // Each node's pins, in part order, found in one pass.
        nodePins_.resize(static_cast<size_t>(HighestNode()) + 1);
        for (SchematicObject* part : ConsideredParts())
            for (int i = 0; part->pinNodes && i < part->pinCount; ++i)
                if (part->pinNodes[i] >= 0) nodePins_[static_cast<size_t>(NetOf(part->pinNodes[i]))].push_back({part, i});
    }
    // Supply nodes above the highest drawn node come here too and have no drawn pins to list.
    if (node < 0 || node >= static_cast<int>(nodePins_.size())) return;
    for (const auto& [part, i] : nodePins_[static_cast<size_t>(node)]) {
        const Package* package = PackageOfPart(part);
        if (!package) continue;
        const std::string pin = PhysicalPin(part, *package, i);
        if (pin.empty()) continue;
        AddMember(NetMemberText(part, pin, pn_PinName(part, i)));
        // Called even when AddMember dropped a repeated text, because PADS counts members offered,
        // not members written.
        MemberOffered();
    }
}

// The index counts within the package's optional pins, not the component's. One out of range is
// reported and gives an empty name, which the callers treat as no net.
std::string CPcbNetlistWriter::OptionalNetName(const SchematicObject* part, const Package& package, size_t index) {
    if (index >= package.optionalPins.size()) {
        char line[64];
        std::snprintf(line, sizeof line, "DumpOptionalNode Error %d\n", static_cast<int>(index));
        ReportPcbError(line);
        return {};
    }
    return pn_OptionalNetText(Document(), part, package.optionalPins[index]);
}

// Writes the nets that subcircuit packages reach by name through optional pins. A row is optional
// when its componentPin is at or past the definition's pin count: with 14 pins, row pin 15 is
// optional pin 1. The first part to name a net writes all of it, with the matching optional pins
// of all parts.
void CPcbNetlistWriter::WriteOptionalNets(bool quoteNames) {
    const int highest = HighestNode();
    const std::vector<SchematicObject*>& parts = ConsideredParts();
    for (SchematicObject* part : parts) {
        const Package* package = pn_Type(part) == kTypeSubckt ? PackageOfPart(part) : nullptr;
        if (!package) continue;
        const int pins = part->definition->pinCount;
        for (const PackagePinRow& row : package->pins) {
            if (row.componentPin < pins) continue;
            const std::string name = OptionalNetName(part, *package, static_cast<size_t>(row.componentPin - pins));
            if (name.empty() || optionalNetNames.find("\t" + name + "\t") != std::string::npos) continue;
            // Tabs on both sides make the search match whole names, so "V" is not found inside
            // "VCC".
            optionalNetNames += "\t" + name + "\t";
            // Searching upwards finds the lowest node of that name. Joined nodes share a name, so
            // this is the node that stands for the net, under which the pins are filed. It stays
            // -1 when no drawn node bears the name.
            int node = -1;
            for (int n = 0; n <= highest && node < 0; ++n)
                if (pn_SameText(NodeName(n).c_str(), name.c_str())) node = n;
            // Neighbouring numbers share one tab: 5 and then 12 give a tab, 5, a tab, 12, a tab.
            // WriteNets looks for a number between two tabs, so 1 is not mistaken for 12.
            if (node >= 0) optionalNetNumbers += (optionalNetNumbers.empty() ? "\t" : "") + std::to_string(node) + "\t";
            netMembers.clear();
            BeginNet(quoteNames ? pn_Quoted(name) : name);
            // Every optional pin of every subcircuit part on this net.
            for (SchematicObject* other : parts) {
                const Package* otherPackage = pn_Type(other) == kTypeSubckt ? PackageOfPart(other) : nullptr;
                if (!otherPackage) continue;
                const int otherPins = other->definition->pinCount;
                for (const PackagePinRow& entry : otherPackage->pins) {
                    if (entry.componentPin < otherPins) continue;
                    const size_t k = static_cast<size_t>(entry.componentPin - otherPins);
                    if (!pn_SameText(OptionalNetName(other, *otherPackage, k).c_str(), name.c_str())) continue;
                    // k is in range here: an index past the optional pins would have given an
                    // empty name, and the name looked for is not empty.
                    AddMember(NetMemberText(other, entry.pcbPin, otherPackage->optionalPins[k]));
                    MemberOffered();
                }
            }
            // The pins drawn on the node join the same net, and netMembers is not cleared in
            // between, so a pin already listed as optional is not repeated.
            if (node >= 0) WriteNetMembers(node);
            EndNet();
        }
    }
}

// The optional nets must come first, as they record which nodes they have used up; those nodes are
// then skipped here instead of being written a second time.
void CPcbNetlistWriter::WriteNets(bool quoteNames) {
    WriteOptionalNets(quoteNames);
    const int highest = HighestNode();
    const auto write = [&](int n) {
        if (optionalNetNumbers.find("\t" + std::to_string(n) + "\t") != std::string::npos) return;
        std::string name = NodeName(n);
        // Ground has to be renamed before the quotes go on, since BeginNet knows only the bare
        // "0".
        if (quoteNames) name = pn_Quoted(name == "0" ? "GND" : name);
        WriteNet(name, n);
    };
    // A node joined to a lower one gets no net of its own; its pins are already in the lower
    // node's net.
    for (int n = 0; n <= highest; ++n)
        if (NetOf(n) == n) write(n);
    // The digital supply nets the interfaces name, which the packages'
    // power pins join by name, are carried even where no drawn part is on them.
    FindInterfaces();
    // Supply nodes up to the highest drawn node were written by the loop above, so only those
    // beyond it are left.
    for (int n : supplyNodes_)
        if (n > highest && NetOf(n) == n) write(n);
}

// ---- Protel ---------------------------------------------------------------------------------

CProtelNetlistWriter::CProtelNetlistWriter(CCirDoc* document, int variant)
    : CPcbNetlistWriter(document, PcbFormat::kProtel), variant_(variant) {}

// Both variants write a part's fields in the same order inside brackets. Variant 2 puts a keyword
// line before each field and fills in the description, where variant 1 leaves a blank line, so the
// blank lines hold the places of fields and cannot be dropped. ListedParts returns only parts with
// a package, which is why the pointer is used unchecked.
void CProtelNetlistWriter::WriteHeaderAndParts() {
    const bool two = variant_ == 2;
    if (two) netlist += "PROTEL NETLIST 2.0\n";
    for (SchematicObject* part : ListedParts()) {
        const Package* package = PackageOfPart(part);
        netlist += "[\n";
        if (two) netlist += "DESIGNATOR\n";
        netlist += Designator(part) + "\n";
        if (two) netlist += "FOOTPRINT\n";
        netlist += Footprint(*package) + "\n";
        if (two) netlist += "PARTTYPE\n";
        netlist += PartType(part) + "\n";
        if (two) {
            netlist += "DESCRIPTION\n";
            netlist += std::string(part->definition->Memo()) + "\n";
        } else {
            netlist += "\n";
        }
        if (two) netlist += "PART FIELD 1\n";
        netlist += "\n";
        if (two) netlist += "LIBRARYFIELD1 1\n";
        netlist += "\n";
        netlist += "]\n";
        ++partsWritten;
    }
    WriteNets(false);
    if (two)
        netlist += "{\nTRACK\n10\nVIA\n50\nNET TOPOLOGY\nSHORTEST\nROUTING PRIORITY\nMEDIUM\nLAYER\nUNDEFINED\n}\n";
}

// Pin 2 of R1 gives "R1-2" in variant 1. With part type "10K" and pin name "B", variant 2 gives
// "R1-2 10K-B PASSIVE". Types other than resistor and diode leave the last word empty but keep the
// blank before it.
std::string CProtelNetlistWriter::NetMemberText(const SchematicObject* part, const std::string& pin,
                                                const std::string& pinName) {
    std::string text = Designator(part) + "-" + pin;
    if (variant_ == 2) {
        const int type = pn_Type(part);
        text += " " + PartType(part) + "-" + pinName;
        text += std::string(" ") + (type == kTypeResistor || type == kTypeDiode ? "PASSIVE" : "") + "\n";
    } else {
        text += "\n";
    }
    return text;
}

// A net known only by its number gets a prefix, so 12 becomes "node_12". Ground has become "GND"
// by then and gets none.
std::string CProtelNetlistWriter::BeginNet(const std::string& name) {
    const std::string used = CPcbNetlistWriter::BeginNet(name);
    netlist += pn_AllDigits(used) ? "(\nnode_" + used + "\n" : "(\n" + used + "\n";
    return used;
}

void CProtelNetlistWriter::EndNet() { netlist += ")\n"; }

// ---- Accel ----------------------------------------------------------------------------------

CAccelNetlistWriter::CAccelNetlistWriter(CCirDoc* document) : CPcbNetlistWriter(document, PcbFormat::kAccel) {}

// The parenthesis opened by "(netlist" stays open across the parts and nets and is closed by the
// last line, so both must be written in between.
void CAccelNetlistWriter::WriteHeaderAndParts() {
    netlist += "ACCEL_ASCII " + pn_Quoted(context.circuitPath) + "\n\n";
    netlist += "(asciiHeader\n";
    netlist += "  (asciiVersion 2 2)\n";
    netlist += "  (timeStamp " + context.timeStamp + ")\n";
    netlist += "  (fileAuthor " + pn_Quoted(context.company) + ")\n";
    netlist += "  (copyright \"Copyright (C) Tarnwick\")\n";
    netlist += "  (program \"Tarnwick\" \"8.0.1.0\")\n";
    netlist += "  (headerString \"Created by Tarnwick\")\n";
    netlist += "  (fileUnits Mil)\n";
    netlist += ")\n\n";
    // The name is cut at its first dot: "amp.v2.cir" gives "amp". Without a dot, find returns npos
    // and the whole name is kept.
    netlist += "(netlist " + pn_Quoted(context.circuitName.substr(0, context.circuitName.find('.'))) + "\n";
    for (SchematicObject* part : ListedParts()) {
        const Package* package = PackageOfPart(part);
        std::string footprint = Footprint(*package);
        if (footprint.empty()) footprint = part->definition->Name();
        netlist += "  (compInst " + pn_Quoted(Designator(part));
        netlist += "\n    (compRef " + pn_Quoted(part->definition->Name()) + ")";
        netlist += "\n    (originalName " + pn_Quoted(footprint) + ")\n";
        // A part with a COMPNAME may stand for several gates with values of their own, so it gets
        // no value line.
        if (!GetAttributeText(part, kAttrCompName)[0])
            netlist += "    (compValue " + pn_Quoted(GetAttributeText(part, kAttrValue)) + ")\n";
        netlist += "  )\n";
        ++partsWritten;
    }
    WriteNets(true);
    netlist += ")\n";
}

std::string CAccelNetlistWriter::NetMemberText(const SchematicObject* part, const std::string& pin,
                                               const std::string&) {
    return "    (node " + pn_Quoted(Designator(part)) + " " + pn_Quoted(pin) + ")\n";
}

// The name arrives in quotes, because this writer asks WriteNets for quoted names; adding them
// here would double them.
std::string CAccelNetlistWriter::BeginNet(const std::string& name) {
    const std::string used = CPcbNetlistWriter::BeginNet(name);
    netlist += "  (net " + used + "\n";
    return used;
}

void CAccelNetlistWriter::EndNet() { netlist += "  )\n"; }

// ---- OrCAD ----------------------------------------------------------------------------------

COrcadNetlistWriter::COrcadNetlistWriter(CCirDoc* document) : CPcbNetlistWriter(document, PcbFormat::kOrCad) {}

// This layout lists, under each component, its pins with the net each is on, so it never calls
// WriteNets and has no net sections.
void COrcadNetlistWriter::WriteHeaderAndParts() {
    char line[512];
    netlist += "( { OrCAD/PCB II Netlist Format\n";
    // The path is padded or cut to exactly 46 characters, so that what follows starts in the same
    // column here and on the next line.
    std::snprintf(line, sizeof line, "%-46.46sRevised: %s\n", context.circuitPath.c_str(), context.date.c_str());
    netlist += line;
    std::snprintf(line, sizeof line, "%-46.46sRevision: %s\n", "", "A");
    netlist += line;
    netlist += context.user + "\n";
    netlist += "\n\n\n\n\n";
    netlist += "Time Stamp - }\n";
    const std::vector<SchematicObject*>& considered = ConsideredParts();
    for (SchematicObject* part : ListedParts()) {
        const Package* package = PackageOfPart(part);
        netlist += pn_Format(" (%s %s %s %s\n", "Z", Footprint(*package), Designator(part), part->definition->Name());
        const char* compName = GetAttributeText(part, kAttrCompName);
        // The search for further gates can start at the part itself, since ListedParts gives the
        // first part of each COMPNAME and the others come after it.
        const auto self = std::find(considered.begin(), considered.end(), part);
        for (auto it = self; it != considered.end(); ++it) {
            SchematicObject* gate = *it;
            // Without a COMPNAME only the part itself passes. The test for an empty name keeps
            // unrelated parts that also lack one from being gathered here.
            if (gate != part && !(compName[0] && pn_SameText(GetAttributeText(gate, kAttrCompName), compName)))
                continue;
            const Package* gatePackage = PackageOfPart(gate);
            if (!gatePackage || !gate->pinNodes) continue;
            for (int i = 0; i < gate->pinCount; ++i) {
                std::string pin = PhysicalPin(gate, *gatePackage, i);
                if (pin.empty()) continue;
                if (pin == "0") pin = "GND";
                netlist += pn_Format("  (%s %s)\n", pin, NodeName(gate->pinNodes[i]));
            }
        }
        const int pins = part->definition->pinCount;
        for (size_t k = 0; k < package->optionalPins.size(); ++k) {
            const std::string& optional = package->optionalPins[k];
            for (const PackagePinRow& row : package->pins) {
                // Optional pins are numbered on from the component's own: with 14 pins, optional
                // pin 1 is the row whose componentPin is 15.
                if (row.componentPin != pins + static_cast<int>(k)) continue;
                const std::string net = pn_OptionalNetText(Document(), part, optional);
                // An optional pin tied to no net is still listed, with its attribute's name in
                // place of the net, such as "$.O VPP".
                netlist += pn_Format("  (%s %s)\n", row.pcbPin, net.empty() ? "$.O " + optional : net);
            }
        }
        netlist += " )\n";
        ++partsWritten;
    }
    netlist += ")\n";
}

// ---- PADS -----------------------------------------------------------------------------------

CPadsNetlistWriter::CPadsNetlistWriter(CCirDoc* document) : CPcbNetlistWriter(document, PcbFormat::kPads) {}

void CPadsNetlistWriter::WriteHeaderAndParts() {
    char line[512];
    netlist += "!PADS-POWERPCB-V3.0-MILS!\n";
    std::snprintf(line, sizeof line, "%-15s ITEMS\n", "*PART*");
    netlist += line;
    // The part loop comes before the nets here as in the other writers, so warnings about missing
    // packages precede messages about missing pins in the report.
    for (SchematicObject* part : ListedParts()) {
        std::snprintf(line, sizeof line, "%-15s %s\n", Designator(part).c_str(),
                      Footprint(*PackageOfPart(part)).c_str());
        netlist += line;
        ++partsWritten;
    }
    netlist += "*NET*\n";
    WriteNets(false);
    netlist += "*END*\n";
}

// The closing blank both separates members on a line and marks the end of the text for AddMember.
std::string CPadsNetlistWriter::NetMemberText(const SchematicObject* part, const std::string& pin,
                                              const std::string&) {
    return Designator(part) + "." + pin + " ";
}

// Breaks the line after every fifth member. Of seven members, five go on the first line and two on
// the next, which EndNet then closes.
void CPadsNetlistWriter::MemberOffered() {
    // Every member offered counts towards the five of a line, repeated or not.
    if (++membersOnLine < 5) return;
    netlist += "\n";
    membersOnLine = 0;
}

std::string CPadsNetlistWriter::BeginNet(const std::string& name) {
    const std::string used = CPcbNetlistWriter::BeginNet(name);
    netlist += "*SIGNAL* " + used + "\n";
    return used;
}

// With exactly five or ten members the line was already ended and the count is back at 0, so no
// blank line appears.
void CPadsNetlistWriter::EndNet() {
    if (membersOnLine > 0) netlist += "\n";
    membersOnLine = 0;
}

// ---- choosing and checking ------------------------------------------------------------------

std::unique_ptr<CPcbNetlistWriter> MakePcbNetlistWriter(CCirDoc* document, int radio) {
    // The numbers are the radio button ids of pcbdlg.h and must change together with them. Any
    // other value, 1240 included, gives Protel variant 1.
    switch (radio) {
    case 1241: return std::make_unique<CProtelNetlistWriter>(document, 2);
    case 1242: return std::make_unique<CAccelNetlistWriter>(document);
    case 1243: return std::make_unique<COrcadNetlistWriter>(document);
    case 1244: return std::make_unique<CPadsNetlistWriter>(document);
    default: return std::make_unique<CProtelNetlistWriter>(document, 1);
    }
}

// Reports every clash it finds instead of stopping at the first, then returns 15055, or 0 if there
// was none. A part without a package is not in itself an error here; ListedParts warns of it. The
// packages looked up stay cached in the writer, so the netlist is written with the ones checked.
int CheckPackageAssignments(CPcbNetlistWriter& writer) {
    const std::vector<SchematicObject*>& parts = writer.ConsideredParts();
    bool reported = false;
    auto report = [&](const std::string& line) {
        writer.ReportPcbError(line);
        reported = true;
    };
    for (size_t i = 0; i < parts.size(); ++i) {
        const SchematicObject* part = parts[i];
        const Package* package = writer.PackageOfPart(part);
        const std::string name = GetAttributeText(part, kAttrPart);
        const std::string compName = GetAttributeText(part, kAttrCompName);
        const std::string gate = GetAttributeText(part, kAttrGate);
        if (package && package->complex) {
            // One upper-case letter names a gate; anything else does not.
            if (gate.size() != 1 || gate[0] < 'A' || gate[0] > 'Z')
                report(pn_Format("Bad Gate value '%s' for '%s'.\n", gate, name));
            if (compName.empty()) report(pn_Format("missing COMPNAME value '%s'\n", name));
        }
        if (compName.empty()) continue;
        // Looking only at earlier parts compares each pair once.
        for (size_t e = 0; e < i; ++e) {
            const SchematicObject* earlier = parts[e];
            if (!pn_SameText(GetAttributeText(earlier, kAttrCompName), compName.c_str())) continue;
            const Package* earlierPackage = writer.PackageOfPart(earlier);
            const std::string earlierName = GetAttributeText(earlier, kAttrPart);
            // Comparing pointers is enough, as both come from the same library. Two parts that
            // both lack a package count as equal here.
            if (earlierPackage != package)
                report(pn_Format("'%s' and '%s' must have the same Package\n", name, earlierName));
            // Two empty gates clash as well, and case is ignored: with COMPNAME "U1", gates "a"
            // and "A" are reported as the same.
            if (package && earlierPackage && pn_SameText(GetAttributeText(earlier, kAttrGate), gate.c_str()))
                report(pn_Format("'%s' and '%s' can't have the same GATE '%s' for COMPNAME '%s'\n", name, earlierName,
                                 gate, compName));
        }
    }
    return reported ? 15055 : 0;
}

}  // namespace text
