// The circuit document (kind 1): schematic pages plus SPICE text pages, with
// its fonts and colours, view settings, title block, part-name counters and
// node-numbering state.
//
// A new circuit has the pages Main, Text, Models and Info and file version
// 0x80001. Every edit goes through OnObjectsChanged, which keeps the dirty,
// content-changed and needs-numbering flags; node numbers follow lazily.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "core/dialect.h"
#include "core/fontspec.h"
#include "document/cfsettings.h"
#include "document/ctdoc.h"

struct AnalysisSettings;
struct KeptSection;
struct NodeLabel;
struct PartAttribute;
struct UniqueTextEntry;
struct ConnectionPoint;

constexpr int32_t kCircuitFileVersion = 0x80001;
constexpr int kPartCounterCount = 27;  // one per part-name prefix letter

// CCirDoc::displayFlags bits.
constexpr int32_t kShowNodeNumbers = 1;
constexpr int32_t kShowNodeValues = 2;  // node voltages or digital states
constexpr int32_t kShowPinConnections = 4;
constexpr int32_t kShowGridText = 16;
constexpr int32_t kShowAttributeText = 32;
constexpr int32_t kShowCrossHair = 512;
constexpr int32_t kDefaultDisplayFlags = kShowGridText | kShowAttributeText;  // 48

constexpr int32_t kCmdNoGrid = 17421;         // Options > View > No Grid
constexpr int32_t kCmdModeComponent = 17562;  // Options > Mode > Component

// The title block of printed schematics. The texts are heap strings.
struct TitleBlockSettings {
    char* fields[5] = {};
    int32_t oneTitle = 1;
    int32_t border = 0;
    int32_t show = 0;
};
// Copies the program's default title block into `block` / makes `block` the
// program default (texts duplicated, switches copied).
void LoadDefaultTitleBlock(TitleBlockSettings* block);
void StoreDefaultTitleBlock(const TitleBlockSettings& block);
void FreeTitleBlock(TitleBlockSettings* block);
// The program's default title block (starts with five empty texts).
TitleBlockSettings& DefaultTitleBlock();

// The circuit's fonts and colours: each entry a font (all six bytes) or a
// colour (only its colour byte). The zoom sits between the digital states and
// the node number font.
struct CircuitFontBlock {
    FontSpec digitalPath;
    FontSpec blockSelect;
    FontSpec nodeHighlight;
    FontSpec digitalState[6];  // 0, R, F, 1, X, Z
    double zoom = 1.0;         // current zoom of the schematic ("Scale")
    FontSpec nodeNumber;
    FontSpec nodeVoltage;
    FontSpec dynamicAcVoltage;
    FontSpec current;
    FontSpec powerCondition;
    FontSpec pinConnection;  // its colour is the pin colour
    FontSpec component;
    FontSpec wire;
    FontSpec attributeText;
    FontSpec gridText;
    FontSpec titleBlock;
    FontSpec textBanner;
    FontSpec titleBlockBackground;
};

class CCirDoc : public CCTDoc {
public:
    CCirDoc();
    ~CCirDoc() override;

    // ---- overridden operations
    // Marks the circuit dirty and content-changed and asks for new node
    // numbers; outside an analysis also marks the simulation save files stale
    // and, outside the Dynamic modes, switches the node values off. Wires are
    // rewired at the next numbering (rewireRequest).
    void OnObjectsChanged() override;
    // Undo of circuits (document/undo.cpp): a whole-document step holds a
    // copy of the object and grid-text lists; the history keeps every step
    // up to a limit that shrinks as the circuit grows (CircuitUndoLimit).
    int PushUndo(int kind, const char* label) override;
    bool KeepsUndoHistory() const override { return true; }
    void PushUndoWithSelection(const char* label) override;
    void SwapUndoState() override;
    bool RunUndoStep(UndoEntry& entry) override;
    // Selected objects and grid texts to the end (2, front) or the start (1,
    // back) of their lists, in their order.
    void ReorderSelected(int where) override;
    // ---- placed parts, selections and grid texts (document/parts.cpp)
    // Over components, wires and graphic objects (1), grid texts (2) and the
    // selected node label (8).
    int CountSelected(int kindMask, PoolItem** last) override;
    int SelectObjects(int kindMask, int on) override;
    // Gives a flag (and, with "CIR Text Increment" on, any grid text) the next
    // free number after its prefix.
    void MakeUniqueGridText(GridTextObject* text);
    // ---- part names (document/partnames.cpp)
    // Writes the next PART name of the type into buffer and advances its
    // counter; returns buffer.
    char* NextPartName(char* buffer, size_t size, int type);
    // PART := NextPartName of the component's type (value displayed); the
    // attribute, or null when out of memory.
    PartAttribute* AssignNextPartName(SchematicObject* component);
    // Clears the 27 counters and raises them from every component's PART.
    void RecountPartNumbers();

    // Saving and re-reading the circuit file go through
    // SaveInCurrentVersion (the file in the current version, see
    // SaveCircuitFile) and ReloadFromFile (ReloadCircuitDocument).
    int SaveToFile(const char* path) override;
    virtual int SaveInCurrentVersion(const char* path);
    // Reads the circuit file into this document (document/cirio.cpp): 0 or a
    // result code; a failed load closes the document.
    int LoadFromFile(const char* path, uint32_t loadFlags);
    CIODoc* ReloadFromFile() override;
    long GetPageTextLength(int page) override;
    GridTextObject* NewGridText() override;
    SchematicObject* NewSchematicObject() override;

    // ---- netlist node names (document/netlistnodes.cpp)
    // The name a netlist writes for node n of a scope (1 the main circuit,
    // above 1 a subcircuit or macro scope). Outside a translation it is the
    // compiled table's name (SPICE 2G: the first one). During one: "0" for
    // ground; in PSpice and SPICE3 the node's name text (in a subcircuit an
    // interface pin's name first), a name tied to ground in the main circuit
    // being "0"; a table name ending in "$ATOD" or "$DTOA" in every dialect;
    // otherwise the decimal number. A copy, so that several names of one
    // line may be held at once.
    std::string GetNetlistNodeName(int node, int scope, int kind) const;

    // Copies the program's current default fonts and colours into the document.
    void ApplyDefaultFontsAndColors();
    // The remembered schematic page when it still is one, else the first
    // schematic page; -1 none.
    int GetActiveSchematicPage() const;
    // The remembered text page when it still is a text or info page, else the
    // first text page; -1 none.
    int GetActiveTextPage() const;
    // Releases the circuit's pages and the circuit's texts stored in them.
    void FreeStoredTexts();

    // ---- fields, in order
    int32_t storedTexts = 0;  // opened hidden: page texts live in the records
    int32_t fileVersion = kCircuitFileVersion;
    int32_t reserved0 = 0;
    TitleBlockSettings titleBlock;
    double printerScale = 1.0;
    int32_t words[4] = {};
    int32_t partCounters[kPartCounterCount] = {};
    // The unique-text table of a Step/Mirror Box copy (document/parts.h).
    UniqueTextEntry* uniqueTexts = nullptr;  // MemAlloc'd
    int32_t uniqueTextCount = 0;
    int32_t uniqueTextCapacity = 0;
    CircuitFontBlock fonts;
    int32_t pasteAsGridText = 0;  // pasted text takes the grid text font
    // node numbering
    int32_t needsNumbering = 1;
    int32_t rewireRequest = 0;
    NodeLabel* nodeLabels = nullptr;  // MemAlloc'd table, entry 0 unused
    int32_t nodeLabelCount = 0;
    ConnectionPoint* connectionPoints = nullptr;  // MemAlloc'd
    int32_t connectionPointCount = 0;
    int32_t lastGeometricNode = 0;
    // A copy a run's worker compiles (document/runcopy.h): numbering it shows
    // no progress, the cursor and run state being the main thread's.
    bool runCopy = false;
    // [0] the selected node label (an entry of nodeLabels, -1 none; document/parts.h)
    int32_t selectionWords[4] = {-1, -1, -1, -1};
    int32_t splitterX = 0, splitterY = 0;
    int32_t displayFlags = kDefaultDisplayFlags;
    int32_t gridType = kCmdNoGrid;
    int32_t userGrid = 10;
    // Words of the schematic view and the value display.
    int32_t valueWords[8] = {};
    // What the animated parts (LEDs, switches, meters ...) showed at the last
    // point of a run, by component, so that the schematic keeps showing it.
    std::map<const SchematicObject*, std::unique_ptr<SchematicOwnedObject>> displayStates;
    void* valueTable = nullptr;  // owned (MemAlloc)
    // The node whose wires, texts and labels show highlighted (its connection
    // dots are then left out); -1 for none.
    int32_t highlightedNode = -1;
    // The first part clicked in the Point to Point Paths mode, until the
    // second; only compared with the parts of the circuit, never followed
    // as it is.
    const SchematicObject* pathStartPart = nullptr;
    // Set while a netlist translator (SPICE or PCB) compiles and writes the
    // circuit, with the dialect it writes: GetNetlistNodeName reads both.
    bool translating = false;
    int32_t translationDialect = kSpiceDialectPSpice;
    // What only the circuit file keeps (document/cfsettings.h).
    CircuitFileSettings fileSettings;
    // Sections of the file whose owners are not built yet, kept as read
    // (document/circuitfile.h); freed with the document.
    KeptSection* keptSections = nullptr;
};

// A new empty circuit from the circuit template, without a frame or view;
// null when the template makes none.
CCirDoc* NewCircuitDocument();

// How circuit documents are made with and without their windows: the
// circuit template of the window side, installed with it. The null object
// (no template registered) makes none.
class CircuitWindowsPort {
public:
    virtual ~CircuitWindowsPort() = default;
    // A new empty circuit without a frame or view, not on the document list.
    virtual CCirDoc* NewDocument() = 0;
    // A new circuit with its hidden window, on the document list; null on any
    // failure (no message is shown).
    virtual CCirDoc* OpenWindow(const char* title) = 0;
};
CircuitWindowsPort& CircuitWindows();
CircuitWindowsPort* InstallCircuitWindows(CircuitWindowsPort* port);

// What a Dynamic AC or DC mode does when a circuit changes while it is on:
// the mode re-solves the circuit once the edit is over. Without the mode's
// owner the edit only marks the circuit changed.
class DynamicRerunPort {
public:
    virtual ~DynamicRerunPort() = default;
    virtual void CircuitEdited(CCirDoc& document) = 0;
    // Cut or Clear is about to delete the circuit's selection.
    virtual void SelectionClearing(CCirDoc& document) { (void)document; }
};
DynamicRerunPort& DynamicRerun();
DynamicRerunPort* InstallDynamicRerun(DynamicRerunPort* port);

// Registers the circuit document template (kind 1) and installs the circuit
// windows port over it (document/ui/cirwindows.cpp).
void RegisterCircuitTemplate();
// Start-up: the document messages, the circuit template, the answers to the
// core's document questions and the reporter's source-file lookup, the text
// measurement and the Save As dialog of the window layer
// (document/ui/cirwindows.cpp).
void InstallCircuitDocument();
